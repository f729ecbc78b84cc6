import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Unit tests: jsdom with an in-memory IndexedDB.
export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.{ts,mjs}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
