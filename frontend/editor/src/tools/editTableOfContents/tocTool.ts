// Writing a PDF's bookmarks (outline) from an edited tree, on the processing server.
import { defineServerTool } from '../shared/serverTool';

export interface BookmarkNode {
  id: string;
  title: string;
  pageNumber: number;
  expanded: boolean;
  children: BookmarkNode[];
}

export interface WireBookmark {
  title: string;
  pageNumber: number;
  children: WireBookmark[];
}

export interface EditTocParameters {
  replaceExisting: boolean;
  bookmarks: BookmarkNode[];
}

let counter = 0;
const freshId = () => `bookmark-${Date.now().toString(36)}-${(counter += 1)}`;

export const newNode = (title: string, pageNumber = 1): BookmarkNode => ({ id: freshId(), title, pageNumber, expanded: true, children: [] });

/** The wire or file form to editor nodes: fresh ids, page numbers of at least 1. */
export function toEditorNodes(list: unknown): BookmarkNode[] {
  if (!Array.isArray(list)) return [];
  return list.map((raw) => {
    const n = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const page = typeof n.pageNumber === 'number' && n.pageNumber > 0 ? Math.floor(n.pageNumber) : 1;
    return { id: freshId(), title: typeof n.title === 'string' ? n.title : '', pageNumber: page, expanded: true, children: toEditorNodes(n.children) };
  });
}

export const toWireNodes = (nodes: BookmarkNode[]): WireBookmark[] =>
  nodes.map((n) => ({ title: n.title, pageNumber: n.pageNumber, children: toWireNodes(n.children) }));

/** Parses bookmark JSON (a list of nodes); null when it is not one. */
export function parseBookmarkJson(text: string): BookmarkNode[] | null {
  try {
    const value = JSON.parse(text);
    return Array.isArray(value) ? toEditorNodes(value) : null;
  } catch {
    return null;
  }
}

type Edit = (nodes: BookmarkNode[]) => BookmarkNode[];

/** Applies `change` to the node with `id` (wherever it sits); `change` answers the nodes that replace it. */
function replaceNode(nodes: BookmarkNode[], id: string, change: (node: BookmarkNode) => BookmarkNode[]): BookmarkNode[] {
  return nodes.flatMap((n) => (n.id === id ? change(n) : [{ ...n, children: replaceNode(n.children, id, change) }]));
}

export const tree = {
  addTop: (title: string): Edit => (nodes) => [...nodes, newNode(title)],
  addChild: (id: string, title: string): Edit => (nodes) =>
    replaceNode(nodes, id, (n) => [{ ...n, expanded: true, children: [...n.children, newNode(title, n.pageNumber)] }]),
  addSibling: (id: string, title: string): Edit => (nodes) => replaceNode(nodes, id, (n) => [n, newNode(title, n.pageNumber)]),
  remove: (id: string): Edit => (nodes) => replaceNode(nodes, id, () => []),
  update: (id: string, patch: Partial<Pick<BookmarkNode, 'title' | 'pageNumber' | 'expanded'>>): Edit => (nodes) =>
    replaceNode(nodes, id, (n) => [{ ...n, ...patch }]),
};

/** A typed page number: whole numbers of at least 1, anything else 1. */
export const pageFromText = (text: string): number => {
  const n = Math.floor(Number(text));
  return Number.isFinite(n) && n >= 1 ? n : 1;
};

export const editTocTool = defineServerTool<EditTocParameters>({
  id: 'editTableOfContents',
  endpoint: '/api/v1/general/edit-table-of-contents',
  endpointName: 'edit-table-of-contents',
  defaultParameters: { replaceExisting: true, bookmarks: [] },
  toApiParams: (p) => ({ replaceExisting: p.replaceExisting, bookmarkData: JSON.stringify(toWireNodes(p.bookmarks)) }),
  errorText: (t) => t('editTableOfContents.error.failed', 'Failed to update the table of contents'),
});
