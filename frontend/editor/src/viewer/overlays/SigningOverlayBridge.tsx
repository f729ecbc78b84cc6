// The signing workspace's marks on the viewer's signature previews: the marks it gives are shown (read-only for the
// owner's view of other participants), a click places the chosen mark while it is in place mode, and what the user
// placed, moved or removed is read back through the overlay's handle, in page points.
import { useEffect, useMemo, useRef } from 'react';
import { useDocumentState } from '@embedpdf/core/react';
import { useOptionalSigningOverlay } from '../../signing/shared/SigningOverlayProvider';
import { useSignaturePreviewStore } from './ViewerTools';
import { markToPreview, previewToMark, type PageSize, type PointMark } from './signingMarks';

const known = <T,>(value: T | null): value is T => value !== null;

export function SigningOverlayBridge({ documentId }: { documentId: string }) {
  const signing = useOptionalSigningOverlay();
  const store = useSignaturePreviewStore();
  const docState = useDocumentState(documentId);
  // Page sizes by value: a new state of the same pages must not reload (and so drop) the marks being placed.
  const sizesKey = (docState?.document?.pages ?? []).map((p) => `${p.size.width}x${p.size.height}`).join(',');
  const pages = useMemo<PageSize[]>(
    () => (sizesKey ? sizesKey.split(',') : []).map((s) => ({ width: Number(s.split('x')[0]), height: Number(s.split('x')[1]) })),
    [sizesKey],
  );
  const pagesRef = useRef(pages);
  pagesRef.current = pages;
  const overlay = signing?.overlay ?? null;
  const apiRef = signing?.apiRef;

  // Marks handed over replace what the previews hold.
  const editable = overlay?.signaturePreviews;
  const readOnly = overlay?.readOnlySignaturePreviews;
  useEffect(() => {
    if (!store) return;
    const given: PointMark[] = editable ?? readOnly ?? [];
    store.load(given.map((m) => markToPreview(m, pages)).filter(known), !editable && !!readOnly);
  }, [store, editable, readOnly, pages]);

  // Place mode with a chosen mark arms the page click.
  const mark = overlay?.currentMark ?? null;
  const placing = overlay?.mode === 'place' && !!mark;
  useEffect(() => {
    store?.setPlacement({ active: placing, signatureData: mark?.data ?? null, signatureType: mark?.type ?? 'image' });
  }, [store, placing, mark]);

  useEffect(() => {
    if (!store || !apiRef) return;
    apiRef.current = {
      getSignaturePreviews: () => store.getSignaturePreviews().map((p) => previewToMark(p, pagesRef.current)).filter(known),
      clearPreviews: store.clearPreviews,
      hasSelected: store.hasSelected,
      deleteSelected: store.deleteSelected,
      canUndo: store.canUndo,
      canRedo: store.canRedo,
      undo: store.undo,
      redo: store.redo,
    };
    return () => {
      apiRef.current = null;
      store.setPlacement({ active: false, signatureData: null });
      store.load([], false);
    };
  }, [store, apiRef]);
  return null;
}
