import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// Browser tests: the built app served on loopback, driven in Debian's Chromium. Every file has its own servers on
// port 0, its own browser contexts and its own scratch folders, so files run side by side: one worker for every two
// cores, at most four (each may drive a browser and a processing server). VITEST_MAX_WORKERS sets another number.
// A worker runs its files one after another in one process (no file changes globals or mocks modules) and keeps one
// Chromium for all of them rather than launching one per file.
const workers = Math.min(4, Math.max(1, Math.floor(availableParallelism() / 2)));

export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    globalSetup: ['e2e/globalSetup.ts'],
    // Limits against hangs, not speed targets: files share the machine, so a step may take several times as long.
    testTimeout: 180_000,
    hookTimeout: 240_000,
    // A test that fails is run once more before the run counts it failed: on a machine shared by three runners a
    // step now and then misses its moment. A test that fails twice still fails the run, and the report lists every
    // retried test, so intermittent faults stay visible.
    retry: 1,
    pool: 'forks',
    isolate: false,
    setupFiles: ['e2e/setup.ts'],
    maxWorkers: workers,
  },
});
