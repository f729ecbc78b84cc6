import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { frontendLicenses } from './scripts/frontendLicenses.ts';

// Unit tests: jsdom with an in-memory IndexedDB.
export default defineConfig({
  plugins: [react(), frontendLicenses()],
  // Node 20 runs the parser's legacy build, which brings the language features it lacks.
  resolve: { alias: [{ find: /^pdfjs-dist$/, replacement: 'pdfjs-dist/legacy/build/pdf.mjs' }] },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.{ts,mjs}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
    // A limit against hangs, not a speed target: first imports of large module graphs are slow on small machines.
    testTimeout: 30_000,
    // Test output goes straight to the terminal. Sent through the runner's channel, a line logged just as a file
    // finishes can still be in flight when the channel closes, and the runner then fails the whole run for it.
    disableConsoleIntercept: true,
  },
});
