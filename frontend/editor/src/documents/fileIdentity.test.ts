// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  createChildStub,
  createFileId,
  createNewStub,
  createVantorelFilesAndStubs,
  fileCacheKey,
  inferDerivedFromTool,
  isFileLike,
  wrapAsVantorelFile,
} from './fileIdentity';
import { installEngineHooks, resetEngineHooks } from './engineHooks';
import { makeFile } from './testing/keepBlobsInClones';

describe('file identity', () => {
  it('makes version-4 ids, also without the platform UUID function', () => {
    const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(createFileId()).toMatch(uuid);
    const original = crypto.randomUUID;
    try {
      Object.defineProperty(crypto, 'randomUUID', { value: undefined, configurable: true });
      const ids = new Set(Array.from({ length: 50 }, createFileId));
      expect(ids.size).toBe(50);
      for (const id of ids) expect(id).toMatch(uuid);
    } finally {
      Object.defineProperty(crypto, 'randomUUID', { value: original, configurable: true });
    }
  });

  it('marks a plain File in place once; a second id gives a new File with equal bytes', async () => {
    const file = makeFile('a.pdf');
    const first = wrapAsVantorelFile(file, 'id-1');
    expect(first).toBe(file);
    expect(wrapAsVantorelFile(file, 'id-1')).toBe(file);
    expect(wrapAsVantorelFile(first)).toBe(file);
    expect(first.quickKey).toBe(`a.pdf|${file.size}|${file.lastModified}`);
    const descriptor = Object.getOwnPropertyDescriptor(first, 'fileId');
    expect(descriptor).toMatchObject({ writable: false, enumerable: true, configurable: false });

    const second = wrapAsVantorelFile(file, 'id-2');
    expect(second).not.toBe(file);
    expect(second.fileId).toBe('id-2');
    expect(first.fileId).toBe('id-1');
    expect(new Uint8Array(await second.arrayBuffer())).toEqual(new Uint8Array(await file.arrayBuffer()));
    expect([second.name, second.type, second.lastModified]).toEqual([file.name, file.type, file.lastModified]);
  });

  it('derives versions along a chain', () => {
    const root = createNewStub(makeFile('a.pdf'), 'root');
    expect(root).toMatchObject({ id: 'root', originalFileId: 'root', versionNumber: 1, isLeaf: true, toolHistory: [] });
    const child = createChildStub(
      { ...root, folderId: 'f1', processedFile: { totalPages: 1, pages: [], lastProcessed: 1 } },
      { toolId: 'compress', timestamp: 1 },
      makeFile('a-small.pdf', 'x'),
    );
    expect(child).toMatchObject({
      versionNumber: 2,
      parentFileId: 'root',
      originalFileId: 'root',
      toolHistory: [{ toolId: 'compress', timestamp: 1 }],
      isLeaf: true,
      name: 'a-small.pdf',
      folderId: 'f1',
      quickKey: root.quickKey,
    });
    expect(child.id).not.toBe('root');
    expect(child.processedFile).toBeUndefined();
    expect(child).not.toHaveProperty('isDirty');
    const grandchild = createChildStub(child, { toolId: 'rotate', timestamp: 2 }, makeFile('b.pdf'));
    expect(grandchild).toMatchObject({ versionNumber: 3, parentFileId: child.id, originalFileId: 'root' });
    expect(grandchild.toolHistory.map((e) => e.toolId)).toEqual(['compress', 'rotate']);

    const linked = createChildStub(
      { ...root, localFilePath: '/home/u/a.pdf', diskConflictAt: 5, diskReloadedAt: 6 },
      { toolId: 'rotate', timestamp: 3 },
      makeFile('a.pdf'),
    );
    expect(linked.isDirty).toBe(true);
    expect(linked.localFilePath).toBe('/home/u/a.pdf');
    expect(linked).not.toHaveProperty('diskConflictAt');
    expect(linked).not.toHaveProperty('diskReloadedAt');
  });

  it('turns outputs into next versions whose files carry the stub ids', async () => {
    installEngineHooks({
      generateProcessedFile: async () => ({ totalPages: 1, pages: [], lastProcessed: 1, thumbnailUrl: 'data:thumb' }),
    });
    try {
      const parent = createNewStub(makeFile('in.pdf'), 'in');
      const { vantorelFiles, stubs } = await createVantorelFilesAndStubs([makeFile('o1.pdf'), makeFile('o2.pdf')], parent, 'split');
      expect(vantorelFiles.map((f) => f.fileId)).toEqual(stubs.map((s) => s.id));
      expect(stubs.map((s) => [s.name, s.versionNumber, s.parentFileId, s.thumbnailUrl])).toEqual([
        ['o1.pdf', 2, 'in', 'data:thumb'],
        ['o2.pdf', 2, 'in', 'data:thumb'],
      ]);
    } finally {
      resetEngineHooks();
    }
  });

  it.each([
    ['a VantorelFile', () => wrapAsVantorelFile(makeFile('a.pdf', 'a', 7), 'id'), /^vantorel-id-a\.pdf\|\d+\|7$/],
    ['a plain File', () => makeFile('b.pdf', 'b', 8), /^file-b\.pdf-\d+-8$/],
    ['a Blob', () => new Blob(['abc']), /^blob-3$/],
    ['a Blob without size', () => ({}) as Blob, /^blob-0$/],
  ])('fileCacheKey of %s', (_name, make, expected) => {
    expect(fileCacheKey(make())).toMatch(expected);
  });

  it('fileCacheKey of nothing is null; file-likeness and derived-from-tool inference', () => {
    expect(fileCacheKey(null)).toBeNull();
    expect(isFileLike(makeFile('a.pdf'))).toBe(true);
    expect(isFileLike({ name: 'a', type: '', size: 1, lastModified: 1 })).toBe(false);
    expect(inferDerivedFromTool({})).toBe(false);
    expect(inferDerivedFromTool({ versionNumber: 2 })).toBe(true);
    expect(inferDerivedFromTool({ parentFileId: 'p' })).toBe(true);
    expect(inferDerivedFromTool({ toolHistory: [{ toolId: 't', timestamp: 1 }] })).toBe(true);
    expect(inferDerivedFromTool({ derivedFromTool: false, versionNumber: 3 })).toBe(false);
  });
});
