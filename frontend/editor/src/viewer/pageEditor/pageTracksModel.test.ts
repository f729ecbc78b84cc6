// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  changedFileIds,
  initialPageTracksState,
  normaliseRotation,
  pageTracksReducer,
  splitName,
  type PageTracksAction,
  type PageTracksState,
  type TrackSource,
} from './pageTracksModel';

const source = (fileId: string, pageCount: number, extra: Partial<TrackSource> = {}): TrackSource => ({
  fileId,
  name: `${fileId}.pdf`,
  pageCount,
  rotations: Array(pageCount).fill(0),
  sizes: Array.from({ length: pageCount }, () => ({ width: 612, height: 792 })),
  contentKey: `${pageCount * 1000}:1`,
  ...extra,
});

const run = (state: PageTracksState, ...actions: PageTracksAction[]) => actions.reduce(pageTracksReducer, state);
const synced = (...sources: TrackSource[]) => run(initialPageTracksState, { type: 'sync', sources });

/** The layout as "track: page page | track: ..." with pages as <file><number>[@rotation] or "blank". */
function show(state: PageTracksState): string {
  return state.present.order
    .map((id) => {
      const t = state.present.tracks[id];
      const pages = t.pages.map((p) => (p.kind === 'blank' ? 'blank' : `${p.sourceFileId}${p.sourcePageNumber}`) + (p.rotation ? `@${p.rotation}` : ''));
      return `${t.name}: ${pages.join(' ')}`;
    })
    .join(' | ');
}

/** Page id of page n (1-based) of a track in the present layout. */
const pid = (state: PageTracksState, fileId: string, n: number) => state.present.tracks[fileId].pages[n - 1].id;

