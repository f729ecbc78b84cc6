// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { canUnzip, cardAspect, isUpToDateOnServer, reorderAfterDrop, selectionLimit, showsSpinner, toolChainText, trimSelection } from './fileEditorModel';

describe('reordering cards by dragging', () => {
  const order = ['a', 'b', 'c', 'd', 'e'];
  it.each<[string, string[], string, string, string[] | null]>([
    ['onto a later card: after it', [], 'a', 'c', ['b', 'c', 'a', 'd', 'e']],
    ['onto an earlier card: before it', [], 'd', 'b', ['a', 'd', 'b', 'c', 'e']],
    ['one selected card is dragged alone', ['e'], 'a', 'c', ['b', 'c', 'a', 'd', 'e']],
    ['three selected move together in their order', ['d', 'a', 'b'], 'b', 'e', ['c', 'e', 'a', 'b', 'd']],
    ['onto a card of the dragged group: the group goes last', ['a', 'c'], 'a', 'c', ['b', 'd', 'e', 'a', 'c']],
    ['onto itself: nothing', [], 'b', 'b', null],
    ['a missing card: nothing', [], 'x', 'b', null],
  ])('%s', (_name, selected, source, target, expected) => expect(reorderAfterDrop(order, selected, source, target)?.order ?? null).toEqual(expected));
});

describe("the selected tool's file limit", () => {
  it.each<[string, number | null | undefined, boolean, string[], string[] | null]>([
    ['compare (2): three files keep the newest two', 2, true, ['a', 'b', 'c'], ['b', 'c']],
    ['merge (-1): nothing trimmed', -1, true, ['a', 'b', 'c'], null],
    ['no tool: nothing trimmed', 2, false, ['a', 'b', 'c'], null],
    ['no limit given', undefined, true, ['a', 'b', 'c'], null],
    ['within the limit', 3, true, ['a', 'b'], null],
  ])('%s', (_name, maxFiles, toolMode, selected, expected) => expect(trimSelection(selected, selectionLimit(maxFiles, toolMode))).toEqual(expected));
});

describe('what a card shows', () => {
  const name = (id: string) => id.toUpperCase();
  it('writes the tool chain, shortening long chains', () => {
    const h = (...ids: string[]) => ids.map((toolId, i) => ({ toolId, timestamp: i }));
    expect(toolChainText([], name)).toBeNull();
    expect(toolChainText(h('a', 'b'), name)).toEqual({ text: 'A → B', full: 'A → B' });
    expect(toolChainText(h('a', 'b', 'c', 'd'), name)).toEqual({ text: 'A → +2 → D', full: 'A → B → C → D' });
  });

  it('offers unzip for zip archives only, and tells when the server copy is current', () => {
    expect(['a.zip', 'b.ZIP', 'c.cbz', 'd.cbr', 'e.pdf'].map(canUnzip)).toEqual([true, true, false, false, false]);
    const base = { createdAt: 100, lastModified: 50 };
    expect(isUpToDateOnServer({ ...base })).toBe(false);
    expect(isUpToDateOnServer({ ...base, remoteStorageId: 1, remoteStorageUpdatedAt: 100 })).toBe(true);
    expect(isUpToDateOnServer({ ...base, remoteStorageId: 1, remoteStorageUpdatedAt: 99 })).toBe(false);
  });

  it('waits with a spinner only for small PDFs and images; a 150 MiB PDF shows its badge', () => {
    const file = (name: string, type: string, size: number) => ({ name, type, size });
    expect(showsSpinner(file('a.pdf', 'application/pdf', 1000), false)).toBe(true);
    expect(showsSpinner(file('a.pdf', 'application/pdf', 150 * 1024 * 1024), false)).toBe(false);
    expect(showsSpinner(file('a.png', 'image/png', 1000), false)).toBe(true);
    expect(showsSpinner(file('a.docx', 'application/msword', 1000), false)).toBe(false);
  });

  it('keeps the first page shape, or letter size turned with the page', () => {
    expect(cardAspect({})).toBeCloseTo(8.5 / 11);
    const page = (rotation: number, width?: number, height?: number) => ({
      processedFile: { totalPages: 1, lastProcessed: 0, pages: [{ pageNumber: 1, rotation, splitBefore: false, width, height }] },
    });
    expect(cardAspect(page(90))).toBeCloseTo(11 / 8.5);
    expect(cardAspect(page(0, 200, 100))).toBe(2);
    expect(cardAspect(page(270, 200, 100))).toBe(0.5);
  });
});
