/** Starts loading and compiling the PDF engine ahead of need (once per window). */
export function startPdfEngineDownload(): void {
  void import('./engine/pdfiumModule').then((m) => m.preloadEngine());
}
