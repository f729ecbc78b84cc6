import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { VantorelFileStub } from '../../documents';
import { initialPageTracksState, pageTracksReducer, type TrackPage } from './pageTracksModel';
import { orderAfterSave, placeFiles, planSave } from './trackWriter';
import {
  appendKeyword,
  buildTrackSources,
  checkRename,
  clickSelection,
  dropBeforeNearest,
  dropBeforeOverPage,
  listingItems,
  rangeFromFields,
  selectionExpressions,
  stepZoom,
  useSuggestedToggle,
  wrapColumns,
} from './workspaceModel';

const stub = (id: string, name: string, extra: Partial<VantorelFileStub> = {}): VantorelFileStub =>
  ({ id, name, size: 100, lastModified: 7, type: name.endsWith('.pdf') ? 'application/pdf' : '', versionNumber: 1, ...extra }) as VantorelFileStub;

const processed = (pages: Array<[number, number, number]>) => ({
  totalPages: pages.length,
  lastProcessed: 0,
  pages: pages.map(([rotation, width, height], i) => ({ pageNumber: i + 1, rotation, width, height, splitBefore: false })),
});

describe('track sources from the workbench files', () => {
  it('PDFs with page metadata, images, pending and unsupported files', () => {
    const stubs = new Map([
      ['p', stub('p', 'a.pdf', { processedFile: processed([[0, 612, 792], [90, 612, 792]]) })],
      ['i', stub('i', 'photo.JPG')],
      ['w', stub('w', 'wait.pdf')],
      ['x', stub('x', 'notes.txt')],
    ]);
    const listing = buildTrackSources(['p', 'i', 'w', 'x', 'gone'], (id) => stubs.get(id));
    expect(listing.sources).toEqual([
      { fileId: 'p', name: 'a.pdf', pageCount: 2, rotations: [0, 90], sizes: [{ width: 612, height: 792 }, { width: 792, height: 612 }], contentKey: '100:7' },
      { fileId: 'i', name: 'photo.JPG', pageCount: 1, rotations: [0], sizes: [{ width: 0, height: 0 }], contentKey: '100:7' },
    ]);
    expect([...listing.pending]).toEqual(['w']);
    expect([...listing.unsupported]).toEqual(['x', 'gone']);

    // On screen: each file's track followed by the tracks split from it; pending and unsupported in file order.
    let state = pageTracksReducer(initialPageTracksState, { type: 'sync', sources: listing.sources });
    state = pageTracksReducer(state, { type: 'split', fileId: 'p', startPageId: state.present.tracks.p.pages[1].id });
    state = pageTracksReducer(state, { type: 'reorderTrack', sourceId: 'i', beforeId: 'p' });
    const items = listingItems(['p', 'w', 'i', 'x'], state, listing);
    expect(items.map((i) => (i.kind === 'track' ? i.track.name : `${i.kind}:${i.fileId}`))).toEqual([
      'a.pdf',
      'a_split.pdf',
      'pending:w',
      'photo.JPG',
      'unsupported:x',
    ]);
  });
});

