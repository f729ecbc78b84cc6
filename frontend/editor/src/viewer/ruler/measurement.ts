// Units, drawing scales, distances and their labels for the viewer's ruler.

const METRE_PER_POINT = 0.0254 / 72;

/** Size of one PDF point at 1:1, in each unit. */
export const UNIT_PER_POINT: Record<string, number> = {
  m: METRE_PER_POINT,
  cm: 100 * METRE_PER_POINT,
  mm: 1000 * METRE_PER_POINT,
  km: METRE_PER_POINT / 1000,
  ft: METRE_PER_POINT / 0.3048,
  in: METRE_PER_POINT / 0.0254,
  yd: METRE_PER_POINT / 0.9144,
  mi: METRE_PER_POINT / 1609.344,
};

export const UNIT_LABELS: Record<string, string> = {
  m: 'Meters (m)',
  cm: 'Centimeters (cm)',
  mm: 'Millimeters (mm)',
  km: 'Kilometers (km)',
  ft: 'Feet (ft)',
  in: 'Inches (in)',
  yd: 'Yards (yd)',
  mi: 'Miles (mi)',
};

const IMPERIAL = new Set(['ft', 'in', 'yd', 'mi']);

export const normalizeUnit = (unit: string): string => unit.trim().toLowerCase();
export const isKnownUnit = (unit: string): boolean => normalizeUnit(unit) in UNIT_PER_POINT;
export const isImperial = (unit: string): boolean => IMPERIAL.has(normalizeUnit(unit));

export interface Scale {
  /** Real units per PDF point. */
  factor: number;
  /** The n of "1:n", or null when unknown. */
  ratio: number | null;
  unit: string;
}

export interface MeasurePoint {
  pageIndex: number;
  x: number;
  y: number;
}

export interface Measurement {
  id: string;
  start: MeasurePoint;
  end: MeasurePoint;
}

export const PRESET_RATIOS = [5, 10, 20, 50, 100, 150] as const;

/** A number with at most two decimals, trailing zeros dropped. */
const trimmed = (n: number, decimals = 2) => String(Number(n.toFixed(decimals)));

/** "1:<n> (<unit>)", or "<unit> (custom)" without a ratio. */
export function formatScale(scale: Scale): string {
  return scale.ratio === null ? `${scale.unit} (custom)` : `1:${trimmed(scale.ratio)} (${scale.unit})`;
}

const positiveFinite = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

export function isValidScale(value: unknown): value is Scale {
  if (!value || typeof value !== 'object') return false;
  const s = value as Scale;
  return positiveFinite(s.factor) && (s.ratio === null || positiveFinite(s.ratio)) && typeof s.unit === 'string' && isKnownUnit(s.unit);
}

const pointValid = (p: unknown): p is MeasurePoint => {
  const q = p as MeasurePoint;
  return !!q && Number.isInteger(q.pageIndex) && q.pageIndex >= 0 && Number.isFinite(q.x) && Number.isFinite(q.y);
};

export function isValidMeasurement(value: unknown): value is Measurement {
  const m = value as Measurement;
  return !!m && typeof m.id === 'string' && m.id !== '' && pointValid(m.start) && pointValid(m.end) && m.start.pageIndex === m.end.pageIndex;
}

/** A preset or custom ratio n in `unit`. */
export function scaleFromRatio(ratio: number, unit: string): Scale {
  const u = normalizeUnit(unit);
  return { factor: ratio * UNIT_PER_POINT[u], ratio, unit: u };
}

/** The scale that makes a line of `pdfDistance` points measure `realDistance` in `unit`. */
export function calibrate(pdfDistance: number, realDistance: number, unit: string): Scale {
  if (!positiveFinite(pdfDistance)) throw new Error('Invalid PDF distance (must be positive)');
  if (!positiveFinite(realDistance)) throw new Error('Invalid real-world distance (must be positive)');
  const u = normalizeUnit(unit);
  if (!isKnownUnit(u)) throw new Error(`Unsupported unit: ${unit}`);
  const factor = realDistance / pdfDistance;
  const ratio = factor / UNIT_PER_POINT[u];
  return { factor, ratio: positiveFinite(ratio) ? ratio : null, unit: u };
}

export const distance = (a: { x: number; y: number }, b: { x: number; y: number }) => Math.hypot(b.x - a.x, b.y - a.y);

/** The size on paper: metric and imperial. */
export function physicalLabel(points: number): { metric: string; imperial: string } {
  const mm = (points / 72) * 25.4;
  const metric = mm < 100 ? `${mm.toFixed(1)} mm` : mm < 1000 ? `${(mm / 10).toFixed(1)} cm` : `${(mm / 1000).toFixed(2)} m`;
  const inches = points / 72;
  const imperial = inches < 12 ? `${inches.toFixed(2)} in` : `${(inches / 12).toFixed(2)} ft`;
  return { metric, imperial };
}

/** Decimals for a scaled value, by its size. */
export function decimalsFor(value: number): number {
  const v = Math.abs(value);
  if (v >= 1_000_000) return 0;
  if (v >= 1000) return 2;
  if (v >= 0.1) return 3;
  if (v >= 0.01) return 4;
  if (v >= 0.001) return 5;
  return 6;
}

