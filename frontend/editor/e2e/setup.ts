import { afterAll } from 'vitest';
import { closeLeftContexts } from './workerBrowser';

// Runs last of a file's after-all hooks: the worker's browser goes on to the next file with no page of this one left.
afterAll(closeLeftContexts);
