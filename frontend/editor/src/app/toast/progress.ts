import type { ToastProgressUnit } from './types';

/** The progress as a percentage clamped to 0..100, or undefined when there is no number. */
export function normaliseProgress(value: number | undefined | null, unit: ToastProgressUnit = 'auto'): number | undefined {
  if (typeof value !== 'number' || Number.isNaN(value)) return undefined;
  const asFraction = unit === 'fraction' || (unit === 'auto' && value <= 1);
  const percent = asFraction ? value * 100 : value;
  return Math.min(100, Math.max(0, percent));
}
