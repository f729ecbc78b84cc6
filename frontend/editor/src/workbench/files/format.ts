import i18n from '../../app/i18n/instance';
import { formatBytes } from '../../documents/fileNames';

export const formatSize = (bytes: number | undefined) => formatBytes(bytes ?? 0);

/** Short month, two-digit day and year in the user's language; empty when unknown. */
export function formatDate(ms: number | undefined): string {
  if (!ms) return '';
  try {
    return new Date(ms).toLocaleDateString(i18n.language || undefined, { month: 'short', day: '2-digit', year: 'numeric' });
  } catch {
    return new Date(ms).toDateString();
  }
}
