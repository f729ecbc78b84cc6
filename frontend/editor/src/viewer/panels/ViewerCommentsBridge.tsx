import { useEffect, useMemo } from 'react';
import { useDocumentState } from '@embedpdf/core/react';
import { useAnnotation } from '@embedpdf/plugin-annotation/react';
import { PdfAnnotationReplyType, PdfAnnotationSubtype, type PdfAnnotationObject } from '@embedpdf/models';
import { useEditSession } from '../host/editSession';
import { commentsStore, type EngineComments } from './commentsStore';
import { replyId, type AnnotationInfo } from './panelsModel';

/** Side of the note icon a placed comment gets (page units). */
const COMMENT_NOTE_SIZE = 24;

type Custom = { toolId?: string; annotationToolId?: string; isComment?: boolean | string } | undefined;

function info(object: PdfAnnotationObject): AnnotationInfo {
  const custom = (object as { custom?: Custom }).custom;
  const modified = (object as { modified?: Date }).modified;
  return {
    id: object.id,
    pageIndex: object.pageIndex,
    subtype: PdfAnnotationSubtype[object.type] ?? String(object.type),
    contents: (object as { contents?: string }).contents ?? '',
    author: (object as { author?: string }).author ?? '',
    inReplyTo: (object as { inReplyToId?: string }).inReplyToId ?? null,
    toolId: custom?.toolId ?? custom?.annotationToolId ?? null,
    isComment: custom?.isComment === true || custom?.isComment === 'true',
    modified: modified instanceof Date ? modified : null,
  };
}

/** Engine side of the comments panel: publishes the shown document's annotations and the edits the panel makes. */
export function ViewerCommentsBridge({ documentId }: { documentId: string }) {
  const { state, provides } = useAnnotation(documentId);
  const pages = useDocumentState(documentId)?.document?.pages;
  const edit = useEditSession();
  const value = useMemo<EngineComments | null>(() => {
    if (!provides) return null;
    const tracked = Object.values(state.byUid ?? {});
    const objects = new Map(tracked.map((t) => [t.object.id, t.object]));
    // Every change the panel makes is an unsaved change of the document.
    const changed = () => edit?.session.countHistoryChange();
    return {
      documentId,
      annotations: tracked.map((t) => info(t.object)),
      pageSizes: (pages ?? []).map((p) => ({ width: p.size.width, height: p.size.height })),
      rectOf: (id) => {
        const rect = objects.get(id)?.rect;
        return rect ? { x: rect.origin.x, y: rect.origin.y, width: rect.size.width, height: rect.size.height } : null;
      },
      setContents: (pageIndex, id, contents, author) => {
        provides.updateAnnotation(pageIndex, id, { contents, author } as Partial<PdfAnnotationObject>);
        changed();
      },
      removeComment: (pageIndex, id) => {
        const custom = { ...((objects.get(id) as { custom?: Record<string, unknown> } | undefined)?.custom ?? {}) };
        delete custom.isComment;
        provides.updateAnnotation(pageIndex, id, { contents: '', custom } as Partial<PdfAnnotationObject>);
        changed();
      },
      remove: (pageIndex, id) => {
        provides.deleteAnnotation(pageIndex, id);
        changed();
      },
      reply: (parent, contents, author) => {
        const rect = objects.get(parent.id)?.rect;
        if (!rect) return;
        provides.createAnnotation(parent.pageIndex, {
          id: replyId(),
          type: PdfAnnotationSubtype.TEXT,
          pageIndex: parent.pageIndex,
          rect,
          contents,
          author,
          inReplyToId: parent.id,
          replyType: PdfAnnotationReplyType.Reply,
          created: new Date(),
          modified: new Date(),
        } as PdfAnnotationObject);
        changed();
      },
      addComment: (pageIndex, point, author) => {
        const id = replyId();
        const now = new Date();
        provides.createAnnotation(pageIndex, {
          id,
          type: PdfAnnotationSubtype.TEXT,
          pageIndex,
          rect: { origin: { x: point.x, y: point.y }, size: { width: COMMENT_NOTE_SIZE, height: COMMENT_NOTE_SIZE } },
          contents: '',
          author,
          custom: { toolId: 'textComment', isComment: true },
          created: now,
          modified: now,
        } as PdfAnnotationObject);
        changed();
        return id;
      },
    };
  }, [provides, state.byUid, pages, documentId, edit]);
  useEffect(() => {
    commentsStore.set(value);
  }, [value]);
  useEffect(() => () => commentsStore.set(null), []);
  return null;
}
