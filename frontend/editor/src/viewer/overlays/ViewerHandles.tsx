import { useEffect } from 'react';
import { useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import { useHistoryCapability } from '@embedpdf/plugin-history/react';
import { useRedactionCapability } from '@embedpdf/plugin-redaction/react';
import { useViewer } from '../context';
import {
  createAnnotationApi,
  createHistoryApi,
  createRedactionTracker,
  createSignatureApi,
  type AnnotationScopeLike,
  type HistoryScopeLike,
  type RedactionScopeLike,
} from './handles';
import { registerAnnotationTools, type ToolRegistryLike } from './registerTools';

/**
 * Registers the viewer's annotation tools with the engine and fills the viewer's handles (annotation, history,
 * signature, redaction) for the loaded document; empties them when the document goes.
 */
export function ViewerHandles({ documentId }: { documentId: string }) {
  const { provides: annotation } = useAnnotationCapability();
  const { provides: history } = useHistoryCapability();
  const { provides: redaction } = useRedactionCapability();
  const { annotationApiRef, historyApiRef, signatureApiRef, redactionTrackerRef } = useViewer();

  useEffect(() => {
    if (annotation) registerAnnotationTools(annotation as unknown as ToolRegistryLike);
  }, [annotation]);

  useEffect(() => {
    let live = true;
    // Tool defaults are the engine's, not the document's: the scope gets them from the capability.
    const annotations = () =>
      live && annotation
        ? ({ ...annotation.forDocument(documentId), setToolDefaults: annotation.setToolDefaults } as unknown as AnnotationScopeLike)
        : null;
    const historyScope = () => (live && history ? (history.forDocument(documentId) as unknown as HistoryScopeLike) : null);
    const redactionScope = () => (live && redaction ? (redaction.forDocument(documentId) as unknown as RedactionScopeLike) : null);
    annotationApiRef.current = annotation ? createAnnotationApi(annotations) : null;
    signatureApiRef.current = annotation ? createSignatureApi(annotations) : null;
    historyApiRef.current = history ? createHistoryApi(historyScope) : null;
    redactionTrackerRef.current = redaction ? createRedactionTracker(redactionScope) : null;
    return () => {
      live = false;
      annotationApiRef.current = null;
      signatureApiRef.current = null;
      historyApiRef.current = null;
      redactionTrackerRef.current = null;
    };
  }, [annotation, history, redaction, documentId, annotationApiRef, historyApiRef, signatureApiRef, redactionTrackerRef]);
  return null;
}
