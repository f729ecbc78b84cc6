// Strokes of the phone signature page: drawing them and cutting the drawing to its ink.

export interface StrokePoint {
  x: number;
  y: number;
}
export interface Stroke {
  color: string;
  size: number;
  points: StrokePoint[];
}

export const EXPORT_PADDING = 12;
export const PEN_COLOURS = [
  { key: 'black', label: 'Black', value: '#101010' },
  { key: 'blue', label: 'Blue', value: '#1d4ed8' },
] as const;
export const PEN_SIZES = [
  { label: 'S', value: 2 },
  { label: 'M', value: 3.5 },
  { label: 'L', value: 6 },
] as const;
export const SIGN_FONTS = [
  { value: 'Helvetica', label: 'Helvetica', css: 'Helvetica, Arial, sans-serif' },
  { value: 'Times-Roman', label: 'Times', css: "'Times New Roman', Times, serif" },
  { value: 'Courier', label: 'Courier', css: "'Courier New', Courier, monospace" },
  { value: 'Arial', label: 'Arial', css: 'Arial, sans-serif' },
  { value: 'Georgia', label: 'Georgia', css: 'Georgia, serif' },
] as const;

/** Draws one stroke: a dot for one point, else quadratic curves through the midpoints. */
export function drawStroke(context: CanvasRenderingContext2D, stroke: Stroke): void {
  const pts = stroke.points;
  if (pts.length === 0) return;
  context.strokeStyle = stroke.color;
  context.fillStyle = stroke.color;
  context.lineWidth = stroke.size;
  context.lineCap = 'round';
  context.lineJoin = 'round';
  if (pts.length === 1) {
    context.beginPath();
    context.arc(pts[0].x, pts[0].y, stroke.size / 2, 0, Math.PI * 2);
    context.fill();
    return;
  }
  context.beginPath();
  context.moveTo(pts[0].x, pts[0].y);
  for (let i = 1; i < pts.length - 1; i += 1) {
    const mid = { x: (pts[i].x + pts[i + 1].x) / 2, y: (pts[i].y + pts[i + 1].y) / 2 };
    context.quadraticCurveTo(pts[i].x, pts[i].y, mid.x, mid.y);
  }
  const last = pts[pts.length - 1];
  context.lineTo(last.x, last.y);
  context.stroke();
}

/** The area to export in CSS pixels: every point grown by half its stroke plus the padding, clipped to the area. */
export function exportBounds(strokes: Stroke[], areaWidth: number, areaHeight: number): { x: number; y: number; width: number; height: number } | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const stroke of strokes) {
    const grow = stroke.size / 2 + EXPORT_PADDING;
    for (const p of stroke.points) {
      minX = Math.min(minX, p.x - grow);
      minY = Math.min(minY, p.y - grow);
      maxX = Math.max(maxX, p.x + grow);
      maxY = Math.max(maxY, p.y + grow);
    }
  }
  if (minX === Infinity) return null;
  const x = Math.max(0, minX);
  const y = Math.max(0, minY);
  const right = Math.min(areaWidth, maxX);
  const bottom = Math.min(areaHeight, maxY);
  return { x, y, width: Math.max(1, right - x), height: Math.max(1, bottom - y) };
}

/** The strokes on a transparent canvas cut to their bounds, at the pixel ratio, as a PNG blob; null when empty. */
export async function exportStrokes(strokes: Stroke[], areaWidth: number, areaHeight: number, ratio: number): Promise<Blob | null> {
  const bounds = exportBounds(strokes, areaWidth, areaHeight);
  if (!bounds) return null;
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(bounds.width * ratio));
  canvas.height = Math.max(1, Math.round(bounds.height * ratio));
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.scale(ratio, ratio);
  context.translate(-bounds.x, -bounds.y);
  for (const stroke of strokes) drawStroke(context, stroke);
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), 'image/png'));
}
