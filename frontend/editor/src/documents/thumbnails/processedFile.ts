import type { ProcessedFile } from '../fileIdentity';
import { generateThumbnailPairWithMetadata, thumbnailPairInLentEngine } from './thumbnailGeneration';

/** Page metadata and first-page thumbnails of a PDF, or nothing. */
export async function generateProcessedFile(file: File): Promise<ProcessedFile | undefined> {
  if (!file.type.startsWith('application/pdf')) return undefined;
  try {
    // A running viewer's engine first: the page's own engine starts only when there is none or it could not.
    const { unrotated, rotated } = (await thumbnailPairInLentEngine(file)) ?? (await generateThumbnailPairWithMetadata(file));
    const encrypted = Boolean(unrotated.isEncrypted || rotated.isEncrypted);
    if (!unrotated.thumbnail && unrotated.pageCount === 0 && !encrypted) return undefined;
    const pages = Array.from({ length: unrotated.pageCount }, (_, i) => ({
      pageNumber: i + 1,
      rotation: unrotated.pageRotations?.[i] ?? 0,
      splitBefore: false,
      ...(unrotated.pageDimensions?.[i] ?? {}),
      ...(i === 0 && unrotated.thumbnail ? { thumbnail: unrotated.thumbnail } : {}),
    }));
    const processed: ProcessedFile = {
      totalPages: unrotated.pageCount,
      pages,
      thumbnailUrl: rotated.thumbnail || undefined,
      lastProcessed: Date.now(),
    };
    if (encrypted) processed.isEncrypted = true;
    return processed;
  } catch {
    return undefined;
  }
}
