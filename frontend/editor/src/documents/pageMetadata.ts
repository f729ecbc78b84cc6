// Page metadata of a file, as the engine makes it and the document model keeps it.

export interface ProcessedPage {
  pageNumber: number;
  /** Only on page 1: the unrotated first-page image. */
  thumbnail?: string;
  rotation: number;
  splitBefore: boolean;
  width?: number;
  height?: number;
}

/** Page metadata of a file. */
export interface ProcessedFile {
  totalPages: number;
  pages: ProcessedPage[];
  /** First page with its rotation applied. */
  thumbnailUrl?: string;
  lastProcessed: number;
  isEncrypted?: boolean;
}
