import { useCallback, useEffect, useImperativeHandle, useRef, useState, type Ref } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { TRIM_PADDING_PX, trimToInk } from '../images/signatureImages';

interface Point {
  x: number;
  y: number;
  t: number;
}

export interface DrawPadHandle {
  /** The drawing trimmed to its ink as PNG; null while empty. */
  result(): string | null;
}

const MIN_DISTANCE = 2;
const THROTTLE_MS = 8;

/** Stroke width from the pen's range: faster strokes draw thinner. */
function widthFor(a: Point, b: Point, pen: { min: number; max: number }) {
  const velocity = Math.hypot(b.x - a.x, b.y - a.y) / Math.max(1, b.t - a.t);
  const k = Math.min(1, velocity / 3);
  return pen.max - (pen.max - pen.min) * k;
}

/** A drawing pad with smoothed strokes; ink and pen changes redraw every stroke. */
export function DrawPad({ ink, pen, onChange, handle }: { ink: string; pen: { min: number; max: number }; onChange: (strokes: number) => void; handle: Ref<DrawPadHandle> }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const [strokes, setStrokes] = useState<Point[][]>([]);
  const current = useRef<Point[] | null>(null);
  const size = useRef({ width: 0, height: 0 });

  const redraw = useCallback(
    (list: Point[][]) => {
      const c = canvas.current;
      const ctx = c?.getContext('2d');
      if (!c || !ctx) return;
      const ratio = c.width / Math.max(1, size.current.width);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, size.current.width, size.current.height);
      ctx.strokeStyle = ink;
      ctx.fillStyle = ink;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      for (const stroke of list) {
        if (stroke.length === 1) {
          ctx.beginPath();
          ctx.arc(stroke[0].x, stroke[0].y, pen.max / 2, 0, Math.PI * 2);
          ctx.fill();
          continue;
        }
        for (let i = 1; i < stroke.length; i += 1) {
          const a = stroke[i - 1];
          const b = stroke[i];
          ctx.lineWidth = widthFor(a, b, pen);
          ctx.beginPath();
          ctx.moveTo(a.x, a.y);
          ctx.lineTo(b.x, b.y);
          ctx.stroke();
        }
      }
    },
    [ink, pen],
  );

  // Backing size follows the displayed size; strokes scale with it.
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const fit = () => {
      const rect = c.getBoundingClientRect();
      if (rect.width === 0 || rect.height === 0) return;
      const old = size.current;
      const ratio = Math.max(2, window.devicePixelRatio || 1);
      c.width = Math.round(rect.width * ratio);
      c.height = Math.round(rect.height * ratio);
      size.current = { width: rect.width, height: rect.height };
      setStrokes((list) => {
        const scaled =
          old.width > 0 && old.height > 0
            ? list.map((s) => s.map((p) => ({ ...p, x: (p.x * rect.width) / old.width, y: (p.y * rect.height) / old.height })))
            : list;
        redraw(scaled);
        return scaled;
      });
    };
    fit();
    const observer = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(fit) : null;
    observer?.observe(c);
    return () => observer?.disconnect();
  }, [redraw]);

  useEffect(() => {
    redraw(strokes);
    onChange(strokes.length);
  }, [strokes, redraw, onChange]);

  useImperativeHandle(handle, () => ({
    result() {
      const c = canvas.current;
      if (!c || strokes.length === 0) return null;
      return trimToInk(c, { padding: TRIM_PADDING_PX }).toDataURL('image/png');
    },
  }));

  const pointOf = (event: React.PointerEvent<HTMLCanvasElement>): Point => {
    const rect = event.currentTarget.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top, t: event.timeStamp };
  };

  return (
    <div className="signing-pad">
      <canvas
        ref={canvas}
        className="signing-pad__canvas"
        data-testid="signature-pad"
        aria-label={t('sign.wallet.draw.padLabel', 'Signature pad')}
        onPointerDown={(event) => {
          event.currentTarget.setPointerCapture?.(event.pointerId);
          current.current = [pointOf(event)];
          setStrokes((list) => [...list, current.current!]);
        }}
        onPointerMove={(event) => {
          const stroke = current.current;
          if (!stroke) return;
          const p = pointOf(event);
          const last = stroke[stroke.length - 1];
          if (Math.hypot(p.x - last.x, p.y - last.y) < MIN_DISTANCE || p.t - last.t < THROTTLE_MS) return;
          stroke.push(p);
          setStrokes((list) => [...list.slice(0, -1), [...stroke]]);
        }}
        onPointerUp={() => {
          current.current = null;
        }}
      />
      {strokes.length === 0 && <span className="signing-pad__hint">{t('sign.wallet.draw.empty', 'Sign above the line')}</span>}
      <div className="signing-row">
        <Button size="sm" variant="tertiary" disabled={strokes.length === 0} onClick={() => setStrokes((list) => list.slice(0, -1))}>
          {t('sign.undo', 'Undo')}
        </Button>
        <Button size="sm" variant="tertiary" disabled={strokes.length === 0} onClick={() => setStrokes([])}>
          {t('sign.wallet.draw.clear', 'Clear')}
        </Button>
        <span className="signing-muted">{t('sign.wallet.draw.tip', 'Use a mouse, trackpad, pen or finger')}</span>
      </div>
    </div>
  );
}
