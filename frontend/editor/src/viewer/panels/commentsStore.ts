// The comments of the shown document as the engine holds them, handed from the engine side of the viewer to the
// comments panel beside it.
import type { AnnotationInfo } from './panelsModel';

export interface CommentRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface EngineComments {
  documentId: string;
  annotations: AnnotationInfo[];
  /** Page sizes (unrotated, page units) by page index. */
  pageSizes: Array<{ width: number; height: number }>;
  rectOf(id: string): CommentRect | null;
  setContents(pageIndex: number, id: string, contents: string, author: string): void;
  /** Removes the comment of an annotation and keeps the annotation. */
  removeComment(pageIndex: number, id: string): void;
  remove(pageIndex: number, id: string): void;
  reply(parent: AnnotationInfo, contents: string, author: string): void;
  /** Places a new, empty comment note with its top-left corner at a page point (page units); answers its id. */
  addComment(pageIndex: number, point: { x: number; y: number }, author: string): string;
}

let current: EngineComments | null = null;
const listeners = new Set<() => void>();

export const commentsStore = {
  get: (): EngineComments | null => current,
  set(next: EngineComments | null) {
    current = next;
    for (const listener of [...listeners]) listener();
  },
  subscribe(listener: () => void) {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
};
