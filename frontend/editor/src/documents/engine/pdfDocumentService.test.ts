// @vitest-environment node
import { beforeAll, describe, expect, it } from 'vitest';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { createServer } from 'node:http';
import { PdfDocumentService, PdfOpenTimeout } from './pdfDocumentService';
import { numberedPdf } from './testing/fixturePdfs';

// The browser PDF parser under Node: its legacy build, its worker and data files from the package.

const root = path.dirname(createRequire(import.meta.url).resolve('pdfjs-dist/package.json'));
function service(): PdfDocumentService {
  const s = new PdfDocumentService();
  s.configure({ workerSrc: pathToFileURL(path.join(root, 'legacy/build/pdf.worker.mjs')).href, assetBase: `${root}/` });
  return s;
}

describe('pdfDocumentService', () => {
  let bytes: Uint8Array;
  beforeAll(async () => {
    bytes = await numberedPdf(3);
  });

  it('opens documents and reads their pages and text', async () => {
    const s = service();
    const doc = await s.createDocument(bytes.slice());
    expect(doc.numPages).toBe(3);
    const text = await (await doc.getPage(2)).getTextContent();
    expect(text.items.map((i) => ('str' in i ? i.str : '')).join('')).toBe('Page 2');
    expect(s.getWorkerStats()).toEqual({ active: 1, max: 10, total: 1 });
    await s.destroyDocument(doc);
    await s.destroyDocument(doc);
    expect(s.getWorkerStats()).toEqual({ active: 0, max: 10, total: 1 });
    await expect(s.createDocument(new TextEncoder().encode('no pdf here'))).rejects.toThrow();
    expect(s.getWorkerStats().active).toBe(0);
  });

  it('waits for a free slot, and a cancelled wait ends with CANCELLED', async () => {
    const s = service();
    s.setMaxWorkers(0);
    expect(s.getWorkerStats().max).toBe(1);
    s.setMaxWorkers(99);
    expect(s.getWorkerStats().max).toBe(15);
    s.setMaxWorkers(1);
    const first = await s.createDocument(bytes.slice());
    let secondOpened = false;
    const second = s.createDocument(bytes.slice()).then((d) => {
      secondOpened = true;
      return d;
    });
    const signal = { cancelled: false };
    const third = s.createDocument(bytes.slice(), { signal });
    await new Promise((r) => setTimeout(r, 250));
    expect(secondOpened).toBe(false);
    signal.cancelled = true;
    await expect(third).rejects.toThrow('CANCELLED');
    await s.destroyDocument(first);
    const doc = await second;
    expect(doc.numPages).toBe(3);
    s.emergencyCleanup();
    expect(s.getWorkerStats()).toMatchObject({ active: 0, total: 0 });
  });

  it('gives up on a document that does not open in time and frees its slot', async () => {
    // A server that never answers.
    const server = createServer(() => {});
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address() as { port: number };
    try {
      const s = service();
      const error = await s.createDocument(`http://127.0.0.1:${port}/slow.pdf`, { openTimeoutMs: 200 }).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(PdfOpenTimeout);
      expect((error as Error).message).toBe('PDF did not open within 200ms');
      expect(s.getWorkerStats()).toMatchObject({ active: 0, total: 0 });
    } finally {
      server.closeAllConnections();
      server.close();
    }
  });
});
