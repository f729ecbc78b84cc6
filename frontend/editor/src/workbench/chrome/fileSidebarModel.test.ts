// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createRefreshThrottle,
  duplicateName,
  fileBadge,
  groupLibrary,
  groupRows,
  isOwnedStoredFile,
  libraryFiles,
  renamedFileName,
} from './fileSidebarModel';

type S = { id: string; lastModified: number; isLeaf: boolean; parentFileId?: string; name?: string };
const s = (id: string, lastModified: number, extra: Partial<S> = {}): S => ({ id, lastModified, isLeaf: true, ...extra });

describe('library files', () => {
  it.each<[string, S[], S[], string[]]>([
    ['stored leaves, newest first', [s('a', 1), s('b', 3), s('c', 2)], [], ['b', 'c', 'a']],
    ['non-leaf records are left out', [s('a', 1, { isLeaf: false }), s('b', 2)], [], ['b']],
    ['a parent is left out even when marked leaf', [s('v1', 1), s('v2', 2, { parentFileId: 'v1' })], [], ['v2']],
    ['workbench leaves not yet stored join', [s('a', 1)], [s('w', 5)], ['w', 'a']],
    ['the workbench copy of a stored record wins', [s('a', 1, { name: 'old' })], [s('a', 9, { name: 'new' })], ['a']],
    ['a workbench version hides its stored parent', [s('a', 1)], [s('a2', 2, { parentFileId: 'a' })], ['a2']],
    ['a workbench record no longer a leaf hides the stored one', [s('a', 1)], [s('a', 1, { isLeaf: false })], []],
  ])('%s', (_name, stored, workbench, ids) => {
    expect(libraryFiles(stored, workbench).map((f) => f.id)).toEqual(ids);
  });

  it('merges the stored fields under the workbench copy', () => {
    const [only] = libraryFiles([{ ...s('a', 1), dataUnavailable: true } as S], [s('a', 9, { name: 'new' })]);
    expect(only).toMatchObject({ name: 'new', lastModified: 9, dataUnavailable: true });
  });
});

describe('groups and rows', () => {
  it('puts open files first and leaves empty groups out', () => {
    const files = [s('a', 3), s('b', 2), s('c', 1)];
    expect(groupLibrary(files, ['b']).map((g) => [g.id, g.files.map((f) => f.id)])).toEqual([
      ['open', ['b']],
      ['library', ['a', 'c']],
    ]);
    expect(groupLibrary(files, []).map((g) => g.id)).toEqual(['library']);
  });

  it.each([
    [3, false, { shown: 3, viewAll: false }],
    [5, false, { shown: 5, viewAll: false }],
    [6, false, { shown: 5, viewAll: true }],
    [6, true, { shown: 6, viewAll: false }],
  ])('%d files, expanded %s', (count, expanded, rows) => {
    expect(groupRows(count, expanded)).toEqual(rows);
  });
});

describe('badges and ownership', () => {
  it.each<[Parameters<typeof fileBadge>[0] & Parameters<typeof isOwnedStoredFile>[0], string | null, boolean]>([
    [{}, null, false],
    [{ remoteStorageId: 7 }, 'savedToServer', true],
    [{ remoteStorageId: 7, remoteOwnedByCurrentUser: false }, 'savedToServer', false],
    [{ remoteStorageId: 7, remoteSharedViaLink: true }, 'savedToServer', false],
    [{ remoteStorageId: 7, dataUnavailable: true }, 'dataLost', true],
    [{ dataUnavailable: true }, 'dataLost', false],
  ])('%o', (stub, badge, owned) => {
    expect(fileBadge(stub)).toBe(badge);
    expect(isOwnedStoredFile(stub)).toBe(owned);
  });
});

describe('names', () => {
  it.each([
    ['a.pdf', [], 'a (copy).pdf'],
    ['a.pdf', ['a (copy).pdf'], 'a (copy 2).pdf'],
    ['a.pdf', ['a (copy).pdf', 'a (copy 2).pdf'], 'a (copy 3).pdf'],
    ['notes', [], 'notes (copy)'],
    ['.hidden', [], '.hidden (copy)'],
  ])('duplicate of %s', (name, taken, expected) => {
    expect(duplicateName(name, taken)).toBe(expected);
  });

  it.each([
    ['report.pdf', ' final ', 'final.pdf'],
    ['report.pdf', 'x.y', 'x.y.pdf'],
    ['report', 'plain', 'plain'],
    ['report.pdf', '   ', null],
    ['report.pdf', 'a/b', null],
  ])('rename %s to %j', (old, typed, expected) => {
    expect(renamedFileName(old, typed)).toBe(expected);
  });
});

describe('refresh throttle', () => {
  afterEach(() => vi.useRealTimers());

  it('runs at once, then at most once per gap, folding triggers that come meanwhile', () => {
    vi.useFakeTimers();
    const run = vi.fn();
    const throttle = createRefreshThrottle(run, 300);
    throttle.trigger();
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(100);
    throttle.trigger();
    throttle.trigger();
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(199);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(1000);
    throttle.trigger();
    expect(run).toHaveBeenCalledTimes(3);
    vi.advanceTimersByTime(50);
    throttle.trigger();
    throttle.cancel();
    vi.advanceTimersByTime(1000);
    expect(run).toHaveBeenCalledTimes(3);
  });
});
