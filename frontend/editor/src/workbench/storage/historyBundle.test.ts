import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { ZipService } from '../../documents/intake/zipService';
import { MANIFEST_NAME, readHistoryBundle, safeName, serverDisplayName, type BundleSource } from './historyBundle';
import { filesOfDownload } from './serverFiles';
import { uploadFileChain, uploadFileChains } from './upload';

function stub(id: string, root: string, version: number, parent?: string, over: Partial<VantorelFileStub> = {}): VantorelFileStub {
  return {
    id,
    name: `${root}.pdf`,
    size: 4,
    type: 'application/pdf',
    lastModified: 1000 + version,
    quickKey: `${id}|4|1`,
    createdAt: 1000 + version,
    originalFileId: root,
    parentFileId: parent,
    versionNumber: version,
    isLeaf: true,
    toolHistory: Array.from({ length: version - 1 }, (_, i) => ({ toolId: `tool${i + 1}`, timestamp: i })),
    ...over,
  };
}

/** An in-memory browser: chains by root and bytes by id ("bytes of <id>"). */
function source(stubs: VantorelFileStub[]): BundleSource {
  return {
    chain: async (root) => stubs.filter((s) => (s.originalFileId || s.id) === root).sort((a, b) => a.versionNumber - b.versionNumber),
    bytes: async (id) => (stubs.some((s) => s.id === id) ? new Blob([`bytes of ${id}`]) : null),
  };
}

/** A fake storage server that keeps the last form it got. */
function fakeApi() {
  const sent: { method: string; id?: number | string; form: FormData }[] = [];
  return {
    sent,
    storeFile: async (form: FormData) => (sent.push({ method: 'POST', form }), { id: 7, updatedAt: '2026-01-02T03:04:05Z' }),
    updateFile: async (id: number | string, form: FormData) => (sent.push({ method: 'PUT', id, form }), { updatedAt: 1234 }),
  };
}

const part = (form: FormData, name: string) => form.get(name) as File;

async function zipOf(entries: Record<string, string | Uint8Array>): Promise<Blob> {
  const zip = new JSZip();
  for (const [path, data] of Object.entries(entries)) zip.file(path, data);
  return zip.generateAsync({ type: 'blob' });
}

const chainA = [stub('a1', 'a1', 1, undefined, { isLeaf: false }), stub('a2', 'a1', 2, 'a1', { isLeaf: false }), stub('a3', 'a1', 3, 'a2')];

