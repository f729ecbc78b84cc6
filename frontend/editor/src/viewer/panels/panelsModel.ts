// Pure decisions of the viewer's side panels: stacking, thumbnail order, bookmark trees and targets, list fetching
// with retries, layer trees.

export const PANEL_WIDTH_REM = 15;

export type SidePanelId = 'thumbnails' | 'bookmarks' | 'attachments' | 'layers' | 'comments';

/** Panels from the right edge inwards: each opens to the left of those before it that are open. */
export const PANEL_STACK_ORDER: readonly SidePanelId[] = ['thumbnails', 'bookmarks', 'attachments', 'layers', 'comments'];

/** Right offset (rem) of each open panel: 15 rem for every open panel to its right. */
export function panelRightOffsets(open: Partial<Record<SidePanelId, boolean>>): Partial<Record<SidePanelId, number>> {
  const offsets: Partial<Record<SidePanelId, number>> = {};
  let right = 0;
  for (const id of PANEL_STACK_ORDER) {
    if (!open[id]) continue;
    offsets[id] = right;
    right += PANEL_WIDTH_REM;
  }
  return offsets;
}

/** Thumbnail render order (page indexes): the current page, then those within 3 of it, then the rest. */
export function thumbnailRenderOrder(pageCount: number, currentPageIndex: number, nearby = 3): number[] {
  if (pageCount <= 0) return [];
  const current = Math.min(Math.max(0, currentPageIndex), pageCount - 1);
  const order = [current];
  for (let i = Math.max(0, current - nearby); i <= Math.min(pageCount - 1, current + nearby); i += 1) if (i !== current) order.push(i);
  const seen = new Set(order);
  for (let i = 0; i < pageCount; i += 1) if (!seen.has(i)) order.push(i);
  return order;
}

// ---- bookmarks ----

export interface OutlineItem {
  title?: string;
  target?:
    | { type: 'destination'; destination: { pageIndex: number } }
    | {
        type: 'action';
        action: { type: number; destination?: { pageIndex: number }; uri?: string; path?: string };
      };
  children?: OutlineItem[];
}

/** Action kinds of the engine (Goto 1, RemoteGoto 2, URI 3, Launch 4). */
const ACTION_GOTO = 1;
const ACTION_REMOTE_GOTO = 2;
const ACTION_URI = 3;
const ACTION_LAUNCH = 4;

/** The page (from 1) a bookmark leads to, or null. */
export function bookmarkPage(item: OutlineItem): number | null {
  const target = item.target;
  if (!target) return null;
  if (target.type === 'destination') return target.destination ? target.destination.pageIndex + 1 : null;
  const action = target.action;
  if ((action.type === ACTION_GOTO || action.type === ACTION_REMOTE_GOTO) && action.destination)
    return action.destination.pageIndex + 1;
  return null;
}

/** The address a URI or launch bookmark names, or null. */
export function bookmarkLink(item: OutlineItem): string | null {
  const action = item.target?.type === 'action' ? item.target.action : null;
  if (!action) return null;
  if (action.type === ACTION_URI) return action.uri ?? null;
  if (action.type === ACTION_LAUNCH) return action.path ?? null;
  return null;
}

export interface BookmarkNode {
  id: string;
  title: string;
  page: number | null;
  link: string | null;
  children: BookmarkNode[];
}

/** The outline as a tree with ids "root-<i>" and "<parent>-<i>". */
export function bookmarkTree(items: readonly OutlineItem[], parent = 'root'): BookmarkNode[] {
  return items.map((item, i) => {
    const id = `${parent}-${i}`;
    return {
      id,
      title: item.title ?? '',
      page: bookmarkPage(item),
      link: bookmarkLink(item),
      children: bookmarkTree(item.children ?? [], id),
    };
  });
}

/** Nodes whose title holds `query` (any case) or that have such descendants. */
export function filterBookmarks(nodes: readonly BookmarkNode[], query: string): BookmarkNode[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...nodes];
  const out: BookmarkNode[] = [];
  for (const node of nodes) {
    const children = filterBookmarks(node.children, q);
    if (node.title.toLowerCase().includes(q) || children.length > 0) out.push({ ...node, children });
  }
  return out;
}

/** Ids of every node that has children. */
export function parentIds(nodes: readonly BookmarkNode[]): string[] {
  return nodes.flatMap((n) => (n.children.length ? [n.id, ...parentIds(n.children)] : []));
}

export interface OutlineEntry {
  title: string;
  pageNumber: number;
  children: OutlineEntry[];
}

/** The outline as the bookmark editor takes it, with `added` at the end. */
export function outlineWithAdded(nodes: readonly BookmarkNode[], added: OutlineEntry): OutlineEntry[] {
  const flat = (list: readonly BookmarkNode[]): OutlineEntry[] =>
    list.map((n) => ({ title: n.title, pageNumber: n.page ?? 1, children: flat(n.children) }));
  return [...flat(nodes), added];
}

