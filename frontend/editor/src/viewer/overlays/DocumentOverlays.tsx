import './overlays.css';
import { useEditSession } from '../host/editSession';
import { AnnotationToolStrip } from './AnnotationToolStrip';
import { ViewerHandles } from './ViewerHandles';
import { StampGhost } from './StampGhost';

/** The overlays of a loaded document that are not bound to a page. */
export function DocumentOverlays({ documentId }: { documentId: string }) {
  const selectedToolId = useEditSession()?.selectedToolId ?? null;
  return (
    <>
      <ViewerHandles documentId={documentId} />
      {selectedToolId === 'annotate' && <AnnotationToolStrip documentId={documentId} />}
      <StampGhost />
    </>
  );
}
