import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { serveEngineBinary } from './testing/engineBinaryServer';

// Loading the engine binary: streaming compile, its fallbacks, and a failed load tried again.

let server: Awaited<ReturnType<typeof serveEngineBinary>>;
beforeAll(async () => {
  server = await serveEngineBinary();
});
afterAll(() => server.close());

async function freshLoader() {
  vi.resetModules();
  return import('./pdfiumModule');
}

describe('engine loading', () => {
  it('falls back to compiling from bytes when streaming compilation refuses the answer', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const loader = await freshLoader();
    loader.setEngineBinaryUrl(server.url.replace('pdfium.wasm', 'plain.wasm'));
    const m = await loader.getEngine();
    expect(typeof m.FPDF_LoadMemDocument).toBe('function');
    expect(warn).toHaveBeenCalledWith('WASM compileStreaming failed, falling back to ArrayBuffer:', expect.anything());
    expect(warn).not.toHaveBeenCalledWith('WASM compilation failed:', expect.anything());
  });

  it('reports a failed fetch, forgets the failed load and loads on a later call', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const loader = await freshLoader();
    loader.setEngineBinaryUrl(server.url.replace('pdfium.wasm', 'missing.wasm'));
    await expect(loader.getEngine()).rejects.toBeTruthy();
    const failure = warn.mock.calls.find((c) => c[0] === 'WASM compilation failed:');
    expect(String(failure?.[1])).toContain('Failed to fetch WASM: 404 Not Found');
    loader.setEngineBinaryUrl(server.url);
    expect(typeof (await loader.getEngine()).FPDF_GetPageCount).toBe('function');
  });
});