const formatValue = (value: number, unit: string) => `${value.toFixed(decimalsFor(value))} ${unit}`;

/** The measured length in the scale's unit, and the same length in metres (imperial units) or feet (metric ones). */
export function scaledLabel(points: number, scale: Scale): { value: string; converted: string } {
  const value = points * scale.factor;
  const metres = (value / UNIT_PER_POINT[scale.unit]) * METRE_PER_POINT;
  const converted = isImperial(scale.unit) ? formatValue(metres, 'm') : formatValue(metres / 0.3048, 'ft');
  return { value: formatValue(value, scale.unit), converted };
}

/** The angle to the horizontal, 0 to 90 degrees. */
export function angleLabel(a: { x: number; y: number }, b: { x: number; y: number }): string {
  const dx = Math.abs(b.x - a.x);
  const dy = Math.abs(b.y - a.y);
  const degrees = dx === 0 && dy === 0 ? 0 : (Math.atan2(dy, dx) * 180) / Math.PI;
  return `∠ ${degrees.toFixed(1)}°`;
}

export interface Viewport {
  bbox: [number, number, number, number] | null;
  scale: Scale;
}

export interface PageScales {
  viewports: Viewport[];
  height: number;
}

/** The scale a measurement is read in: the custom one, else the page viewport holding its midpoint. */
export function scaleForMeasurement(m: Measurement, custom: Scale | null, pages: Record<number, PageScales> | null): Scale | null {
  if (m.start.pageIndex !== m.end.pageIndex) return null;
  if (custom) return custom;
  const page = pages?.[m.start.pageIndex];
  if (!page) return null;
  const midX = (m.start.x + m.end.x) / 2;
  const midY = page.height - (m.start.y + m.end.y) / 2;
  const inside = page.viewports.find((v) => {
    if (!v.bbox) return false;
    const [x1, y1, x2, y2] = v.bbox;
    return midX >= Math.min(x1, x2) && midX <= Math.max(x1, x2) && midY >= Math.min(y1, y2) && midY <= Math.max(y1, y2);
  });
  return (inside ?? page.viewports.find((v) => !v.bbox))?.scale ?? null;
}

/** The full text of a measurement's label lines. */
export function measurementLines(m: Measurement, scale: Scale | null): string[] {
  const points = distance(m.start, m.end);
  const angle = angleLabel(m.start, m.end);
  if (!scale) {
    const { metric, imperial } = physicalLabel(points);
    return [`${metric} · ${imperial}`, angle];
  }
  const { value, converted } = scaledLabel(points, scale);
  return [value, `${converted} · ${formatScale(scale)}`, angle];
}

// Label placement on screen.

export type LabelMode = 'hideSmall' | 'showAll' | 'hideAll';
export const NEXT_LABEL_MODE: Record<LabelMode, LabelMode> = { hideSmall: 'showAll', showAll: 'hideAll', hideAll: 'hideSmall' };

export function labelSize(characters: number, zoom: number): { width: number; height: number } {
  const z = Math.max(0.6, Math.min(1, zoom / 1.5));
  return { width: Math.max(7 * characters + 12, 42), height: Math.max(18, Math.round(20 * z)) };
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The label box beside a line's midpoint along its normal (turned up, or left for a horizontal line). */
export function labelBox(a: { x: number; y: number }, b: { x: number; y: number }, size: { width: number; height: number }): Box {
  const mx = (a.x + b.x) / 2;
  const my = (a.y + b.y) / 2;
  const length = distance(a, b) || 1;
  let nx = -(b.y - a.y) / length;
  let ny = (b.x - a.x) / length;
  if (ny > 0 || (ny === 0 && nx > 0)) {
    nx = -nx;
    ny = -ny;
  }
  if (Math.abs(a.y - b.y) < 1e-9) {
    nx = 0;
    ny = -1;
  }
  // Far enough that the box's half extent along the normal clears the line.
  const clearance = Math.abs(nx) * (size.width / 2) + Math.abs(ny) * (size.height / 2) + 4;
  const cx = mx + nx * clearance;
  const cy = my + ny * clearance;
  return { x: cx - size.width / 2, y: cy - size.height / 2, width: size.width, height: size.height };
}

const overlaps = (p: Box, q: Box, margin: number) =>
  p.x - margin < q.x + q.width && q.x - margin < p.x + p.width && p.y - margin < q.y + q.height && q.y - margin < p.y + p.height;

/** Which labels show: all, none, or (hiding small ones) those of long enough lines that do not collide, longest first. */
export function visibleLabels(items: Array<{ id: string; lengthPx: number; box: Box }>, mode: LabelMode): Set<string> {
  if (mode === 'showAll') return new Set(items.map((i) => i.id));
  if (mode === 'hideAll') return new Set();
  const shown = new Set<string>();
  const placed: Box[] = [];
  for (const item of [...items].sort((a, b) => b.lengthPx - a.lengthPx)) {
    if (item.lengthPx < Math.max(88, item.box.width + 24)) continue;
    if (placed.some((p) => overlaps(item.box, p, 6))) continue;
    placed.push(item.box);
    shown.add(item.id);
  }
  return shown;
}
