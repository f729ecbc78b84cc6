import type { ImageObject, RunSnapshot } from '../model/types';
import type { DetectedTable } from './detectTables';

// A scanned table: a page image under it, and its text is the invisible text of recognition.

const INVISIBLE = 3;

export function isScannedTable(table: DetectedTable, images: readonly Pick<ImageObject, 'bounds'>[], runs: readonly Pick<RunSnapshot, 'id' | 'renderMode' | 'pdfiumObjPtr'>[]): boolean {
  const b = table.bounds;
  const overlaps = images.some((i) => i.bounds.x < b.x + b.width && i.bounds.x + i.bounds.width > b.x && i.bounds.y < b.y + b.height && i.bounds.y + i.bounds.height > b.y);
  if (!overlaps) return false;
  const ids = new Set(table.cells.flatMap((c) => c.runIds));
  const own = runs.filter((r) => ids.has(r.id) && r.pdfiumObjPtr);
  return own.length > 0 && own.every((r) => r.renderMode === INVISIBLE);
}
