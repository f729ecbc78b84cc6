import { defineConfig } from 'vitest/config';

// The benchmarks: run with `npm run bench` (not part of `npm test`). The app is built once, as for the browser tests.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/**/*.bench-run.ts'],
    globalSetup: ['e2e/globalSetup.ts'],
    fileParallelism: false,
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
});
