import { useState } from 'react';
import type { VantorelFileStub } from '../../documents';
import { isImageName } from './pdfExport';
import type { PageTrack, PageTracksState, TrackPage, TrackSource } from './pageTracksModel';

// The pure parts of the page editor workspace: which files become tracks, the listing on screen, zoom, wrap
// geometry and its suggested default, drop positions, rename checks and the page-number expression helpers.

export interface SourceListing {
  sources: TrackSource[];
  /** PDFs whose page metadata is not read yet. */
  pending: Set<string>;
  /** Files the page editor cannot edit. */
  unsupported: Set<string>;
}

const isPdf = (stub: VantorelFileStub) => stub.type.startsWith('application/pdf') || stub.name.toLowerCase().endsWith('.pdf');

/** One source per editable workbench file, in the workbench's order. */
export function buildTrackSources(fileIds: readonly string[], stubOf: (id: string) => VantorelFileStub | undefined): SourceListing {
  const listing: SourceListing = { sources: [], pending: new Set(), unsupported: new Set() };
  for (const fileId of fileIds) {
    const stub = stubOf(fileId);
    if (!stub) {
      listing.unsupported.add(fileId);
      continue;
    }
    const contentKey = `${stub.size}:${stub.lastModified}`;
    if (isImageName(stub.name)) {
      listing.sources.push({ fileId, name: stub.name, pageCount: 1, rotations: [0], sizes: [{ width: 0, height: 0 }], contentKey });
    } else if (isPdf(stub)) {
      const pages = stub.processedFile?.pages;
      if (!pages || pages.length === 0 || stub.processedFile?.isEncrypted) {
        listing.pending.add(fileId);
        continue;
      }
      const rotations = pages.map((p) => p.rotation ?? 0);
      const sizes = pages.map((p) => {
        const w = p.width ?? 0;
        const h = p.height ?? 0;
        const quarter = Math.abs(p.rotation ?? 0) % 180 === 90;
        return quarter ? { width: h, height: w } : { width: w, height: h };
      });
      listing.sources.push({ fileId, name: stub.name, pageCount: pages.length, rotations, sizes, contentKey });
    } else listing.unsupported.add(fileId);
  }
  return listing;
}

export type ListingItem =
  | { kind: 'track'; track: PageTrack }
  | { kind: 'pending'; fileId: string }
  | { kind: 'unsupported'; fileId: string };

/** The tracks on screen: per workbench file its saved track and the tracks split from it, then orphaned new tracks. */
export function listingItems(fileIds: readonly string[], state: PageTracksState, listing: SourceListing): ListingItem[] {
  const { order, tracks } = state.present;
  const items: ListingItem[] = [];
  const listed = new Set<string>();
  const newFrom = (origin: string) => order.filter((id) => tracks[id]?.isNew && tracks[id].splitFromFileId === origin);
  for (const fileId of fileIds) {
    if (tracks[fileId] && !tracks[fileId].isNew) {
      items.push({ kind: 'track', track: tracks[fileId] });
      listed.add(fileId);
      for (const id of newFrom(fileId)) {
        items.push({ kind: 'track', track: tracks[id] });
        listed.add(id);
      }
    } else if (listing.pending.has(fileId)) items.push({ kind: 'pending', fileId });
    else if (listing.unsupported.has(fileId)) items.push({ kind: 'unsupported', fileId });
  }
  for (const id of order) if (tracks[id]?.isNew && !listed.has(id)) items.push({ kind: 'track', track: tracks[id] });
  return items;
}

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3;

/** The zoom after a step of `delta`, rounded to one decimal and kept within 0.5 and 3. */
export function stepZoom(zoom: number, delta: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round((zoom + delta) * 10) / 10));
}

/** Tile geometry in rem before zoom. */
export const TILE = { width: 8.5, canvas: 11.5, footer: 1.375, gap: 1.5, lanePadding: 1.5 };

/** Columns of a wrapped track and the pitch between their starts (pixels). */
export function wrapColumns(laneWidth: number, tileWidth: number, gap: number): { columns: number; pitch: number } {
  let columns = 1;
  while ((columns + 1) * (tileWidth + gap) <= laneWidth + gap) columns += 1;
  const spare = columns > 1 ? (laneWidth - columns * tileWidth) / (columns - 1) : gap;
  return { columns, pitch: tileWidth + Math.max(gap, spare) };
}

/** Where a page dropped over `overPageId` goes: before it when left of its centre, else before the next page. */
export function dropBeforeOverPage(pages: readonly TrackPage[], overPageId: string, pointerX: number, rect: { left: number; width: number }): string | null {
  const at = pages.findIndex((p) => p.id === overPageId);
  if (at < 0) return null;
  if (pointerX < rect.left + rect.width / 2) return pages[at].id;
  return pages[at + 1]?.id ?? null;
}

