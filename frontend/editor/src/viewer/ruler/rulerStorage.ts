import { isValidMeasurement, isValidScale, type Measurement, type Scale } from './measurement';

// The ruler's memory for the browser tab's life: per file key, its custom scale and its measurements.

export const SCALES_KEY = 'vantorel_scales';
export const MEASUREMENTS_KEY = 'vantorel_measurements';
export const CALIBRATION_UNIT_KEY = 'vantorel_calibration_last_unit';

const MAX_FILES = 50;
const KEEP_FILES = 40;

type Store = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

function isQuotaError(error: unknown): boolean {
  const e = error as { name?: string; code?: number } | null;
  return !!e && (e.name === 'QuotaExceededError' || e.name === 'NS_ERROR_DOM_QUOTA_REACHED' || e.code === 22);
}

/** The item as an object of file keys; anything else is removed and read as empty. */
function readItem(store: Store, item: string): Record<string, unknown> {
  const raw = store.getItem(item);
  if (raw === null) return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed as Record<string, unknown>;
  } catch {
    // Not JSON: treated like any other value that is not an object.
  }
  store.removeItem(item);
  return {};
}

/** Writes the file's value as the newest entry, dropping the oldest files beyond the limit. */
export function writeFileEntry(store: Store, item: string, fileKey: string, value: unknown): void {
  const all = readItem(store, item);
  delete all[fileKey];
  all[fileKey] = value;
  const keys = Object.keys(all);
  if (keys.length > MAX_FILES) for (const key of keys.slice(0, keys.length - KEEP_FILES)) delete all[key];
  try {
    store.setItem(item, JSON.stringify(all));
  } catch (error) {
    if (!isQuotaError(error)) throw error;
    store.setItem(item, JSON.stringify({ [fileKey]: value }));
  }
}

export function readScale(store: Store, fileKey: string): Scale | null {
  const value = readItem(store, SCALES_KEY)[fileKey];
  return isValidScale(value) ? value : null;
}

export function readMeasurements(store: Store, fileKey: string): Measurement[] {
  const value = readItem(store, MEASUREMENTS_KEY)[fileKey];
  return Array.isArray(value) ? value.filter(isValidMeasurement) : [];
}

export const writeScale = (store: Store, fileKey: string, scale: Scale | null) => writeFileEntry(store, SCALES_KEY, fileKey, scale);
export const writeMeasurements = (store: Store, fileKey: string, list: Measurement[]) => writeFileEntry(store, MEASUREMENTS_KEY, fileKey, list);

/** The unit the calibration dialog starts with. */
export function calibrationStartUnit(store: Store | null, current: Scale | null): string {
  try {
    const last = store?.getItem(CALIBRATION_UNIT_KEY);
    if (last) return last;
  } catch {
    // Storage refused: fall through to the other choices.
  }
  return current?.unit ?? 'm';
}

export function rememberCalibrationUnit(store: Store | null, unit: string): void {
  try {
    store?.setItem(CALIBRATION_UNIT_KEY, unit);
  } catch (error) {
    console.debug('[MeasurementPreferences] Could not store the calibration unit', error);
  }
}