describe('page track actions', () => {
  const base = synced(source('a', 4), source('b', 2));

  // Each case: the actions (built from the synced state), the expected layout, whether an undo step was added.
  const cases: Array<[string, (s: PageTracksState) => PageTracksAction[], string, boolean]> = [
    ['rotate wraps 270 + 90 to 0 and 0 - 90 to 270', (s) => [
      { type: 'rotate', pageIds: [pid(s, 'a', 1)], delta: 270 },
      { type: 'rotate', pageIds: [pid(s, 'a', 1)], delta: 90 },
      { type: 'rotate', pageIds: [pid(s, 'a', 2)], delta: -90 },
    ], 'a.pdf: a1 a2@270 a3 a4 | b.pdf: b1 b2', true],
    ['rotate by 0 does nothing', (s) => [{ type: 'rotate', pageIds: [pid(s, 'a', 1)], delta: 0 }], 'a.pdf: a1 a2 a3 a4 | b.pdf: b1 b2', false],
    ['delete leaves an empty track in place', (s) => [{ type: 'delete', pageIds: [pid(s, 'b', 1), pid(s, 'b', 2)] }], 'a.pdf: a1 a2 a3 a4 | b.pdf: ', true],
    ['move between tracks before a page', (s) => [{ type: 'move', pageIds: [pid(s, 'a', 4), pid(s, 'a', 2)], targetFileId: 'b', beforePageId: pid(s, 'b', 2) }],
      'a.pdf: a1 a3 | b.pdf: b1 a2 a4 b2', true],
    ['move before a moving page goes before the next non-moving page', (s) => [{ type: 'move', pageIds: [pid(s, 'a', 2), pid(s, 'a', 3)], targetFileId: 'a', beforePageId: pid(s, 'a', 3) }],
      'a.pdf: a1 a2 a3 a4 | b.pdf: b1 b2', false],
    ['move to the end of a track', (s) => [{ type: 'move', pageIds: [pid(s, 'a', 1)], targetFileId: 'a', beforePageId: null }], 'a.pdf: a2 a3 a4 a1 | b.pdf: b1 b2', true],
    ['move into a missing track does nothing', (s) => [{ type: 'move', pageIds: [pid(s, 'a', 1)], targetFileId: 'zz', beforePageId: null }], 'a.pdf: a1 a2 a3 a4 | b.pdf: b1 b2', false],
    ['split twice names report_split then report_split (2)', (s) => [
      { type: 'split', fileId: 'a', startPageId: pid(s, 'a', 3) },
      { type: 'split', fileId: 'a', startPageId: pid(s, 'a', 2) },
    ], 'a.pdf: a1 | a_split (2).pdf: a2 | a_split.pdf: a3 a4 | b.pdf: b1 b2', true],
    ['split at the first page does nothing', (s) => [{ type: 'split', fileId: 'a', startPageId: pid(s, 'a', 1) }], 'a.pdf: a1 a2 a3 a4 | b.pdf: b1 b2', false],
    ['split after selected cuts every track, not after its last page', (s) => [
      { type: 'splitAfterSelected', pageIds: [pid(s, 'a', 1), pid(s, 'a', 3), pid(s, 'b', 2)] },
    ], 'a.pdf: a1 | a_split.pdf: a2 a3 | a_split (2).pdf: a4 | b.pdf: b1 b2', true],
    ['insert blank at the start and the end, sized like the neighbour', (s) => [
      { type: 'insertBlank', fileId: 'b', beforePageId: pid(s, 'b', 1) },
      { type: 'insertBlank', fileId: 'b', beforePageId: null },
    ], 'a.pdf: a1 a2 a3 a4 | b.pdf: blank b1 b2 blank', true],
    ['insert blank after and duplicate', (s) => [
      { type: 'insertBlankAfter', pageIds: [pid(s, 'a', 1), pid(s, 'b', 2)] },
      { type: 'duplicate', pageIds: [pid(s, 'a', 4)] },
    ], 'a.pdf: a1 blank a2 a3 a4 a4 | b.pdf: b1 b2 blank', true],
    ['shift a page right, and not past the end', (s) => [
      { type: 'shiftPage', pageId: pid(s, 'a', 1), by: 1 },
      { type: 'shiftPage', pageId: pid(s, 'b', 2), by: 1 },
    ], 'a.pdf: a2 a1 a3 a4 | b.pdf: b1 b2', true],
    ['reorder tracks leaves the history alone', () => [{ type: 'reorderTrack', sourceId: 'b', beforeId: 'a' }], 'b.pdf: b1 b2 | a.pdf: a1 a2 a3 a4', false],
    ['rename leaves the history alone', () => [{ type: 'renameTrack', fileId: 'a', name: 'x.pdf' }], 'x.pdf: a1 a2 a3 a4 | b.pdf: b1 b2', false],
    ['drop tracks', () => [{ type: 'dropTracks', fileIds: ['a'] }], 'b.pdf: b1 b2', false],
    ['unknown actions do nothing', () => [{ type: 'nothing' } as unknown as PageTracksAction], 'a.pdf: a1 a2 a3 a4 | b.pdf: b1 b2', false],
  ];

  it.each(cases)('%s', (_name, actions, expected, pushed) => {
    const after = run(base, ...actions(base));
    expect(show(after)).toBe(expected);
    expect(after.past.length > 0).toBe(pushed);
    if (!pushed && expected === show(base)) expect(after).toBe(base);
  });

  it('a blank page next to a page of unknown size gets A4, and takes the size of a sized one', () => {
    const s = synced(source('img', 1, { sizes: [{ width: 0, height: 0 }] }), source('a', 1, { sizes: [{ width: 300, height: 400 }] }));
    const after = run(s, { type: 'insertBlankAfter', pageIds: [pid(s, 'img', 1), pid(s, 'a', 1)] });
    expect(after.present.tracks.img.pages[1]).toMatchObject({ kind: 'blank', width: 595.28, height: 841.89 });
    expect(after.present.tracks.a.pages[1]).toMatchObject({ kind: 'blank', width: 300, height: 400 });
  });

  it('rotation normalises to quarter turns', () => {
    expect([-90, 450, 360, 89, -180].map(normaliseRotation)).toEqual([270, 90, 0, 90, 180]);
  });

  it('split names', () => {
    expect(splitName('report.pdf', new Set())).toBe('report_split.pdf');
    expect(splitName('report.pdf', new Set(['report_split.pdf']))).toBe('report_split (2).pdf');
    expect(splitName('README', new Set())).toBe('README_split');
    expect(splitName('.hidden', new Set())).toBe('.hidden_split');
  });

  it('split-off tracks keep the saved origin through repeated splits', () => {
    let s = run(base, { type: 'split', fileId: 'a', startPageId: pid(base, 'a', 2) });
    const first = s.present.order[1];
    s = run(s, { type: 'split', fileId: first, startPageId: s.present.tracks[first].pages[1].id });
    const second = s.present.order[2];
    expect(s.present.tracks[second]).toMatchObject({ isNew: true, splitFromFileId: 'a' });
    expect(changedFileIds(s)).toEqual(['a', first, second]);
  });
});