/** A failure that means the engine has not opened the document yet: worth another try. */
export function isNotOpenYet(message: string): boolean {
  const m = message.toLowerCase();
  return m.includes('document') && m.includes('not') && m.includes('open');
}

/**
 * Fetches a list through `attempt` up to `tries` times `delayMs` apart: an answer of null (not ready) or a "document
 * not open" failure is tried again; after the last try the list is empty. Other failures throw.
 */
export async function fetchWithRetries<T>(
  attempt: () => Promise<T[] | null | undefined>,
  { tries = 30, delayMs = 50, sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms)) } = {},
): Promise<T[]> {
  for (let i = 0; i < tries; i += 1) {
    try {
      const list = await attempt();
      if (list) return list;
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      if (!isNotOpenYet(message)) throw error instanceof Error ? error : new Error(message);
    }
    if (i < tries - 1) await sleep(delayMs);
  }
  return [];
}

// ---- layers ----

export interface LayerNode {
  id: string;
  name: string;
  visible: boolean;
  children?: LayerNode[];
}

export interface OptionalContentGroup {
  id: string;
  name: string;
  visible: boolean;
}

/** An optional-content order entry: a group id, or a named (or unnamed) list of entries. */
export type OrderEntry = string | { name: string | null; order: OrderEntry[] };

/** The layer tree: by the configuration's order when it has one (each group once), else a flat list. */
export function layerTree(groups: readonly OptionalContentGroup[], order: readonly OrderEntry[] | null | undefined): LayerNode[] {
  const byId = new Map(groups.map((g) => [g.id, g]));
  if (!order || order.length === 0) return groups.map((g) => ({ ...g }));
  const used = new Set<string>();
  const walk = (entries: readonly OrderEntry[]): LayerNode[] => {
    const out: LayerNode[] = [];
    for (const entry of entries) {
      if (typeof entry === 'string') {
        const group = byId.get(entry);
        if (group && !used.has(entry)) {
          used.add(entry);
          out.push({ ...group });
        }
        continue;
      }
      const children = walk(entry.order);
      if (entry.name) {
        if (children.length) out.push({ id: `group-${entry.name}`, name: entry.name, visible: children.every((c) => c.visible), children });
      } else out.push(...children);
    }
    return out;
  };
  return walk(order);
}

/** The tree with the visibility map applied; group nodes are visible when all their children are. */
export function applyVisibility(nodes: readonly LayerNode[], visibility: Readonly<Record<string, boolean>>): LayerNode[] {
  return nodes.map((node) => {
    if (node.children) {
      const children = applyVisibility(node.children, visibility);
      return { ...node, children, visible: children.every((c) => c.visible) };
    }
    return { ...node, visible: visibility[node.id] ?? node.visible };
  });
}

/** Every group (leaf) id under the nodes. */
export function leafIds(nodes: readonly LayerNode[]): string[] {
  return nodes.flatMap((n) => (n.children ? leafIds(n.children) : [n.id]));
}

/** Visibility by layer name: a name is visible unless one of its groups is hidden. */
export function visibilityByName(groups: readonly OptionalContentGroup[], visibility: Readonly<Record<string, boolean>>): Map<string, boolean> {
  const byName = new Map<string, boolean>();
  for (const g of groups) {
    const visible = visibility[g.id] ?? g.visible;
    byName.set(g.name, (byName.get(g.name) ?? true) && visible);
  }
  return byName;
}

// ---- comments ----

export interface AnnotationInfo {
  id: string;
  pageIndex: number;
  /** The engine's subtype name in capitals ("TEXT", "FREETEXT", "CARET", "HIGHLIGHT", ...). */
  subtype: string;
  contents: string;
  author: string;
  inReplyTo: string | null;
  /** The tool that made it (custom `toolId` or `annotationToolId`), when known. */
  toolId: string | null;
  /** The custom data says it carries a comment. */
  isComment: boolean;
  modified: Date | null;
}

export interface CommentThread {
  comment: AnnotationInfo;
  replies: AnnotationInfo[];
}

const COMMENT_TOOLS = new Set(['textComment', 'insertText', 'replaceText']);
const NOTE_SUBTYPES = new Set(['TEXT', 'FREETEXT', 'CARET']);
const NEVER_COMMENTS = new Set(['LINK', 'WIDGET', 'POPUP']);

/** Whether an annotation that is not a reply counts as a comment. */
export function countsAsComment(a: AnnotationInfo): boolean {
  if (a.inReplyTo || NEVER_COMMENTS.has(a.subtype)) return false;
  if ((a.toolId && COMMENT_TOOLS.has(a.toolId)) || a.isComment) return true;
  if (!a.toolId && NOTE_SUBTYPES.has(a.subtype)) return true;
  return a.contents.trim() !== '';
}

