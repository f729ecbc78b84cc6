import { defineConfig } from 'vitest/config';

// The engine benchmark: run with `npm run bench` (not part of `npm test`).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/**/*.bench-run.ts'],
    testTimeout: 600_000,
    hookTimeout: 120_000,
  },
});