describe('workspace helpers', () => {
  it('zoom steps stay within 0.5 and 3 on one decimal', () => {
    expect([stepZoom(1, 0.1), stepZoom(0.5, -0.1), stepZoom(3, 0.1), stepZoom(0.7000001, 0.1)]).toEqual([1.1, 0.5, 3, 0.8]);
  });

  it('wrapped columns and their pitch', () => {
    expect(wrapColumns(1000, 136, 24)).toEqual({ columns: 6, pitch: 136 + (1000 - 6 * 136) / 5 });
    expect(wrapColumns(100, 136, 24)).toEqual({ columns: 1, pitch: 160 });
  });

  it('drop positions by the centre rule', () => {
    const pages = ['p1', 'p2', 'p3'].map((id) => ({ id }) as TrackPage);
    const rect = { left: 100, width: 50 };
    expect(dropBeforeOverPage(pages, 'p2', 110, rect)).toBe('p2');
    expect(dropBeforeOverPage(pages, 'p2', 140, rect)).toBe('p3');
    expect(dropBeforeOverPage(pages, 'p3', 140, rect)).toBeNull();
    const rects = new Map(pages.map((p, i) => [p.id, { left: i * 100, top: 0, width: 80, height: 100 }]));
    expect(dropBeforeNearest(pages, rects, { x: 120, y: 300 })).toBe('p2');
    expect(dropBeforeNearest(pages, rects, { x: 900, y: 50 })).toBeNull();
  });

  it('rename checks', () => {
    expect(checkRename('report', 'report.pdf')).toEqual({ kind: 'cancel' });
    expect(checkRename('  ', 'report.pdf')).toEqual({ kind: 'cancel' });
    expect(checkRename('a/b', 'report.pdf')).toEqual({ kind: 'invalid' });
    expect(checkRename('what?', 'report.pdf')).toEqual({ kind: 'invalid' });
    expect(checkRename(' final ', 'report.pdf')).toEqual({ kind: 'rename', name: 'final.pdf' });
    expect(checkRename('x'.repeat(250), 'README')).toEqual({ kind: 'rename', name: 'x'.repeat(200) });
  });

  it('selection expressions and keyword buttons', () => {
    expect([selectionExpressions.firstN(5, 3), selectionExpressions.lastN(2, 10), selectionExpressions.lastN(20, 10)]).toEqual(['1-3', '9-10', '1-10']);
    expect([selectionExpressions.everyNth(3), selectionExpressions.range(8, 2, 5)]).toEqual(['3n', '2-5']);
    expect(appendKeyword('', 'even')).toBe('even ');
    expect(appendKeyword('1-3', 'odd')).toBe('1-3 or odd ');
    expect(appendKeyword('1-3 and', 'not')).toBe('1-3 and not');
  });

  it('clicks toggle; Shift-click adds the range from the anchor within its track', () => {
    const track = { fileId: 't', name: 't.pdf', isNew: false, pages: ['a', 'b', 'c', 'd'].map((id) => ({ id }) as TrackPage) };
    let s = clickSelection(new Set(), null, track, 'b', false);
    s = clickSelection(s.selected, s.anchor, track, 'd', true);
    expect([...s.selected].sort()).toEqual(['b', 'c', 'd']);
    s = clickSelection(s.selected, s.anchor, track, 'c', false);
    expect([...s.selected].sort()).toEqual(['b', 'd']);
  });
});

describe('save planning', () => {
  it('writes changed tracks with pages, removes emptied saved files, skips emptied new tracks', () => {
    let state = pageTracksReducer(initialPageTracksState, {
      type: 'sync',
      sources: ['a', 'b', 'c'].map((id) => ({ fileId: id, name: `${id}.pdf`, pageCount: 2, rotations: [0, 0], sizes: [], contentKey: '1:1' })),
    });
    const a2 = state.present.tracks.a.pages[1].id;
    state = pageTracksReducer(state, { type: 'split', fileId: 'a', startPageId: a2 });
    const split = state.present.order[1];
    state = pageTracksReducer(state, { type: 'delete', pageIds: [a2, ...state.present.tracks.b.pages.map((p) => p.id)] });
    const plan = planSave(state);
    expect(plan.write.map((t) => t.name)).toEqual(['a.pdf']);
    expect(plan.remove).toEqual(['b']);
    expect(planSave(state, [split])).toEqual({ write: [], remove: [] });
  });

  it('places new files after their origin and translates the order', () => {
    expect(placeFiles(['a2', 'b', 'n1', 'n2'], [{ fileId: 'n1', after: 'a2' }, { fileId: 'n2', after: 'a2' }])).toEqual(['a2', 'n1', 'n2', 'b']);
    expect(placeFiles(['n', 'a'], [{ fileId: 'n', after: null }])).toEqual(['a', 'n']);
    const result = { versions: new Map([['a', 'a2']]), added: [{ fileId: 'n1', after: 'a2', trackId: 't-new' }], removed: ['b'] };
    expect(orderAfterSave(['a', 't-new', 'b', 'c'], result)).toEqual(['a2', 'n1', 'c']);
  });
});

describe('page-number range builder', () => {
  it.each([
    ['2', '5', 10, '2-5'],
    ['5', '2', 10, '2-5'],
    ['9', '3', 6, '3-6'],
    ['4', '4', 10, '4-4'],
    ['0', '3', 10, null],
    ['', '3', 10, null],
    ['2.5', '3', 10, null],
  ])('from %j to %j over %i pages gives %j', (from, to, total, expression) => {
    expect(rangeFromFields(from, to, total)).toEqual(expression === null ? { error: 'positiveValues' } : { expression });
  });
});

describe('wrap follows its suggestion until the user toggles it', () => {
  it('turns on when the one file arrives after mount, off when a second joins, then keeps the user choice', () => {
    const { result, rerender } = renderHook(({ one }) => useSuggestedToggle(one), { initialProps: { one: false } });
    expect(result.current[0]).toBe(false);
    rerender({ one: true });
    expect(result.current[0]).toBe(true);
    rerender({ one: false });
    expect(result.current[0]).toBe(false);
    act(() => result.current[1]());
    expect(result.current[0]).toBe(true);
    rerender({ one: true });
    rerender({ one: false });
    expect(result.current[0]).toBe(true);
    act(() => result.current[1]());
    expect(result.current[0]).toBe(false);
  });
});
