import './overlays.css';
import { ViewerHandles } from './ViewerHandles';
import { StampGhost } from './StampGhost';
import { SigningOverlayBridge } from './SigningOverlayBridge';
import { useFollowsSigningOverlay } from './ViewerTools';

/** The overlays of a loaded document that are not bound to a page. */
export function DocumentOverlays({ documentId }: { documentId: string }) {
  return (
    <>
      <ViewerHandles documentId={documentId} />
      <StampGhost />
      {useFollowsSigningOverlay() && <SigningOverlayBridge documentId={documentId} />}
    </>
  );
}
