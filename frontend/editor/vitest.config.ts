import { readFileSync, readdirSync } from 'node:fs';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { frontendLicenses } from './scripts/frontendLicenses.ts';

const include = ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.{ts,mjs}'];

// A file that replaces modules (vi.mock) needs a fresh module graph: a module another file loaded earlier in the same
// worker would otherwise stay the real one. Every other file shares its worker's environment and loaded modules with
// the files before it, which spares most of the time the runs take (setting up the page, importing the graph).
const replacesModules = [
  ...testFiles('src', /\.test\.tsx?$/),
  ...testFiles('scripts', /\.test\.(ts|mjs)$/),
].filter((file) => /\bvi\.(mock|doMock)\(/.test(readFileSync(file, 'utf8')));

function testFiles(folder: string, name: RegExp): string[] {
  return readdirSync(folder, { recursive: true, encoding: 'utf8' })
    .filter((file) => name.test(file))
    .map((file) => `${folder}/${file}`);
}

// Unit tests: jsdom with an in-memory IndexedDB.
export default defineConfig({
  plugins: [react(), frontendLicenses()],
  // Node 20 runs the parser's legacy build, which brings the language features it lacks.
  resolve: { alias: [{ find: /^pdfjs-dist$/, replacement: 'pdfjs-dist/legacy/build/pdf.mjs' }] },
  test: {
    environment: 'jsdom',
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
    // A limit against hangs, not a speed target: first imports of large module graphs and fonts are slow on small
    // or busy machines (a test that writes with a fallback font has taken over 30 s under heavy load).
    testTimeout: 90_000,
    // Test output goes straight to the terminal. Sent through the runner's channel, a line logged just as a file
    // finishes can still be in flight when the channel closes, and the runner then fails the whole run for it.
    disableConsoleIntercept: true,
    projects: [
      { extends: true, test: { name: 'fresh', include: replacesModules, isolate: true } },
      { extends: true, test: { name: 'shared', include, exclude: replacesModules, isolate: false } },
    ],
  },
});
