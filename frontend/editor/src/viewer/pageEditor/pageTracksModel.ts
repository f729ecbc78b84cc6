import { createFileId } from '../../documents/fileIdentity';

// The page editor's model: one track of page references per file, edited with undo and redo before anything is
// written. Nothing here touches file bytes: a page is a page of a source file, or a blank page with a size.

export interface SourcePage {
  kind: 'source';
  id: string;
  sourceFileId: string;
  /** From 1. */
  sourcePageNumber: number;
  /** The source's content key when the track was built. */
  sourceContentKey: string;
  /** 0, 90, 180 or 270, absolute, clockwise. */
  rotation: number;
  /** PDF points as displayed (already swapped for a quarter-turned page); 0 when unknown. */
  width: number;
  height: number;
}

export interface BlankPage {
  kind: 'blank';
  id: string;
  rotation: number;
  width: number;
  height: number;
}

export type TrackPage = SourcePage | BlankPage;

export interface PageTrack {
  /** The workbench file id; a fresh id for a split-off track not yet saved. */
  fileId: string;
  name: string;
  /** A split-off track without a file yet. */
  isNew: boolean;
  /** For a new track: the saved file it descends from. */
  splitFromFileId?: string;
  pages: TrackPage[];
}

export interface TrackLayout {
  order: string[];
  tracks: Record<string, PageTrack>;
}

export interface PageTracksState {
  present: TrackLayout;
  baseline: TrackLayout;
  sourceSignatures: Record<string, string>;
  past: TrackLayout[];
  future: TrackLayout[];
  seq: number;
  pendingOrder: string[] | null;
}

/** One editable workbench file as the model sees it. */
export interface TrackSource {
  fileId: string;
  name: string;
  pageCount: number;
  rotations: number[];
  /** Per page, swapped for a quarter-turned page. */
  sizes: Array<{ width: number; height: number }>;
  /** "<size in bytes>:<lastModified>". */
  contentKey: string;
}

export type PageTracksAction =
  | { type: 'sync'; sources: TrackSource[] }
  | { type: 'rotate'; pageIds: string[]; delta: number }
  | { type: 'delete'; pageIds: string[] }
  | { type: 'move'; pageIds: string[]; targetFileId: string; beforePageId: string | null }
  | { type: 'split'; fileId: string; startPageId: string }
  | { type: 'splitAfterSelected'; pageIds: string[] }
  | { type: 'reorderTrack'; sourceId: string; beforeId: string | null }
  | { type: 'renameTrack'; fileId: string; name: string }
  | { type: 'dropTracks'; fileIds: string[] }
  | { type: 'reconcileAfterSave'; dropTrackIds: string[]; order: string[] }
  | { type: 'insertBlank'; fileId: string; beforePageId: string | null }
  | { type: 'insertBlankAfter'; pageIds: string[] }
  | { type: 'duplicate'; pageIds: string[] }
  | { type: 'shiftPage'; pageId: string; by: -1 | 1 }
  | { type: 'revert'; fileIds: string[] }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'reset' };

export const HISTORY_LIMIT = 100;
export const BLANK_PAGE_SIZE = { width: 595.28, height: 841.89 };

const EMPTY_LAYOUT: TrackLayout = { order: [], tracks: {} };

export const initialPageTracksState: PageTracksState = {
  present: EMPTY_LAYOUT,
  baseline: EMPTY_LAYOUT,
  sourceSignatures: {},
  past: [],
  future: [],
  seq: 0,
  pendingOrder: null,
};

// --- shared steps ---

export function normaliseRotation(r: number): number {
  return (((Math.round(r / 90) * 90) % 360) + 360) % 360;
}

export const sourceSignature = (s: TrackSource) => `${s.contentKey}:${s.pageCount}:${s.rotations.join(',')}`;

export function trackSignature(track: PageTrack): string {
  return track.pages
    .map((p) => (p.kind === 'source' ? `${p.sourceFileId}:${p.sourcePageNumber}:${p.rotation}` : `blank:${p.id}:${p.rotation}`))
    .join('|');
}

/** The ids in the present order whose track differs from its baseline (a track without one counts as changed). */
export function changedFileIds(state: PageTracksState): string[] {
  return state.present.order.filter((id) => {
    const base = state.baseline.tracks[id];
    const now = state.present.tracks[id];
    return !base || !now || trackSignature(base) !== trackSignature(now);
  });
}

