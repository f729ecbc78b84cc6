import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { useViewer } from '../context';
import { useOptionalSignature } from '../../signing/state/SignatureProvider';
import { buildSignaturePreview, fitSignatureBox } from '../../signing/images/signatureImages';

/** Screen pixels kept between the ghost and the page's edges. */
const EDGE_MARGIN_PX = 4;

/** The ghost's top-left corner: centred on the pointer, kept inside the area with a margin. */
export function ghostPosition(pointer: { x: number; y: number }, size: { width: number; height: number }, area: DOMRect | { left: number; top: number; right: number; bottom: number }) {
  const clamp = (v: number, low: number, high: number) => (high < low ? low : Math.min(high, Math.max(low, v)));
  return {
    left: clamp(pointer.x - size.width / 2, area.left + EDGE_MARGIN_PX, area.right - EDGE_MARGIN_PX - size.width),
    top: clamp(pointer.y - size.height / 2, area.top + EDGE_MARGIN_PX, area.bottom - EDGE_MARGIN_PX - size.height),
  };
}

/**
 * While a stamp tool is armed, its image follows the pointer over the pages at 60 % opacity, at the size it will be
 * placed with; that size goes back to the signing state as the placement preview size.
 */
export function StampGhost() {
  const signing = useOptionalSignature();
  const viewer = useViewer();
  const [image, setImage] = useState<{ dataUrl: string; width: number; height: number } | null>(null);
  const [pointer, setPointer] = useState<{ x: number; y: number; area: DOMRect } | null>(null);
  const armed = !!signing?.isPlacementMode && !!signing.signatureConfig;
  const config = signing?.signatureConfig ?? null;
  const setPreviewSize = signing?.setPlacementPreviewSize;

  useEffect(() => {
    if (!armed) {
      setImage(null);
      return;
    }
    let live = true;
    buildSignaturePreview(config)
      .then((preview) => {
        if (live) setImage(preview);
      })
      .catch((error) => console.error('Failed to build signature preview:', error));
    return () => {
      live = false;
    };
  }, [armed, config]);

  const zoom = viewer.getZoomState().currentZoom || 1;
  const size = image ? (({ width, height }) => ({ width: width * zoom, height: height * zoom }))(fitSignatureBox(image.width, image.height)) : null;

  useEffect(() => {
    setPreviewSize?.(size);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [size?.width, size?.height, setPreviewSize]);
  useEffect(() => () => setPreviewSize?.(null), [setPreviewSize]);

  useEffect(() => {
    if (!image) {
      setPointer(null);
      return;
    }
    const onMove = (event: PointerEvent) => {
      const page = (event.target as Element | null)?.closest?.('.viewer-page');
      setPointer(page ? { x: event.clientX, y: event.clientY, area: page.getBoundingClientRect() } : null);
    };
    window.addEventListener('pointermove', onMove);
    return () => window.removeEventListener('pointermove', onMove);
  }, [image]);

  if (!image || !size || !pointer) return null;
  const at = ghostPosition(pointer, size, pointer.area);
  return createPortal(
    <img
      src={image.dataUrl}
      alt=""
      data-testid="stamp-ghost"
      style={{ position: 'fixed', left: at.left, top: at.top, width: size.width, height: size.height, opacity: 0.6, pointerEvents: 'none', zIndex: 40, objectFit: 'contain' }}
    />,
    document.body,
  );
}
