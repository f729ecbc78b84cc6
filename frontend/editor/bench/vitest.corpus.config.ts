import { defineConfig } from 'vitest/config';
import unitConfig from '../vitest.config';

// Corpus runs over the real-world PDFs next to the project (`npm run corpus`; not part of `npm test`): the
// unit tests' environment, with their own files and without a time limit.
export default defineConfig({
  ...unitConfig,
  test: { ...unitConfig.test, include: ['bench/**/*.corpus-run.ts'], testTimeout: 3_600_000, fileParallelism: false },
});