describe('page track history', () => {
  const base = synced(source('a', 2));

  it('keeps 100 steps; an edit after an undo empties the redo list', () => {
    let s = base;
    for (let i = 0; i < 101; i++) s = run(s, { type: 'rotate', pageIds: [pid(base, 'a', 1)], delta: 90 });
    expect(s.past).toHaveLength(100);
    for (let i = 0; i < 100; i++) s = run(s, { type: 'undo' });
    expect(run(s, { type: 'undo' })).toBe(s);
    expect(s.future).toHaveLength(100);
    s = run(s, { type: 'redo' });
    expect(s.future).toHaveLength(99);
    s = run(s, { type: 'delete', pageIds: [pid(base, 'a', 2)] });
    expect(s.future).toHaveLength(0);
  });

  it('undo, redo and reset move between layouts; a rename survives undo', () => {
    let s = run(base, { type: 'rotate', pageIds: [pid(base, 'a', 1)], delta: 90 }, { type: 'renameTrack', fileId: 'a', name: 'new.pdf' });
    s = run(s, { type: 'undo' });
    expect(show(s)).toBe('new.pdf: a1 a2');
    s = run(s, { type: 'redo' });
    expect(show(s)).toBe('new.pdf: a1@90 a2');
    expect(changedFileIds(s)).toEqual(['a']);
    s = run(s, { type: 'reset' });
    expect(show(s)).toBe('new.pdf: a1 a2');
    expect([s.past.length, s.future.length, changedFileIds(s).length]).toEqual([0, 0, 0]);
  });

  it('revert takes along the files that shared pages and drops their split-off tracks', () => {
    let s = synced(source('a', 3), source('b', 1), source('c', 1));
    s = run(
      s,
      { type: 'move', pageIds: [pid(s, 'b', 1)], targetFileId: 'a', beforePageId: null },
      { type: 'split', fileId: 'a', startPageId: pid(s, 'a', 3) },
      { type: 'rotate', pageIds: [pid(s, 'c', 1)], delta: 90 },
    );
    expect(show(s)).toBe('a.pdf: a1 a2 | a_split.pdf: a3 b1 | b.pdf:  | c.pdf: c1@90');
    s = run(s, { type: 'revert', fileIds: ['b'] });
    expect(show(s)).toBe('a.pdf: a1 a2 a3 | b.pdf: b1 | c.pdf: c1@90');
    expect(s.past).toHaveLength(0);
  });
});

describe('synchronisation with the workbench files', () => {
  it('a sync that changes nothing answers the same state; adding a file clears the history', () => {
    const s = run(synced(source('a', 2)), { type: 'rotate', pageIds: ['tp-0'], delta: 90 });
    expect(run(s, { type: 'sync', sources: [source('a', 2)] })).toBe(s);
    const added = run(s, { type: 'sync', sources: [source('a', 2), source('b', 1)] });
    expect(show(added)).toBe('a.pdf: a1@90 a2 | b.pdf: b1');
    expect(added.past).toHaveLength(0);
    expect(changedFileIds(added)).toEqual(['a']);
  });

  it('a removed file takes its pages out of the other tracks and drops emptied split-off tracks', () => {
    let s = synced(source('a', 2), source('b', 2));
    s = run(
      s,
      { type: 'split', fileId: 'b', startPageId: pid(s, 'b', 2) },
      { type: 'move', pageIds: [pid(s, 'b', 1)], targetFileId: 'a', beforePageId: null },
    );
    expect(show(s)).toBe('a.pdf: a1 a2 b1 | b.pdf:  | b_split.pdf: b2');
    s = run(s, { type: 'sync', sources: [source('a', 2)] });
    expect(show(s)).toBe('a.pdf: a1 a2');
    expect(s.past).toHaveLength(0);
    expect(Object.keys(s.sourceSignatures)).toEqual(['a']);
  });

  it('a replaced file is rebuilt together with the files it shared pages with', () => {
    let s = synced(source('a', 2), source('b', 1), source('c', 1));
    s = run(
      s,
      { type: 'move', pageIds: [pid(s, 'b', 1)], targetFileId: 'a', beforePageId: null },
      { type: 'rotate', pageIds: [pid(s, 'c', 1)], delta: 180 },
    );
    s = run(s, { type: 'sync', sources: [source('a', 3, { contentKey: 'new:2' }), source('b', 1), source('c', 1)] });
    expect(show(s)).toBe('a.pdf: a1 a2 a3 | b.pdf: b1 | c.pdf: c1@180');
    expect(changedFileIds(s)).toEqual(['c']);
  });

  it('a pending order after a save is adopted at the next sync, new files after it', () => {
    let s = synced(source('a', 1), source('b', 1));
    s = run(s, { type: 'reconcileAfterSave', dropTrackIds: ['a'], order: ['b', 'a2'] });
    s = run(s, { type: 'sync', sources: [source('a2', 1), source('b', 1), source('c', 1)] });
    expect(s.present.order).toEqual(['b', 'a2', 'c']);
    expect(s.pendingOrder).toBeNull();
  });

  it('renamed files take their new name; source rotations and sizes go into the pages', () => {
    let s = synced(source('a', 2, { rotations: [90, -90] }));
    expect(show(s)).toBe('a.pdf: a1@90 a2@270');
    s = run(s, { type: 'sync', sources: [source('a', 2, { rotations: [90, -90], name: 'renamed.pdf' })] });
    expect(show(s)).toBe('renamed.pdf: a1@90 a2@270');
    expect(changedFileIds(s)).toEqual([]);
  });
});
