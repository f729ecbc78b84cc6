import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, serveTestPage, type Browser, type StaticServer } from './harness';

// What the test page exposes on window.storageTest.
type StorageTest = {
  fileStorage: import('../src/documents/storage/fileStorage').FileStorage;
  createNewStub: typeof import('../src/documents/fileIdentity').createNewStub;
  createChildStub: typeof import('../src/documents/fileIdentity').createChildStub;
  wrapAsVantorelFile: typeof import('../src/documents/fileIdentity').wrapAsVantorelFile;
  makeFile(name: string, size: number, seed: number): File;
  digest(blob: Blob): Promise<string>;
};
declare const window: Window & { storageTest: StorageTest };

describe('file storage in Chromium', () => {
  let server: StaticServer;
  let browser: Browser;

  beforeAll(async () => {
    server = await serveTestPage('storage-page', { plugins: [], base: './' });
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  async function openPage(): Promise<Page> {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/index.html');
    await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
    return page;
  }

  it('stores real Blobs and reads every byte back after a reload', async () => {
    const page = await openPage();
    const sizes = [0, 1, 9_999, 10_001, 3 * 1024 * 1024 + 7];
    const written = await page.evaluate(async (sizes) => {
      const { fileStorage, createNewStub, wrapAsVantorelFile, makeFile, digest } = window.storageTest;
      const out: { id: string; name: string; size: number; digest: string }[] = [];
      for (const [i, size] of sizes.entries()) {
        const raw = makeFile(`blob-${i}.pdf`, size, 100 + i);
        const stub = createNewStub(raw);
        await fileStorage.storeVantorelFile(wrapAsVantorelFile(raw, stub.id), stub);
        out.push({ id: stub.id, name: raw.name, size, digest: await digest(raw) });
      }
      return { out, blobs: fileStorage.blobValuesSupported && fileStorage.blobWriteVerified };
    }, sizes);
    expect(written.blobs).toBe(true);

    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
    const read = await page.evaluate(async (ids) => {
      const { fileStorage, digest } = window.storageTest;
      const out: { id: string; name: string; size: number; digest: string }[] = [];
      for (const id of ids) {
        const file = await fileStorage.getVantorelFile(id);
        if (!file) throw new Error(`no bytes for ${id}`);
        out.push({ id: file.fileId, name: file.name, size: file.size, digest: await digest(file) });
      }
      return out;
    }, written.out.map((w) => w.id));
    expect(read).toEqual(written.out);
    await page.close();
  });

  it('loses no document when the page dies in the middle of a versioned write', async () => {
    const delays = [0, 5, 20, 60, 150];
    const chains: { input: string; inputDigest: string; outputDigests: Record<string, string> }[] = [];
    for (const [trial, delay] of delays.entries()) {
      const page = await openPage();
      const chain = await page.evaluate(async (trial) => {
        const { fileStorage, createNewStub, createChildStub, wrapAsVantorelFile, makeFile, digest } = window.storageTest;
        const raw = makeFile(`input-${trial}.pdf`, 200_000, 1000 + trial);
        const stub = createNewStub(raw);
        await fileStorage.storeVantorelFile(wrapAsVantorelFile(raw, stub.id), stub);
        const outputs = [4_000_000, 6_000_000].map((size, i) => {
          const file = makeFile(`output-${trial}-${i}.pdf`, size, 2000 + trial * 10 + i);
          const child = createChildStub(stub, { toolId: 'compress', timestamp: Date.now() }, file);
          return { file: wrapAsVantorelFile(file, child.id), stub: child };
        });
        const outputDigests: Record<string, string> = {};
        for (const o of outputs) outputDigests[o.stub.id] = await digest(o.file);
        // Not awaited: the page is killed while this runs.
        void fileStorage.persistVersionedOutputs(
          [stub.id],
          outputs.map((o) => o.file),
          outputs.map((o) => o.stub),
        );
        return { input: stub.id, inputDigest: await digest(raw), outputDigests };
      }, trial);
      chains.push(chain);
      await new Promise((resolve) => setTimeout(resolve, delay));
      const cdp = await browser.context.newCDPSession(page);
      // The renderer dies at once; the command itself never answers.
      const crashed = new Promise((resolve) => page.once('crash', resolve));
      void cdp.send('Page.crash').catch(() => {});
      await crashed;
      await page.close().catch(() => {});
    }

    const page = await openPage();
    const leaves = await page.evaluate(async () => {
      const { fileStorage, digest } = window.storageTest;
      const out: { id: string; originalFileId: string; digest: string | null }[] = [];
      for (const stub of await fileStorage.getLeafVantorelFileStubs()) {
        const file = await fileStorage.getVantorelFile(stub.id);
        out.push({ id: stub.id, originalFileId: stub.originalFileId, digest: file ? await digest(file) : null });
      }
      return out;
    });
    // Where each write was cut: kept for the log, so a run shows the middle of the write was hit.
    console.log(
      'current versions per chain:',
      chains.map((c) => leaves.filter((l) => l.originalFileId === c.input).map((l) => (l.id === c.input ? 'input' : 'output'))),
    );
    for (const chain of chains) {
      const current = leaves.filter((l) => l.originalFileId === chain.input);
      // Every chain still has a current version, and each current version reads back whole.
      expect(current.length).toBeGreaterThan(0);
      for (const leaf of current) {
        const expected = leaf.id === chain.input ? chain.inputDigest : chain.outputDigests[leaf.id];
        expect(leaf.digest).toBe(expected);
      }
    }
    await page.close();
  });
});
