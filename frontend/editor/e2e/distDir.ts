import path from 'node:path';
import { fileURLToPath } from 'node:url';

/** The app the browser tests serve: built by their set-up into $E2E_DIST_DIR (the test command keeps it apart from
 *  the build's own dist/, which the native build makes at the same time), else into dist/. */
export const distDir = process.env.E2E_DIST_DIR ? path.resolve(process.env.E2E_DIST_DIR) : fileURLToPath(new URL('../dist', import.meta.url));
