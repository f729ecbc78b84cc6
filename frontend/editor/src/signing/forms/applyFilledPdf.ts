// The hand-over of a filled or redesigned PDF to the viewer, which stores it as a new version of the shown file.

export const FORM_APPLY_EVENT = 'formfill:apply';

/** Hands the PDF to the viewer and waits for its save; fails when no viewer takes it. */
export function applyFilledPdf(blob: Blob): Promise<void> {
  let save: Promise<boolean> | null = null;
  window.dispatchEvent(new CustomEvent(FORM_APPLY_EVENT, { detail: { blob, complete: (p: Promise<boolean>) => (save = p) } }));
  const taken = save as Promise<boolean> | null;
  if (!taken) return Promise.reject(new Error('The PDF viewer is not ready to save.'));
  return taken.then((ok) => {
    if (ok === false) throw new Error('The document could not be saved.');
  });
}

/** Hands a file to the browser's download, releasing its address shortly after. */
export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 250);
}
