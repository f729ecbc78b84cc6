// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { SignaturePreviewStore } from './signaturePreviews';
import { markToPreview, previewToMark } from './signingMarks';

const pages = [
  { width: 612, height: 792 },
  { width: 842, height: 595 },
];
const mark = { id: 'participant-7-sig-0', type: 'image', data: 'data:image/png;base64,AA==', page: 1, x: 421, y: 119, width: 168.4, height: 59.5, colour: 'rgb(16, 185, 129)', label: 'Bob' };

describe('signing marks on the viewer', () => {
  it('a mark in page points becomes shares of its own page and comes back the same', () => {
    const preview = markToPreview(mark, pages)!;
    expect(preview).toMatchObject({ pageIndex: 1, x: 0.5, y: 0.2, width: 0.2, height: 0.1, participantName: 'Bob', color: 'rgb(16, 185, 129)' });
    const back = previewToMark(preview, pages)!;
    for (const key of ['x', 'y', 'width', 'height'] as const) expect(back[key]).toBeCloseTo(mark[key], 9);
    expect(back).toMatchObject({ id: mark.id, page: 1, data: mark.data, type: 'image', label: 'Bob' });
  });

  it.each([
    ['a page the document does not have', { ...mark, page: 2 }],
    ['a negative page', { ...mark, page: -1 }],
  ])('%s is not shown', (_name, m) => expect(markToPreview(m, pages)).toBeNull());

  it('marks loaded from outside replace the previews without an undo step', () => {
    const store = new SignaturePreviewStore();
    store.add(markToPreview({ ...mark, id: 'placed' }, pages)!);
    store.load([markToPreview(mark, pages)!], true);
    expect(store.getSignaturePreviews().map((p) => p.id)).toEqual([mark.id]);
    expect([store.canUndo(), store.hasSelected(), store.state.get().readOnly]).toEqual([false, false, true]);
    store.undo();
    expect(store.getSignaturePreviews()).toHaveLength(1);
  });
});
