import { useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useLive } from './live';
import {
  MIN_PREVIEW_PX,
  PREVIEW_SIZE_PX,
  moveBy,
  placeAt,
  resizeFromCorner,
  type Corner,
  type SignaturePreview,
  type SignaturePreviewStore,
} from './signaturePreviews';

const CORNERS: Corner[] = ['nw', 'ne', 'sw', 'se'];
const DEFAULT_COLOUR = '#1565c0';

interface Drag {
  id: string;
  corner: Corner | null;
  startX: number;
  startY: number;
  box: Pick<SignaturePreview, 'x' | 'y' | 'width' | 'height'>;
}

/** The signature previews of one page, the placement ghost, and their moving and resizing. */
export function SignaturePreviewLayer({ store, pageIndex, width, height }: { store: SignaturePreviewStore; pageIndex: number; width: number; height: number }) {
  const { t } = useTranslation();
  const state = useLive(store.state);
  const [ghost, setGhost] = useState<{ x: number; y: number } | null>(null);
  const drag = useRef<Drag | null>(null);
  const previews = state.previews.filter((p) => p.pageIndex === pageIndex);
  const placing = state.placement.active && !!state.placement.signatureData && !state.readOnly;
  if (previews.length === 0 && !placing) return null;
  const min = { width: MIN_PREVIEW_PX.width / width, height: MIN_PREVIEW_PX.height / height };
  const ghostSize = { width: PREVIEW_SIZE_PX.width / width, height: PREVIEW_SIZE_PX.height / height };

  const fraction = (event: ReactMouseEvent<HTMLElement>) => ({ x: event.nativeEvent.offsetX / width, y: event.nativeEvent.offsetY / height });
  const startDrag = (event: ReactPointerEvent<HTMLElement>, preview: SignaturePreview, corner: Corner | null) => {
    if (state.readOnly || event.button !== 0) return;
    event.stopPropagation();
    event.preventDefault();
    (event.currentTarget as HTMLElement).setPointerCapture?.(event.pointerId);
    store.select(preview.id);
    drag.current = { id: preview.id, corner, startX: event.clientX, startY: event.clientY, box: { x: preview.x, y: preview.y, width: preview.width, height: preview.height } };
  };
  const onMove = (event: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = (event.clientX - d.startX) / width;
    const dy = (event.clientY - d.startY) / height;
    store.update(d.id, d.corner ? resizeFromCorner(d.box, d.corner, dx, dy, min) : moveBy(d.box, dx, dy), true);
  };
  const endDrag = (cancelled: boolean) => {
    if (!drag.current) return;
    drag.current = null;
    if (cancelled) store.cancelTransient();
    else store.finishTransient();
    window.getSelection()?.removeAllRanges();
  };

  return (
    <div
      className="viewer-signature-layer"
      data-testid="signature-preview-layer"
      style={{ position: 'absolute', inset: 0, zIndex: 25, pointerEvents: placing ? 'auto' : 'none', cursor: placing ? 'copy' : undefined }}
      onPointerMove={(event) => {
        if (placing && event.target === event.currentTarget) setGhost(fraction(event));
        onMove(event);
      }}
      onPointerLeave={() => setGhost(null)}
      onPointerUp={() => endDrag(false)}
      onPointerCancel={() => endDrag(true)}
      onPointerDown={(event) => placing && event.stopPropagation()}
      onClick={(event) => {
        if (!placing || event.target !== event.currentTarget) return;
        const at = fraction(event);
        store.add({ pageIndex, ...placeAt(at.x, at.y, ghostSize.width, ghostSize.height), signatureData: state.placement.signatureData!, signatureType: state.placement.signatureType });
      }}
    >
      {placing && ghost && (
        <img
          alt=""
          src={state.placement.signatureData!}
          style={{
            position: 'absolute',
            ...(() => {
              const box = placeAt(ghost.x, ghost.y, ghostSize.width, ghostSize.height);
              return { left: box.x * width, top: box.y * height, width: box.width * width, height: box.height * height };
            })(),
            opacity: 0.6,
            objectFit: 'contain',
            pointerEvents: 'none',
          }}
        />
      )}
      {previews.map((preview) => {
        const colour = preview.color ?? DEFAULT_COLOUR;
        return (
          <div
            key={preview.id}
            className="viewer-signature-preview"
            data-testid="signature-preview"
            data-selected={state.selectedId === preview.id || undefined}
            data-readonly={state.readOnly || undefined}
            title={preview.participantName}
            style={{
              position: 'absolute',
              left: preview.x * width,
              top: preview.y * height,
              width: preview.width * width,
              height: preview.height * height,
              border: state.readOnly ? `1px dashed ${colour}` : `2px solid ${colour}`,
              pointerEvents: 'auto',
              cursor: state.readOnly ? 'default' : 'move',
              boxSizing: 'border-box',
            }}
            onPointerDown={(event) => startDrag(event, preview, null)}
          >
            <img alt="" src={preview.signatureData} draggable={false} style={{ width: '100%', height: '100%', objectFit: 'contain', pointerEvents: 'none' }} />
            {!state.readOnly && (
              <>
                <button
                  type="button"
                  className="viewer-signature-preview__delete"
                  aria-label={t('viewer.signature.delete', 'Delete signature')}
                  title={t('viewer.signature.delete', 'Delete signature')}
                  onPointerDown={(event) => event.stopPropagation()}
                  onClick={() => store.remove(preview.id)}
                >
                  ×
                </button>
                {CORNERS.map((corner) => (
                  <span
                    key={corner}
                    className={`viewer-signature-preview__handle viewer-signature-preview__handle--${corner}`}
                    style={{ background: colour }}
                    onPointerDown={(event) => startDrag(event, preview, corner)}
                  />
                ))}
              </>
            )}
          </div>
        );
      })}
    </div>
  );
}
