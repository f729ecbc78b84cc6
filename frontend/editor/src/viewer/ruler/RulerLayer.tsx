import { useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useRuler } from './RulerProvider';
import { labelBox, labelSize, measurementLines, scaleForMeasurement, visibleLabels, distance, type Measurement } from './measurement';

const LINE_COLOUR = '#d81b60';

/** The ruler over one page: its measurements, the line in progress and the labels. Shown while the ruler is on. */
export function RulerLayer({ pageIndex, scale }: { pageIndex: number; scale: number }) {
  const ruler = useRuler();
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  if (!ruler?.active) return null;
  const local = (event: ReactPointerEvent<HTMLDivElement>) => ({ x: event.nativeEvent.offsetX / scale, y: event.nativeEvent.offsetY / scale });
  const onPage = ruler.measurements.filter((m) => m.start.pageIndex === pageIndex);
  const px = (p: { x: number; y: number }) => ({ x: p.x * scale, y: p.y * scale });
  const labelled = onPage.map((m) => {
    const lines = measurementLines(m, scaleForMeasurement(m, ruler.customScale, ruler.pageScales));
    const a = px(m.start);
    const b = px(m.end);
    const size = labelSize(lines[0].length, scale);
    return { m, lines, a, b, box: labelBox(a, b, size), lengthPx: distance(a, b) };
  });
  const shown = visibleLabels(labelled.map(({ m, box, lengthPx }) => ({ id: m.id, box, lengthPx })), ruler.labelMode);
  const live = ruler.pending?.pageIndex === pageIndex && pointer ? { a: px(ruler.pending), b: px(pointer) } : null;
  const liveMeasurement: Measurement | null =
    ruler.pending?.pageIndex === pageIndex && pointer ? { id: 'live', start: ruler.pending, end: { pageIndex, ...pointer } } : null;

  return (
    <div
      className="viewer-ruler-layer"
      data-testid="ruler-layer"
      data-ruler-page={pageIndex}
      style={{ position: 'absolute', inset: 0, zIndex: 20, cursor: 'crosshair' }}
      onPointerMove={(event) => {
        if (event.target === event.currentTarget) setPointer(local(event));
      }}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        if (event.target !== event.currentTarget) return;
        ruler.select(null);
        const point = { x: event.nativeEvent.offsetX / scale, y: event.nativeEvent.offsetY / scale };
        ruler.click({ pageIndex, ...point });
      }}
    >
      <svg width="100%" height="100%" style={{ position: 'absolute', inset: 0, pointerEvents: 'none', overflow: 'visible' }}>
        {labelled.map(({ m, a, b }) => (
          <g key={m.id}>
            <line
              x1={a.x}
              y1={a.y}
              x2={b.x}
              y2={b.y}
              stroke={LINE_COLOUR}
              strokeWidth={ruler.selectedId === m.id ? 3 : 2}
              style={{ pointerEvents: 'stroke', cursor: 'pointer' }}
              onClick={() => ruler.select(m.id)}
              onMouseEnter={() => ruler.hover(m.id)}
              onMouseLeave={() => ruler.hover(null)}
            />
            <circle cx={a.x} cy={a.y} r={3} fill={LINE_COLOUR} />
            <circle cx={b.x} cy={b.y} r={3} fill={LINE_COLOUR} />
          </g>
        ))}
        {live && <line x1={live.a.x} y1={live.a.y} x2={live.b.x} y2={live.b.y} stroke={LINE_COLOUR} strokeWidth={2} strokeDasharray="6 4" />}
      </svg>
      {labelled.map(({ m, lines, box }) => {
        const expanded = ruler.hoveredId === m.id && ruler.labelMode !== 'showAll';
        if (!shown.has(m.id) && !expanded) return null;
        return (
          <div
            key={m.id}
            className="viewer-ruler-label"
            data-testid="ruler-label"
            data-selected={ruler.selectedId === m.id || undefined}
            style={{ left: box.x, top: box.y, minWidth: box.width, minHeight: box.height }}
            onClick={() => ruler.select(m.id)}
            onMouseEnter={() => ruler.hover(m.id)}
            onMouseLeave={() => ruler.hover(null)}
          >
            {(expanded || ruler.labelMode === 'showAll' ? lines : lines.slice(0, 1)).map((line) => (
              <div key={line}>{line}</div>
            ))}
          </div>
        );
      })}
      {liveMeasurement && live && (
        <div className="viewer-ruler-label viewer-ruler-label--live" style={{ left: (live.a.x + live.b.x) / 2 + 8, top: (live.a.y + live.b.y) / 2 + 8 }}>
          {measurementLines(liveMeasurement, scaleForMeasurement(liveMeasurement, ruler.customScale, ruler.pageScales))[0]}
        </div>
      )}
    </div>
  );
}