function push(state: PageTracksState, next: TrackLayout, extra: Partial<PageTracksState> = {}): PageTracksState {
  if (next === state.present) return state;
  return { ...state, ...extra, past: [...state.past, state.present].slice(-HISTORY_LIMIT), present: next, future: [] };
}

/** Applies `fn` to every track's page list; unchanged lists keep their track, and no change keeps the layout. */
function mapPages(layout: TrackLayout, fn: (pages: TrackPage[], track: PageTrack) => TrackPage[]): TrackLayout {
  let changed = false;
  const tracks: Record<string, PageTrack> = { ...layout.tracks };
  for (const id of layout.order) {
    const track = layout.tracks[id];
    if (!track) continue;
    const pages = fn(track.pages, track);
    if (pages !== track.pages) {
      tracks[id] = { ...track, pages };
      changed = true;
    }
  }
  return changed ? { ...layout, tracks } : layout;
}

/** The track ids and source file ids that share pages with `ids`, repeated until nothing is added. */
export function connectedSet(layout: TrackLayout, ids: Iterable<string>): Set<string> {
  const set = new Set(ids);
  for (let grew = true; grew; ) {
    grew = false;
    for (const id of layout.order) {
      const track = layout.tracks[id];
      if (!track) continue;
      const sources = track.pages.flatMap((p) => (p.kind === 'source' ? [p.sourceFileId] : []));
      if (!set.has(id) && !sources.some((s) => set.has(s))) continue;
      for (const x of [id, ...sources]) {
        if (!set.has(x)) {
          set.add(x);
          grew = true;
        }
      }
    }
  }
  return set;
}

