// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buttonsOfSection, mergeButtons, removeButtons } from './workbenchBarModel';
import { failedDropCount, readDroppedEntries, type DropEntry } from './fileDrop';

describe('workbench bar buttons', () => {
  it('sorts by order then id, merges a re-registered id, and removes by id', () => {
    let list = mergeButtons([], [{ id: 'b', order: 1 }, { id: 'a', order: 1 }, { id: 'z' }]);
    expect(list.map((b) => b.id)).toEqual(['z', 'a', 'b']);
    list = mergeButtons(list, [{ id: 'a', order: 5, tooltip: 'A' }]);
    expect(list.map((b) => b.id)).toEqual(['z', 'b', 'a']);
    expect(list.find((b) => b.id === 'a')).toEqual({ id: 'a', order: 5, tooltip: 'A' });
    list = mergeButtons(list, [{ id: 'b', section: 'tool-panel' }, { id: 'z', visible: false }]);
    expect(buttonsOfSection(list, 'bottom').map((b) => b.id)).toEqual(['a']);
    expect(buttonsOfSection(list, 'tool-panel').map((b) => b.id)).toEqual(['b']);
    expect(removeButtons(list, ['a', 'z']).map((b) => b.id)).toEqual(['b']);
  });
});

const file = (fullPath: string): DropEntry => ({
  name: fullPath.split('/').pop()!,
  fullPath,
  isFile: true,
  isDirectory: false,
  file: (ok) => ok(new File(['x'], fullPath.split('/').pop()!)),
});
const broken = (fullPath: string): DropEntry => ({ ...file(fullPath), file: (_ok, fail) => fail(new Error('gone')) });
const folder = (fullPath: string, children: DropEntry[]): DropEntry => ({
  name: fullPath.split('/').pop()!,
  fullPath,
  isFile: false,
  isDirectory: true,
  // Hands its entries out in two batches, then an empty one.
  createReader: () => {
    const batches = [children.slice(0, 1), children.slice(1), []];
    return { readEntries: (ok) => ok(batches.shift() ?? []) };
  },
});

describe('dropped entries', () => {
  it('walks folders, skips system clutter and collects unreadable entries', async () => {
    const dropped = [
      folder('/docs', [file('/docs/.DS_Store'), file('/docs/a.pdf'), folder('/docs/inner', [file('/docs/inner/b.pdf'), file('/docs/inner/Thumbs.db')])]),
      broken('/c.pdf'),
      file('/d.pdf'),
    ];
    const { files, errors } = await readDroppedEntries(dropped, 'Could not read a dropped file.');
    expect(files.map((f) => f.name)).toEqual(['a.pdf', 'b.pdf', 'd.pdf']);
    expect(errors).toEqual(['/c.pdf: gone']);
  });

  it.each([
    [3, 2, 1],
    [3, 3, 1],
    [5, 0, 5],
  ])('%d dropped, %d gained: %d failed', (dropped, gained, failed) => {
    expect(failedDropCount(dropped, gained)).toBe(failed);
  });
});
