// Automatic form detection: the server finds the places of a flat form where a person is meant to write and makes
// them fillable fields.
import { defineServerTool } from '../shared/serverTool';

export type DetectionSensitivity = 'low' | 'balanced' | 'high';

export interface AutoFormDetectionParameters {
  sensitivity: DetectionSensitivity;
  /** An explicit confidence threshold (0 to 1), which overrides the sensitivity. */
  confidence?: number;
}

export const SUMMARY_HEADER = 'X-Vantorel-Detected-Fields';
export const SUMMARY_EVENT = 'vantorel:form-detection:summary';

/** What a run found: the fields added, by type, and on how many pages. */
export interface DetectionSummary {
  total: number;
  byType: Record<string, number>;
  pagesWithFields: number;
}

/** The threshold sent for the parameters; none for "balanced", where the server's own default holds. */
export function confThreshold(p: AutoFormDetectionParameters): number | undefined {
  if (typeof p.confidence === 'number') return p.confidence;
  return p.sensitivity === 'low' ? 0.45 : p.sensitivity === 'high' ? 0.18 : undefined;
}

/** "<name without .pdf>_form.pdf". */
export function detectedName(name: string): string {
  return `${name.replace(/\.pdf$/i, '')}_form.pdf`;
}

/** The summary header's JSON, or null when it is missing or not a summary. */
export function parseSummary(header: string | null | undefined): DetectionSummary | null {
  if (!header) return null;
  try {
    const v = JSON.parse(header) as Partial<DetectionSummary>;
    if (typeof v.total !== 'number' || typeof v.pagesWithFields !== 'number' || !v.byType || typeof v.byType !== 'object') return null;
    return { total: v.total, byType: v.byType as Record<string, number>, pagesWithFields: v.pagesWithFields };
  } catch {
    return null;
  }
}

/** The chips of a summary: types by count descending, the known types first among equals, then by key. */
export function summaryChips(summary: DetectionSummary): [string, number][] {
  const order = ['text', 'checkbox', 'radio', 'signature'];
  const rank = (k: string) => (order.includes(k) ? order.indexOf(k) : order.length);
  return Object.entries(summary.byType)
    .filter(([, n]) => n > 0)
    .sort(([a, x], [b, y]) => y - x || rank(a) - rank(b) || a.localeCompare(b));
}

export const autoFormDetectionTool = defineServerTool<AutoFormDetectionParameters>({
  id: 'autoFormDetection',
  endpoint: '/api/v1/form/form-detection/detect',
  endpointName: 'form-detection',
  defaultParameters: { sensitivity: 'balanced' },
  toApiParams: (p) => {
    const threshold = confThreshold(p);
    return { applyToPdf: 'true', ...(threshold === undefined ? {} : { confThreshold: String(threshold) }) };
  },
  buildSingle: (p, file) => {
    const form = new FormData();
    form.append('file', file, file.name);
    form.append('applyToPdf', 'true');
    const threshold = confThreshold(p);
    if (threshold !== undefined) form.append('confThreshold', String(threshold));
    return form;
  },
  responseHandler: (blob, originals) => new File([blob], detectedName(originals[0]?.name ?? 'document.pdf'), { type: 'application/pdf' }),
  reportHeader: SUMMARY_HEADER,
  errorText: (t) => t('autoFormDetection.error.failed', 'An error occurred while detecting form fields.'),
});