describe('history bundles', () => {
  it('stores a three-version chain: three entries with parents, the third version as the file, the manifest as the audit log', async () => {
    const api = fakeApi();
    const result = await uploadFileChain('a1', undefined, api, source(chainA));
    expect(result).toMatchObject({ remoteId: 7, updatedAt: Date.parse('2026-01-02T03:04:05Z') });
    expect(result.stubs.map((s) => s.id)).toEqual(['a1', 'a2', 'a3']);
    const { form, method } = api.sent[0];
    expect(method).toBe('POST');
    expect(part(form, 'file').name).toBe('a1.pdf');
    expect(await part(form, 'file').text()).toBe('bytes of a3');

    const bundle = part(form, 'historyBundle');
    expect(bundle.name).toBe('a1.pdf-history.zip');
    const zip = await JSZip.loadAsync(await bundle.arrayBuffer());
    expect(Object.keys(zip.files).filter((n) => !zip.files[n].dir).sort()).toEqual(['files/a1/a1.pdf', 'files/a2/a1.pdf', 'files/a3/a1.pdf', MANIFEST_NAME]);
    const manifestText = await zip.file(MANIFEST_NAME)!.async('string');
    expect(manifestText).toContain('\n  "schemaVersion": 1');
    const manifest = JSON.parse(manifestText);
    expect(manifest).toMatchObject({ rootLogicalId: 'a1', rootLogicalIds: ['a1'] });
    expect(manifest.entries.map((e: { logicalId: string; parentLogicalId?: string; isLeaf: boolean }) => [e.logicalId, e.parentLogicalId, e.isLeaf])).toEqual([
      ['a1', undefined, false],
      ['a2', 'a1', false],
      ['a3', 'a2', true],
    ]);
    expect(JSON.parse(await part(form, 'auditLog').text())).toEqual(manifest);
    expect(part(form, 'auditLog').name).toBe('audit-log.json');

    const read = await readHistoryBundle(bundle);
    expect(read!.files.map((f) => f.name)).toEqual(['a1.pdf', 'a1.pdf', 'a1.pdf']);
    expect(await Promise.all(read!.files.map((f) => f.text()))).toEqual(['bytes of a1', 'bytes of a2', 'bytes of a3']);
    expect(read!.entries.map((e) => e.versionNumber)).toEqual([1, 2, 3]);
  });

  it('updates a stored item in place when it has an id, and fails plainly on a missing chain or missing bytes', async () => {
    const api = fakeApi();
    await expect(uploadFileChain('a1', 7, api, source(chainA))).resolves.toMatchObject({ remoteId: 7, updatedAt: 1234 });
    expect(api.sent[0]).toMatchObject({ method: 'PUT', id: 7 });
    await expect(uploadFileChain('nope', undefined, api, source(chainA))).rejects.toThrow('No history chain found.');
    const noBytes = { ...source(chainA), bytes: async (id: string) => (id === 'a3' ? new Blob(['x']) : null) };
    await expect(uploadFileChain('a1', undefined, api, noBytes)).rejects.toThrow('Missing file data for a1.pdf');
    const noFinal = { ...source(chainA), bytes: async () => null };
    await expect(uploadFileChain('a1', undefined, api, noFinal)).rejects.toThrow('Missing final file data for sharing.');
    const noId = { ...api, storeFile: async () => ({}) };
    await expect(uploadFileChain('a1', undefined, noId, source(chainA))).rejects.toThrow('Missing stored file ID in response.');
  });

  it('stores several chains as one item: a flat bundle of the final files and a history bundle of every root', async () => {
    const b = stub('b1', 'b1', 1);
    const api = fakeApi();
    const result = await uploadFileChains(['a1', 'b1', 'a1'], undefined, api, source([...chainA, b]));
    expect(result.stubs.map((s) => s.id)).toEqual(['a1', 'a2', 'a3', 'b1']);
    const flat = part(api.sent[0].form, 'file');
    expect(flat.name).toBe('shared-files.zip');
    const flatRead = await readHistoryBundle(flat);
    expect(flatRead!.rootOrder).toEqual(['a3', 'b1']);
    expect(flatRead!.entries.map((e) => [e.logicalId, e.rootLogicalId, e.parentLogicalId, e.isLeaf])).toEqual([
      ['a3', 'a3', undefined, true],
      ['b1', 'b1', undefined, true],
    ]);
    const history = await readHistoryBundle(part(api.sent[0].form, 'historyBundle'));
    expect(history!.rootOrder).toEqual(['a1', 'b1']);
    expect(history!.entries.map((e) => e.logicalId)).toEqual(['a1', 'a2', 'a3', 'b1']);
  });

  it('updates a shared item without its history when asked for the current versions only', async () => {
    const api = fakeApi();
    await uploadFileChains(['a1'], 7, api, source(chainA), true);
    const { form, method } = api.sent[0];
    expect(method).toBe('PUT');
    expect(await part(form, 'file').text()).toBe('bytes of a3');
    const history = await readHistoryBundle(part(form, 'historyBundle'));
    expect(history!.entries.map((e) => [e.logicalId, e.parentLogicalId])).toEqual([['a3', undefined]]);
    expect(await history!.files[0].text()).toBe('bytes of a3');
    expect(JSON.parse(await part(form, 'auditLog').text()).entries).toHaveLength(1);
  });

  it('reads a zip without a manifest as an ordinary archive', async () => {
    const plain = await zipOf({ 'report.pdf': 'pdf bytes' });
    expect(await readHistoryBundle(plain)).toBeNull();
    const files = await filesOfDownload(plain, new Headers({ 'content-type': 'application/zip', 'content-disposition': 'attachment; filename="report.zip"' }), 'x', true);
    expect(files.map((f) => f.name)).toEqual(['report.zip']);
    expect(files[0].size).toBe(plain.size);
  });

  it('orders roots by first appearance without rootLogicalIds, and by version within a root', async () => {
    const entry = (logicalId: string, rootLogicalId: string | undefined, versionNumber: number) => ({
      logicalId,
      rootLogicalId,
      versionNumber,
      name: `${logicalId}.pdf`,
      type: 'application/pdf',
      size: 1,
      lastModified: 5,
      toolHistory: [],
      filePath: `files/${logicalId}/${logicalId}.pdf`,
      isLeaf: true,
    });
    const manifest = { schemaVersion: 1, rootLogicalId: 'b1', createdAt: 1, entries: [entry('b2', 'b1', 2), entry('a1', 'a1', 1), entry('b1', undefined, 1)] };
    const blob = await zipOf({
      [MANIFEST_NAME]: JSON.stringify(manifest),
      'files/a1/a1.pdf': 'A1',
      'files/b1/b1.pdf': 'B1',
      'files/b2/b2.pdf': 'B2',
    });
    const read = await readHistoryBundle(blob);
    expect(read!.rootOrder).toEqual(['b1', 'a1']);
    expect(read!.entries.map((e) => e.logicalId)).toEqual(['b1', 'b2', 'a1']);
    expect(await Promise.all(read!.files.map((f) => f.text()))).toEqual(['B1', 'B2', 'A1']);
    const current = await filesOfDownload(blob, new Headers({ 'content-type': 'application/zip' }), 'x', true);
    expect(current.map((f) => f.name)).toEqual(['b2.pdf', 'a1.pdf']);
  });

  it.each([
    ['a path outside the archive', '../../etc/passwd', 'Missing file entry ../../etc/passwd'],
    ['an absolute path', '/etc/passwd', 'Missing file entry /etc/passwd'],
    ['an object key', '__proto__', 'Missing file entry __proto__'],
    ['a path naming no entry', 'files/x/missing.pdf', 'Missing file entry files/x/missing.pdf'],
  ])('refuses a manifest path that is %s', async (_, filePath, message) => {
    const manifest = { schemaVersion: 1, rootLogicalId: 'x', rootLogicalIds: ['x'], createdAt: 1, entries: [{ logicalId: 'x', rootLogicalId: 'x', versionNumber: 1, name: 'x.pdf', filePath }] };
    const blob = await zipOf({ [MANIFEST_NAME]: JSON.stringify(manifest), 'files/x/x.pdf': 'X' });
    await expect(readHistoryBundle(blob)).rejects.toThrow(message);
  });

  it('keeps hostile names to one safe file name, and refuses entries beyond the intake limits', async () => {
    const manifest = {
      schemaVersion: 1,
      rootLogicalId: 'x',
      createdAt: 1,
      entries: [{ logicalId: 'x', versionNumber: 1, name: '../../evil/x:.pdf', filePath: 'files/x/x.pdf', type: 'application/pdf' }],
    };
    const read = await readHistoryBundle(await zipOf({ [MANIFEST_NAME]: JSON.stringify(manifest), 'files/x/x.pdf': 'X' }));
    expect(read!.files[0].name).toBe('.._.._evil_x_.pdf');

    const big = await zipOf({ [MANIFEST_NAME]: JSON.stringify(manifest), 'files/x/x.pdf': new Uint8Array(5000) });
    const small = new ZipService({ maxEntryBytes: 1000, maxTotalBytes: 1_000_000 });
    await expect(readHistoryBundle(big, small)).rejects.toThrow(/too large/);
    await expect(readHistoryBundle(big, new ZipService({ maxEntryBytes: 1000, maxTotalBytes: 100 }))).rejects.toThrow(/too large/);
    await expect(readHistoryBundle(await zipOf({ [MANIFEST_NAME]: '{"entries": 3}' }))).rejects.toThrow('Invalid history manifest.');
  });

  it.each([
    ['  a/b\\c:d*e?f"g<h>i|j.pdf ', 'a_b_c_d_e_f_g_h_i_j.pdf'],
    ['   ', 'file'],
    [undefined, 'file'],
  ])('makes the safe name of %j', (name, safe) => expect(safeName(name)).toBe(safe));

  it.each([
    ['report.pdf.zip', 'report.pdf'],
    ['report-history.zip', 'report'],
    ['scan.TIFF.zip', 'scan.TIFF'],
    ['archive.bin.zip', 'archive.bin.zip'],
    ['  ', 'server-file'],
    [null, 'server-file'],
  ])('shows the server file %j as %j', (name, shown) => expect(serverDisplayName(name)).toBe(shown));
});
