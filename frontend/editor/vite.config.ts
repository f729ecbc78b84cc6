import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { pdfjsAssets } from './scripts/pdfjsAssets.ts';
import { viewerFonts } from './scripts/viewerFonts.ts';
import { frontendLicenses } from './scripts/frontendLicenses.ts';
import { scannerAssets } from './scripts/scannerAssets.ts';

export default defineConfig({
  plugins: [react(), pdfjsAssets(), viewerFonts(), frontendLicenses(), scannerAssets()],
  base: '/',
  server: { port: 5173, strictPort: true },
  worker: { format: 'es' },
  build: { outDir: 'dist', target: 'es2022', chunkSizeWarningLimit: 1500 },
});
