import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { afterAll, beforeAll } from 'vitest';
import { releaseCachedDocument } from '../pdfiumEngine';
import { setEngineBinaryUrl } from '../pdfiumModule';

/** Serves the engine binary on loopback the way the app serves it, and points the loader at it. */
export async function serveEngineBinary(): Promise<{ url: string; requests: string[]; close(): Promise<void> }> {
  const require = createRequire(import.meta.url);
  const bytes = await readFile(require.resolve('@embedpdf/pdfium/pdfium.wasm'));
  const requests: string[] = [];
  const server: Server = createServer((req, res) => {
    requests.push(req.url ?? '');
    if (req.url === '/missing.wasm') {
      res.writeHead(404, 'Not Found').end();
      return;
    }
    const wasm = req.url === '/plain.wasm' ? 'application/octet-stream' : 'application/wasm';
    res.writeHead(200, { 'content-type': wasm, 'content-length': bytes.length });
    res.end(bytes);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('no server address');
  const url = `http://127.0.0.1:${address.port}/pdfium.wasm`;
  setEngineBinaryUrl(url);
  return {
    url,
    requests,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

/** Serves the binary for the tests of one file; gives back the cached document at the end. */
export function useEngineBinaryServer(): { requests(): string[] } {
  let server: Awaited<ReturnType<typeof serveEngineBinary>> | undefined;
  beforeAll(async () => {
    server = await serveEngineBinary();
  });
  afterAll(async () => {
    await releaseCachedDocument();
    await server?.close();
  });
  return { requests: () => server?.requests ?? [] };
}
