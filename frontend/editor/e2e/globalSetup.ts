import { build } from 'vite';
import { fileURLToPath } from 'node:url';

// Builds the app once into dist/ before the browser tests serve it.
export default async function setup(): Promise<void> {
  if (process.env.E2E_SKIP_BUILD === '1') return;
  const root = fileURLToPath(new URL('..', import.meta.url));
  await build({ root, logLevel: 'warn' });
}