/** base + "_split" + ext, or base + "_split (n)" + ext for the first n from 2 that is free. */
export function splitName(name: string, taken: Set<string>): string {
  const dot = name.lastIndexOf('.');
  const [base, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
  let candidate = `${base}_split${ext}`;
  for (let n = 2; taken.has(candidate); n++) candidate = `${base}_split (${n})${ext}`;
  return candidate;
}

function trackFromSource(source: TrackSource, seq: number): { track: PageTrack; seq: number } {
  const pages: TrackPage[] = [];
  for (let i = 0; i < source.pageCount; i++) {
    pages.push({
      kind: 'source',
      id: `tp-${seq++}`,
      sourceFileId: source.fileId,
      sourcePageNumber: i + 1,
      sourceContentKey: source.contentKey,
      rotation: normaliseRotation(source.rotations[i] ?? 0),
      width: source.sizes[i]?.width ?? 0,
      height: source.sizes[i]?.height ?? 0,
    });
  }
  return { track: { fileId: source.fileId, name: source.name, isNew: false, pages }, seq };
}

function blankLike(neighbour: TrackPage | undefined, id: string): BlankPage {
  const sized = !!neighbour && neighbour.width > 0 && neighbour.height > 0;
  return {
    kind: 'blank',
    id,
    rotation: neighbour?.rotation ?? 0,
    width: sized ? neighbour.width : BLANK_PAGE_SIZE.width,
    height: sized ? neighbour.height : BLANK_PAGE_SIZE.height,
  };
}

function newSplitTrack(from: PageTrack, pages: TrackPage[], taken: Set<string>): PageTrack {
  const name = splitName(from.name, taken);
  taken.add(name);
  return {
    fileId: createFileId(),
    name,
    isNew: true,
    splitFromFileId: from.isNew ? from.splitFromFileId : from.fileId,
    pages,
  };
}

const clearedHistory = { past: [] as TrackLayout[], future: [] as TrackLayout[] };

// --- actions ---

function sync(state: PageTracksState, sources: TrackSource[]): PageTracksState {
  const signatures: Record<string, string> = {};
  const changed: string[] = [];
  for (const s of sources) {
    signatures[s.fileId] = sourceSignature(s);
    const before = state.sourceSignatures[s.fileId];
    if (before !== undefined && before !== signatures[s.fileId]) changed.push(s.fileId);
  }
  const byId = new Map(sources.map((s) => [s.fileId, s]));
  const rebuilt = changed.length > 0 ? connectedSet(state.present, changed) : new Set<string>();
  const removeMissing = (pages: TrackPage[]) => {
    const kept = pages.filter((p) => p.kind !== 'source' || byId.has(p.sourceFileId));
    return kept.length === pages.length ? pages : kept;
  };

  let seq = state.seq;
  let clear = false;
  const walk: string[] = [];
  const present: Record<string, PageTrack> = {};
  const baseline: Record<string, PageTrack> = {};
  for (const id of state.present.order) {
    const track = state.present.tracks[id];
    if (!track) continue;
    if (track.isNew) {
      const pages = removeMissing(track.pages);
      if (rebuilt.has(id) || pages.length === 0) {
        clear = true;
        continue;
      }
      if (pages !== track.pages) clear = true;
      walk.push(id);
      present[id] = pages === track.pages ? track : { ...track, pages };
      if (state.baseline.tracks[id]) baseline[id] = state.baseline.tracks[id];
      continue;
    }
    const source = byId.get(id);
    if (!source) {
      clear = true;
      continue;
    }
    walk.push(id);
    if (rebuilt.has(id)) {
      const made = trackFromSource(source, seq);
      seq = made.seq;
      present[id] = made.track;
      baseline[id] = made.track;
      clear = true;
      continue;
    }
    const pages = removeMissing(track.pages);
    if (pages !== track.pages) clear = true;
    const kept = pages === track.pages && track.name === source.name ? track : { ...track, pages, name: source.name };
    present[id] = kept;
    baseline[id] = state.baseline.tracks[id] ?? kept;
  }
  for (const source of sources) {
    if (present[source.fileId]) continue;
    const made = trackFromSource(source, seq);
    seq = made.seq;
    present[source.fileId] = made.track;
    baseline[source.fileId] = made.track;
    walk.push(source.fileId);
    clear = true;
  }

  let order = walk;
  if (state.pendingOrder) {
    const first = state.pendingOrder.filter((id) => present[id]);
    order = [...first, ...walk.filter((id) => !first.includes(id))];
  }
  const sameOrder = order.length === state.present.order.length && order.every((id, i) => id === state.present.order[i]);
  const sameTracks = order.every((id) => present[id] === state.present.tracks[id]);
  const oldKeys = Object.keys(state.sourceSignatures);
  const sameSignatures = sources.every((s) => state.sourceSignatures[s.fileId] === signatures[s.fileId]);
  if (sameOrder && sameTracks && sameSignatures && sources.length === oldKeys.length && state.pendingOrder === null) return state;
  return {
    ...state,
    present: { order, tracks: present },
    baseline: { order: [...order], tracks: baseline },
    sourceSignatures: signatures,
    ...(clear ? clearedHistory : {}),
    seq,
    pendingOrder: null,
  };
}

function move(state: PageTracksState, pageIds: string[], targetFileId: string, beforePageId: string | null): PageTracksState {
  const layout = state.present;
  const target = layout.tracks[targetFileId];
  if (pageIds.length === 0 || !target) return state;
  const wanted = new Set(pageIds);
  const moving: TrackPage[] = [];
  for (const id of layout.order) for (const p of layout.tracks[id]?.pages ?? []) if (wanted.has(p.id)) moving.push(p);
  if (moving.length === 0) return state;
  const movingIds = new Set(moving.map((p) => p.id));

  let anchor: string | null = null;
  if (beforePageId !== null) {
    const at = target.pages.findIndex((p) => p.id === beforePageId);
    if (at >= 0) anchor = target.pages.slice(at).find((p) => !movingIds.has(p.id))?.id ?? null;
  }
  const tracks: Record<string, PageTrack> = {};
  for (const id of layout.order) {
    const track = layout.tracks[id];
    if (!track) continue;
    let pages = track.pages.filter((p) => !movingIds.has(p.id));
    if (id === targetFileId) {
      const at = anchor === null ? -1 : pages.findIndex((p) => p.id === anchor);
      pages = at < 0 ? [...pages, ...moving] : [...pages.slice(0, at), ...moving, ...pages.slice(at)];
    }
    const same = pages.length === track.pages.length && pages.every((p, i) => p.id === track.pages[i].id);
    tracks[id] = same ? track : { ...track, pages };
  }
  if (layout.order.every((id) => tracks[id] === layout.tracks[id])) return state;
  return push(state, { ...layout, tracks: { ...layout.tracks, ...tracks } });
}

/** Inserts each new track right after the track it was cut from. */
function withTracksAfter(layout: TrackLayout, afterId: string, replaced: PageTrack, added: PageTrack[]): TrackLayout {
  const order = [...layout.order];
  order.splice(order.indexOf(afterId) + 1, 0, ...added.map((t) => t.fileId));
  const tracks = { ...layout.tracks, [replaced.fileId]: replaced };
  for (const t of added) tracks[t.fileId] = t;
  return { order, tracks };
}

const presentNames = (layout: TrackLayout) => new Set(layout.order.map((id) => layout.tracks[id]?.name).filter(Boolean) as string[]);

function split(state: PageTracksState, fileId: string, startPageId: string): PageTracksState {
  const track = state.present.tracks[fileId];
  if (!track) return state;
  const at = track.pages.findIndex((p) => p.id === startPageId);
  if (at <= 0) return state;
  const added = newSplitTrack(track, track.pages.slice(at), presentNames(state.present));
  return push(state, withTracksAfter(state.present, fileId, { ...track, pages: track.pages.slice(0, at) }, [added]));
}

function splitAfterSelected(state: PageTracksState, pageIds: string[]): PageTracksState {
  const wanted = new Set(pageIds);
  const taken = presentNames(state.present);
  let layout = state.present;
  for (const id of state.present.order) {
    const track = state.present.tracks[id];
    if (!track) continue;
    const cuts = track.pages.flatMap((p, i) => (wanted.has(p.id) && i < track.pages.length - 1 ? [i + 1] : []));
    if (cuts.length === 0) continue;
    const bounds = [0, ...cuts, track.pages.length];
    const pieces = bounds.slice(0, -1).map((start, i) => track.pages.slice(start, bounds[i + 1]));
    const added: PageTrack[] = [];
    for (const piece of pieces.slice(1)) added.push(newSplitTrack(track, piece, taken));
    layout = withTracksAfter(layout, id, { ...track, pages: pieces[0] }, added);
  }
  return layout === state.present ? state : push(state, layout);
}

function onLayouts(state: PageTracksState, fn: (l: TrackLayout) => TrackLayout): PageTracksState {
  return { ...state, present: fn(state.present), baseline: fn(state.baseline), past: state.past.map(fn), future: state.future.map(fn) };
}

function withoutTracks(layout: TrackLayout, ids: Set<string>): TrackLayout {
  const tracks = { ...layout.tracks };
  for (const id of ids) delete tracks[id];
  return { order: layout.order.filter((id) => !ids.has(id)), tracks };
}

function insertAfterEach(state: PageTracksState, pageIds: string[], make: (page: TrackPage, id: string) => TrackPage): PageTracksState {
  const wanted = new Set(pageIds);
  let seq = state.seq;
  const next = mapPages(state.present, (pages) => {
    if (!pages.some((p) => wanted.has(p.id))) return pages;
    return pages.flatMap((p) => (wanted.has(p.id) ? [p, make(p, `tp-${seq++}`)] : [p]));
  });
  return push(state, next, { seq });
}

export function pageTracksReducer(state: PageTracksState, action: PageTracksAction): PageTracksState {
  switch (action.type) {
    case 'sync':
      return sync(state, action.sources);
    case 'rotate': {
      if (action.pageIds.length === 0 || action.delta === 0) return state;
      const wanted = new Set(action.pageIds);
      return push(
        state,
        mapPages(state.present, (pages) =>
          pages.some((p) => wanted.has(p.id))
            ? pages.map((p) => (wanted.has(p.id) ? { ...p, rotation: normaliseRotation(p.rotation + action.delta) } : p))
            : pages,
        ),
      );
    }
    case 'delete': {
      if (action.pageIds.length === 0) return state;
      const wanted = new Set(action.pageIds);
      return push(state, mapPages(state.present, (pages) => (pages.some((p) => wanted.has(p.id)) ? pages.filter((p) => !wanted.has(p.id)) : pages)));
    }
    case 'move':
      return move(state, action.pageIds, action.targetFileId, action.beforePageId);
    case 'split':
      return split(state, action.fileId, action.startPageId);
    case 'splitAfterSelected':
      return splitAfterSelected(state, action.pageIds);
    case 'reorderTrack': {
      const { order } = state.present;
      if (!order.includes(action.sourceId)) return state;
      const rest = order.filter((id) => id !== action.sourceId);
      const at = action.beforeId === null ? -1 : rest.indexOf(action.beforeId);
      const next = at < 0 ? [...rest, action.sourceId] : [...rest.slice(0, at), action.sourceId, ...rest.slice(at)];
      if (next.every((id, i) => id === order[i])) return state;
      return { ...state, present: { ...state.present, order: next }, baseline: { ...state.baseline, order: [...next] } };
    }
    case 'renameTrack': {
      const track = state.present.tracks[action.fileId];
      if (!track || track.name === action.name) return state;
      return onLayouts(state, (l) =>
        l.tracks[action.fileId] ? { ...l, tracks: { ...l.tracks, [action.fileId]: { ...l.tracks[action.fileId], name: action.name } } } : l,
      );
    }
    case 'dropTracks': {
      const ids = new Set(action.fileIds);
      if (!state.present.order.some((id) => ids.has(id))) return state;
      return { ...state, present: withoutTracks(state.present, ids), baseline: withoutTracks(state.baseline, ids), ...clearedHistory };
    }
    case 'reconcileAfterSave': {
      const ids = new Set(action.dropTrackIds);
      return {
        ...state,
        present: withoutTracks(state.present, ids),
        baseline: withoutTracks(state.baseline, ids),
        pendingOrder: action.order,
        ...clearedHistory,
      };
    }
    case 'insertBlank': {
      const track = state.present.tracks[action.fileId];
      if (!track) return state;
      const at = action.beforePageId === null ? track.pages.length : track.pages.findIndex((p) => p.id === action.beforePageId);
      if (at < 0) return state;
      const blank = blankLike(at > 0 ? track.pages[at - 1] : track.pages[at], `tp-${state.seq}`);
      const pages = [...track.pages.slice(0, at), blank, ...track.pages.slice(at)];
      return push(state, { ...state.present, tracks: { ...state.present.tracks, [action.fileId]: { ...track, pages } } }, { seq: state.seq + 1 });
    }
    case 'insertBlankAfter':
      return insertAfterEach(state, action.pageIds, (p, id) => blankLike(p, id));
    case 'duplicate':
      return insertAfterEach(state, action.pageIds, (p, id) => ({ ...p, id }));
    case 'shiftPage': {
      for (const id of state.present.order) {
        const track = state.present.tracks[id];
        const at = track?.pages.findIndex((p) => p.id === action.pageId) ?? -1;
        if (at < 0) continue;
        const other = at + action.by;
        if (other < 0 || other >= track.pages.length) return state;
        const pages = [...track.pages];
        [pages[at], pages[other]] = [pages[other], pages[at]];
        return push(state, { ...state.present, tracks: { ...state.present.tracks, [id]: { ...track, pages } } });
      }
      return state;
    }
    case 'revert': {
      const reverting = connectedSet(state.present, action.fileIds);
      const order = state.present.order.filter((id) => !(reverting.has(id) && state.present.tracks[id]?.isNew));
      const tracks: Record<string, PageTrack> = {};
      for (const id of order) {
        const base = state.baseline.tracks[id];
        tracks[id] = reverting.has(id) && base ? base : state.present.tracks[id];
      }
      const baseTracks: Record<string, PageTrack> = {};
      for (const id of order) if (state.baseline.tracks[id]) baseTracks[id] = state.baseline.tracks[id];
      return { ...state, present: { order, tracks }, baseline: { order: [...order], tracks: baseTracks }, ...clearedHistory };
    }
    case 'undo': {
      if (state.past.length === 0) return state;
      return {
        ...state,
        present: state.past[state.past.length - 1],
        past: state.past.slice(0, -1),
        future: [state.present, ...state.future].slice(0, HISTORY_LIMIT),
      };
    }
    case 'redo': {
      if (state.future.length === 0) return state;
      return {
        ...state,
        present: state.future[0],
        future: state.future.slice(1),
        past: [...state.past, state.present].slice(-HISTORY_LIMIT),
      };
    }
    case 'reset':
      return { ...state, present: state.baseline, ...clearedHistory };
    default:
      return state;
  }
}
