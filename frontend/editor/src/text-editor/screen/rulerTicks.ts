// Ruler ticks: steps of 1, 2 or 5 times a power of ten, chosen from the page length and the zoom.

/** Every step a ruler may use, ascending: 1, 2 and 5 × 10^k for k from -3 to 6. */
const STEPS: number[] = [];
for (let k = -3; k <= 6; k += 1) for (const m of [1, 2, 5]) STEPS.push(Number((m * 10 ** k).toPrecision(6)));

const MIN_MINOR_PX = 6;
const MIN_MAJOR_PX = 48;

export interface RulerSteps {
  minor: number;
  major: number;
  /** Decimals the labels carry (0 to 6). */
  decimals: number;
}

const isMultiple = (value: number, of: number): boolean => {
  const ratio = value / of;
  return Math.abs(ratio - Math.round(ratio)) < 1e-6;
};

function decimalsOf(step: number): number {
  for (let d = 0; d < 6; d += 1) {
    const scaled = step * 10 ** d;
    if (Math.abs(scaled - Math.round(scaled)) < 1e-6) return d;
  }
  return 6;
}

/**
 * The minor step: the smallest step of at least 1/4000 of the page length that lies at least 6 px apart
 * on screen; the major step: the smallest step that is a multiple of the minor and lies at least 48 px apart.
 * `pxPerUnit` is the screen pixels of one unit of length.
 */
export function rulerSteps(pageLength: number, pxPerUnit: number): RulerSteps {
  const last = STEPS[STEPS.length - 1];
  const minor = STEPS.find((s) => s >= pageLength / 4000 && s * pxPerUnit >= MIN_MINOR_PX) ?? last;
  const major = STEPS.find((s) => s >= minor && isMultiple(s, minor) && s * pxPerUnit >= MIN_MAJOR_PX) ?? last;
  return { minor, major, decimals: decimalsOf(major) };
}

export interface Tick {
  value: number;
  major: boolean;
  /** The label of a major tick. */
  label: string | null;
}

/** The ticks of a ruler from 0 to the page length. */
export function rulerTicks(pageLength: number, pxPerUnit: number): Tick[] {
  const { minor, major, decimals } = rulerSteps(pageLength, pxPerUnit);
  const ticks: Tick[] = [];
  const count = Math.floor(pageLength / minor + 1e-6);
  for (let k = 0; k <= count && ticks.length < 20_000; k += 1) {
    const value = Number((k * minor).toFixed(6));
    const isMajor = isMultiple(value, major);
    ticks.push({ value, major: isMajor, label: isMajor ? value.toFixed(decimals) : null });
  }
  return ticks;
}
