/**
 * Starts the PDF engine download ahead of need. Seam: the PDF engine layer supplies the real start;
 * until then there is nothing to load.
 */
export function startPdfEngineDownload(): void {}