/** Comment threads by page (in page order), each with the replies that name it. */
export function commentThreads(annotations: readonly AnnotationInfo[]): Map<number, CommentThread[]> {
  const replies = new Map<string, AnnotationInfo[]>();
  for (const a of annotations) if (a.inReplyTo) replies.set(a.inReplyTo, [...(replies.get(a.inReplyTo) ?? []), a]);
  const pages = new Map<number, CommentThread[]>();
  for (const a of annotations) {
    if (!countsAsComment(a)) continue;
    pages.set(a.pageIndex, [...(pages.get(a.pageIndex) ?? []), { comment: a, replies: replies.get(a.id) ?? [] }]);
  }
  return new Map([...pages.entries()].sort((x, y) => x[0] - y[0]));
}

/** How a comment's kind is shown: its icon and the label key (with English default) of the tool that makes it. */
export interface CommentType {
  icon: string;
  label: (t: Translate) => string;
}

type Translate = (key: string, fallback: string) => string;

const type = (icon: string, label: (t: Translate) => string): CommentType => ({ icon, label });

const TYPE_BY_TOOL: Record<string, CommentType> = {
  textComment: type('message', (t) => t('annotation.comment', 'Comment')),
  insertText: type('text-size', (t) => t('annotation.insertText', 'Insert Text')),
  replaceText: type('replace-text', (t) => t('annotation.replaceText', 'Replace Text')),
  inkHighlighter: type('brush', (t) => t('annotation.freehandHighlighter', 'Freehand Highlighter')),
};

const TYPE_BY_SUBTYPE: Record<string, CommentType> = {
  HIGHLIGHT: type('highlight', (t) => t('annotation.highlight', 'Highlight')),
  UNDERLINE: type('underline', (t) => t('annotation.underline', 'Underline')),
  STRIKEOUT: type('strikethrough', (t) => t('annotation.strikeout', 'Strikeout')),
  SQUIGGLY: type('line-dashed', (t) => t('annotation.squiggly', 'Squiggly')),
  INK: type('pencil', (t) => t('annotation.pen', 'Pen')),
  SQUARE: type('square', (t) => t('annotation.square', 'Square')),
  CIRCLE: type('circle', (t) => t('annotation.circle', 'Circle')),
  LINE: type('line', (t) => t('annotation.line', 'Line')),
  POLYGON: type('polygon', (t) => t('annotation.polygon', 'Polygon')),
  POLYLINE: type('polyline', (t) => t('annotation.polygon', 'Polygon')),
  FREETEXT: type('typography', (t) => t('annotation.text', 'Text box')),
  TEXT: type('note', (t) => t('annotation.note', 'Note')),
  CARET: type('text-size', (t) => t('annotation.insertText', 'Insert Text')),
  STAMP: type('photo', (t) => t('annotation.stamp', 'Add Image')),
};

/** The icon and label a comment shows: by the tool that made it when known, else by its annotation type. */
export function commentTypeOf(a: Pick<AnnotationInfo, 'toolId' | 'subtype'>): CommentType {
  return (a.toolId && TYPE_BY_TOOL[a.toolId]) || TYPE_BY_SUBTYPE[a.subtype] || TYPE_BY_TOOL.textComment;
}

/** The page point (page units, top-left origin) under a click at (x, y) pixels inside a page drawn `drawnWidth` wide. */
export function pagePointOf(x: number, y: number, drawnWidth: number, pageWidth: number): { x: number; y: number } {
  const scale = drawnWidth / pageWidth;
  return { x: x / scale, y: y / scale };
}

const PLACEHOLDER_AUTHORS = new Set(['', 'Guest', 'Digital Signature']);

/** The author to show: placeholder authors stand for the current user. */
export function shownAuthor(author: string, currentUser: string | null): string {
  return PLACEHOLDER_AUTHORS.has(author.trim()) ? currentUser || 'Guest' : author;
}

/** Whether the current user may edit a comment: only its author (placeholders count as the current user). */
export function canEditComment(author: string, currentUser: string | null): boolean {
  return shownAuthor(author, currentUser) === (currentUser || 'Guest');
}

/** Texts of a thread that a search looks at. */
export function threadMatches(thread: CommentThread, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [thread.comment, ...thread.replies].some((a) => a.contents.toLowerCase().includes(q) || a.author.toLowerCase().includes(q));
}

/** The id of a new reply: "reply-<ms>-<7 base-36 characters>". */
export function replyId(now = Date.now(), random = Math.random): string {
  let tail = '';
  while (tail.length < 7) tail += Math.floor(random() * 36).toString(36);
  return `reply-${now}-${tail}`;
}
