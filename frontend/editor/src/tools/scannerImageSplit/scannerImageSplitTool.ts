// Finds the separate photos on a scanned page or composite image, each returned as its own picture.
import { defineServerTool } from '../shared/serverTool';

export interface ScannerImageSplitParameters {
  angle_threshold: number;
  tolerance: number;
  min_area: number;
  min_contour_area: number;
  border_size: number;
}

export const SCANNER_IMAGE_SPLIT_DEFAULTS: ScannerImageSplitParameters = {
  angle_threshold: 10,
  tolerance: 30,
  min_area: 10000,
  min_contour_area: 500,
  border_size: 1,
};

/** A typed value as stored: 0, an empty field or text that is no number give the parameter's default. */
export function numberOrFallback(text: string, key: keyof ScannerImageSplitParameters): number {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) || n === 0 ? SCANNER_IMAGE_SPLIT_DEFAULTS[key] : n;
}

const IMAGE_TYPES: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp', tif: 'image/tiff', tiff: 'image/tiff' };

/** The server's answer: a ZIP of pictures, in archive order; anything else is one PNG named after the input. */
export async function splitResults(blob: Blob, inputs: File[]): Promise<File[]> {
  // The archive library is loaded when a split is read, not with the app (a failed load fails the split).
  const { default: JSZip } = await import('jszip');
  try {
    const zip = await JSZip.loadAsync(await blob.arrayBuffer());
    const entries = Object.values(zip.files).filter((entry) => !entry.dir);
    const files = await Promise.all(
      entries.map(async (entry) => {
        const name = entry.name.split('/').pop() || entry.name;
        const ext = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
        return new File([await entry.async('arraybuffer')], name, { type: IMAGE_TYPES[ext] ?? 'application/octet-stream' });
      }),
    );
    if (files.length > 0) return files;
  } catch (error) {
    console.warn('Failed to extract as ZIP, treating as single file:', error);
  }
  const input = inputs[0]?.name ?? '';
  const dot = input.lastIndexOf('.');
  const base = (dot > 0 ? input.slice(0, dot) : input) || 'document';
  return [new File([blob], `${base}.png`, { type: 'image/png' })];
}

export const scannerImageSplitTool = defineServerTool<ScannerImageSplitParameters>({
  id: 'scannerImageSplit',
  endpoint: '/api/v1/misc/extract-image-scans',
  endpointName: 'extract-image-scans',
  defaultParameters: SCANNER_IMAGE_SPLIT_DEFAULTS,
  toApiParams: (p) => ({
    angleThreshold: p.angle_threshold,
    tolerance: p.tolerance,
    minArea: p.min_area,
    minContourArea: p.min_contour_area,
    borderSize: p.border_size,
  }),
  responseHandler: splitResults,
  errorText: (t) => t('scannerImageSplit.error.failed', 'An error occurred while extracting image scans.'),
});
