import { useEffect, useState } from 'react';
import { useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import { useHistoryCapability } from '@embedpdf/plugin-history/react';
import { useRedactionCapability } from '@embedpdf/plugin-redaction/react';
import { useViewer } from '../context';
import {
  createAnnotationApi,
  createHistoryApi,
  createRedactionTracker,
  createSignatureApi,
  trackPlacedSignatures,
  type AnnotationScopeLike,
  type HistoryScopeLike,
  type RedactionScopeLike,
} from './handles';
import { registerAnnotationTools, type ToolRegistryLike } from './registerTools';
import { Live } from './live';
import { SignaturePreviewStore } from './signaturePreviews';
import { useSignaturePreviewStore } from './ViewerTools';
import type { PlacedSignature } from '../context/handles';

/**
 * Registers the viewer's annotation tools with the engine and fills the viewer's handles (annotation, history,
 * signature, redaction) for the loaded document; empties them when the document goes.
 */
export function ViewerHandles({ documentId }: { documentId: string }) {
  const { provides: annotation } = useAnnotationCapability();
  const { provides: history } = useHistoryCapability();
  const { provides: redaction } = useRedactionCapability();
  const { annotationApiRef, historyApiRef, signatureApiRef, redactionTrackerRef } = useViewer();
  // A viewer shown on its own keeps its previews itself.
  const [ownPreviews] = useState(() => new SignaturePreviewStore());
  const previews = useSignaturePreviewStore() ?? ownPreviews;
  const [placed] = useState(() => new Live<PlacedSignature[]>([]));

  useEffect(() => {
    if (!annotation) return;
    const tracker = trackPlacedSignatures(annotation.forDocument(documentId) as unknown as AnnotationScopeLike, (list) => placed.set(list));
    return () => {
      tracker.off();
      placed.set([]);
    };
  }, [annotation, documentId, placed]);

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
    const placedSignatures = { get: placed.get, subscribe: (listener: (list: PlacedSignature[]) => void) => placed.subscribe(() => listener(placed.get())) };
    signatureApiRef.current = annotation ? createSignatureApi(annotations, previews, placedSignatures) : null;
    historyApiRef.current = history ? createHistoryApi(historyScope) : null;
    redactionTrackerRef.current = redaction ? createRedactionTracker(redactionScope) : null;
    return () => {
      live = false;
      annotationApiRef.current = null;
      signatureApiRef.current = null;
      historyApiRef.current = null;
      redactionTrackerRef.current = null;
    };
  }, [annotation, history, redaction, documentId, annotationApiRef, historyApiRef, signatureApiRef, redactionTrackerRef, previews, placed]);
  return null;
}
