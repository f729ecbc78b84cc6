import { useEffect } from 'react';
import { refreshPages } from '@embedpdf/core';
import { useRegistry } from '@embedpdf/core/react';
import { useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import { useHistoryCapability } from '@embedpdf/plugin-history/react';
import { useRedactionCapability } from '@embedpdf/plugin-redaction/react';
import type { RedactionItem } from '@embedpdf/plugin-redaction';
import { useViewer } from '../context';
import { useEditSession } from './editSession';
import { annotationHasToolId, redactedAreas, renderFlags, taggingToolId, toolModes } from './viewerEditsModel';

// A history that never empties (a broken undo) must not hold the viewer forever.
const MAX_UNDO_STEPS = 10_000;

/** The engine's task as a promise whose failure carries the engine's own message. */
async function settle<T>(task: { toPromise(): Promise<T> }): Promise<T> {
  try {
    return await task.toPromise();
  } catch (error) {
    const reason = (error as { reason?: { message?: string } } | null)?.reason;
    throw new Error(reason?.message || (error instanceof Error ? error.message : String(error)));
  }
}

/**
 * The engine side of the viewer's edits for one shown document: counts its history changes and redactions into the
 * edit session, tags, selects and reports new annotations, tracks deletions, and keeps the redaction mode and the
 * render flags in step with the selected tool.
 */
export function ViewerEdits({ documentId }: { documentId: string }) {
  const edit = useEditSession();
  const session = edit?.session ?? null;
  const selectedToolId = edit?.selectedToolId ?? null;
  const { provides: history } = useHistoryCapability();
  const { provides: redaction } = useRedactionCapability();
  const { provides: annotation } = useAnnotationCapability();
  const { getSignatureAnnotationCallback } = useViewer();

  // Each shown document starts with no edits; its edits leave with it.
  useEffect(() => {
    session?.reset();
    return () => session?.reset();
  }, [session, documentId]);

  useEffect(() => {
    if (!session || !history) return;
    return history.forDocument(documentId).onHistoryChange(() => session.countHistoryChange());
  }, [session, history, documentId]);

  useEffect(() => {
    if (!session || !redaction) return;
    const scope = redaction.forDocument(documentId);
    // Every mark seen and not taken back by the user: once a commit has applied it, it is no longer pending.
    const marks = new Map<string, RedactionItem>();
    const see = (pending: Record<number, RedactionItem[]>) => {
      for (const items of Object.values(pending)) for (const item of items) marks.set(item.id, item);
    };
    see(scope.getState().pending);
    session.setPendingRedactions(scope.getState().pendingCount);
    const offState = scope.onStateChange((state) => {
      see(state.pending);
      session.setPendingRedactions(state.pendingCount);
    });
    const offEvents = scope.onRedactionEvent((event) => {
      if (event.type === 'add') for (const item of event.items) marks.set(item.id, item);
      if (event.type === 'remove') marks.delete(event.id);
      if (event.type === 'clear') marks.clear();
      if (event.type !== 'commit' || !event.success) return;
      const still = new Set(Object.values(scope.getState().pending).flatMap((items) => items.map((item) => item.id)));
      for (const [id, item] of [...marks]) {
        if (still.has(id)) continue;
        marks.delete(id);
        session.redactedAreas.push(...redactedAreas(item));
      }
      session.redactionsApplied();
    });
    return () => {
      offState();
      offEvents();
    };
  }, [session, redaction, documentId]);

  useEffect(() => {
    if (!annotation) return;
    const scope = annotation.forDocument(documentId);
    return scope.onAnnotationEvent((event) => {
      if (event.type === 'delete' && event.committed) {
        session?.deletedAnnotationIds.add(event.annotation.id);
        getSignatureAnnotationCallback()?.({
          type: 'deleted',
          documentId,
          pageIndex: event.pageIndex,
          annotationId: event.annotation.id,
          toolId: (event.annotation.custom?.toolId as string | undefined) ?? null,
        });
        return;
      }
      if (event.type !== 'create' || !event.committed || annotationHasToolId(event.annotation.custom)) return;
      const { id } = event.annotation;
      const toolId = taggingToolId(scope.getActiveTool()?.id);
      if (toolId) scope.updateAnnotation(event.pageIndex, id, { custom: { ...(event.annotation.custom ?? {}), toolId } });
      scope.selectAnnotation(event.pageIndex, id);
      getSignatureAnnotationCallback()?.({ type: 'created', documentId, pageIndex: event.pageIndex, annotationId: id, toolId });
    });
  }, [annotation, documentId, session, getSignatureAnnotationCallback]);

  // The engine handle the host applies and discards through.
  useEffect(() => {
    if (!session) return;
    session.attachEngine({
      async commitPendingRedactions() {
        if (!redaction) return;
        const scope = redaction.forDocument(documentId);
        if (scope.getState().pendingCount > 0) await settle(scope.commitAllPending());
      },
      async undoAll() {
        if (!history) return;
        const scope = history.forDocument(documentId);
        for (let steps = 0; scope.canUndo() && steps < MAX_UNDO_STEPS; steps++) scope.undo();
        if (annotation) await settle(annotation.forDocument(documentId).commit());
      },
    });
    return () => session.attachEngine(null);
  }, [session, history, redaction, annotation, documentId]);

  // Only the redaction tool keeps the redaction mode on.
  useEffect(() => {
    if (!redaction || toolModes(selectedToolId).keepRedactionMode) return;
    const scope = redaction.forDocument(documentId);
    if (scope.isRedactActive()) scope.endRedact();
  }, [redaction, selectedToolId, documentId]);

  return <RenderFlags documentId={documentId} />;
}

/** Keeps the render plugin's form and annotation flags in step with the viewer's modes, redrawing on a change. */
function RenderFlags({ documentId }: { documentId: string }) {
  const { registry } = useRegistry();
  const { isAnnotationMode, isFormFillMode } = useViewer();
  useEffect(() => {
    if (!registry) return;
    const flags = renderFlags({ formFilling: isFormFillMode, annotationMode: isAnnotationMode });
    const config = registry.getPluginConfig<{ withForms?: boolean; withAnnotations?: boolean }>('render');
    if (config.withForms === flags.withForms && config.withAnnotations === flags.withAnnotations) return;
    // The render plugin reads this very object on every render.
    Object.assign(config, flags);
    const pages = registry.getStore().getState().core.documents[documentId]?.document?.pages ?? [];
    registry.getStore().dispatch(refreshPages(documentId, pages.map((p) => p.index)));
  }, [registry, documentId, isAnnotationMode, isFormFillMode]);
  return null;
}
