import { build } from 'vite';
import { fileURLToPath } from 'node:url';
import type { TestProject } from 'vitest/node';
// @ts-expect-error plain JavaScript module without types
import { startTrainingService } from '../../../tests/stand-ins/training-service/server.mjs';

/** The stand-in's port when the tests run against an already built dist/ (the build's default origin). */
const PREBUILT_STAND_IN_PORT = 47810;

declare module 'vitest' {
  export interface ProvidedContext {
    trainingOrigin: string;
  }
}

// Starts the training-service stand-in, then builds the app once into dist/ pointed at it.
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const skipBuild = process.env.E2E_SKIP_BUILD === '1';
  const service = await startTrainingService({ port: skipBuild ? PREBUILT_STAND_IN_PORT : 0, quiet: true });
  project.provide('trainingOrigin', service.origin);
  if (!skipBuild) {
    const root = fileURLToPath(new URL('..', import.meta.url));
    const previous = process.env.VITE_TRAINING_SERVICE_ORIGIN;
    process.env.VITE_TRAINING_SERVICE_ORIGIN = service.origin;
    try {
      await build({ root, logLevel: 'warn' });
    } finally {
      if (previous === undefined) delete process.env.VITE_TRAINING_SERVICE_ORIGIN;
      else process.env.VITE_TRAINING_SERVICE_ORIGIN = previous;
    }
  }
  return () => service.close();
}