/** Over a track's area: the nearest page by centre decides, before or after it by the same centre rule. */
export function dropBeforeNearest(
  pages: readonly TrackPage[],
  rects: ReadonlyMap<string, { left: number; top: number; width: number; height: number }>,
  pointer: { x: number; y: number },
): string | null {
  let best: { id: string; d: number } | null = null;
  for (const page of pages) {
    const r = rects.get(page.id);
    if (!r) continue;
    const d = Math.hypot(r.left + r.width / 2 - pointer.x, r.top + r.height / 2 - pointer.y);
    if (!best || d < best.d) best = { id: page.id, d };
  }
  if (!best) return null;
  return dropBeforeOverPage(pages, best.id, pointer.x, rects.get(best.id)!);
}

export const FORBIDDEN_NAME_CHARS = ['\\', '/', ':', '*', '?', '"', '<', '>', '|'];
export const MAX_NAME_LENGTH = 200;

/** The outcome of a rename: nothing to do, a refused name, or the full new name with the old extension. */
export function checkRename(
  typedBase: string,
  currentName: string,
): { kind: 'cancel' } | { kind: 'invalid' } | { kind: 'rename'; name: string } {
  const dot = currentName.lastIndexOf('.');
  const [base, ext] = dot > 0 ? [currentName.slice(0, dot), currentName.slice(dot)] : [currentName, ''];
  const typed = typedBase.trim().slice(0, MAX_NAME_LENGTH);
  if (typed === '' || typed === base) return { kind: 'cancel' };
  if (FORBIDDEN_NAME_CHARS.some((c) => typed.includes(c))) return { kind: 'invalid' };
  return { kind: 'rename', name: typed + ext };
}

/** Page-number expressions built by the advanced selection section. */
export const selectionExpressions = {
  firstN: (n: number, total: number) => `1-${Math.min(n, total)}`,
  lastN: (n: number, total: number) => `${Math.max(1, total - n + 1)}-${total}`,
  everyNth: (n: number) => `${n}n`,
  range: (from: number, to: number, total: number) => {
    const [a, b] = from <= to ? [from, to] : [to, from];
    return `${Math.max(1, a)}-${Math.min(total, b)}`;
  },
};

/** The "Range" builder's fields read: its expression (ends swapped when given reversed), or why there is none. */
export function rangeFromFields(from: string, to: string, total: number): { expression: string } | { error: 'positiveValues' } {
  const a = Number(from);
  const b = Number(to);
  if (from.trim() === '' || to.trim() === '' || !Number.isInteger(a) || !Number.isInteger(b) || a < 1 || b < 1) return { error: 'positiveValues' };
  return { expression: selectionExpressions.range(a, b, total) };
}

/**
 * A toggle whose value follows `suggested` (as it changes, e.g. while files arrive after the view opened) until the
 * user sets it; from then on the user's choice holds.
 */
export function useSuggestedToggle(suggested: boolean): [boolean, () => void] {
  const [chosen, setChosen] = useState<boolean | null>(null);
  const value = chosen ?? suggested;
  return [value, () => setChosen((c) => !(c ?? suggested))];
}

const OPERATORS = ['and', 'or', 'not', '&', '|', '!', ','];

/** Appends a keyword button's word: directly after an operator, else joined by "or"; even and odd get a blank. */
export function appendKeyword(expression: string, word: 'and' | 'or' | 'not' | 'even' | 'odd'): string {
  const trimmed = expression.trim();
  const suffix = word === 'even' || word === 'odd' ? ' ' : '';
  if (trimmed === '') return word + suffix;
  const last = trimmed.split(/\s+/).pop() ?? '';
  const endsInOperator = OPERATORS.some((op) => last === op || last.endsWith(op));
  return `${trimmed} ${endsInOperator ? '' : 'or '}${word}${suffix}`;
}

/** The page selection after a click: a toggle, or with Shift and an anchor in the same track a range added. */
export function clickSelection(
  selected: ReadonlySet<string>,
  anchor: { trackId: string; pageId: string } | null,
  track: PageTrack,
  pageId: string,
  shift: boolean,
): { selected: Set<string>; anchor: { trackId: string; pageId: string } } {
  const next = new Set(selected);
  if (shift && anchor && anchor.trackId === track.fileId) {
    const a = track.pages.findIndex((p) => p.id === anchor.pageId);
    const b = track.pages.findIndex((p) => p.id === pageId);
    if (a >= 0 && b >= 0) {
      for (const p of track.pages.slice(Math.min(a, b), Math.max(a, b) + 1)) next.add(p.id);
      return { selected: next, anchor };
    }
  }
  if (next.has(pageId)) next.delete(pageId);
  else next.add(pageId);
  return { selected: next, anchor: { trackId: track.fileId, pageId } };
}
