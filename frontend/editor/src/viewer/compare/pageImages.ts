// Page images of the compared documents, rendered progressively with pdf.js and shared by every view
// that asks for the same document and run.
import { useEffect, useState } from 'react';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';

interface Entry {
  images: (string | undefined)[];
  total: number;
  generation: number;
  listeners: Set<() => void>;
}

const cache = new Map<string, Entry>();
const BATCH = 16;

export const pageImageKey = (file: { name: string; size: number }, processedAt: number) => `${file.name}:${file.size}:${processedAt}`;

function entryFor(key: string): Entry {
  let entry = cache.get(key);
  if (!entry) {
    entry = { images: [], total: 0, generation: 0, listeners: new Set() };
    cache.set(key, entry);
  }
  return entry;
}

const notify = (entry: Entry) => entry.listeners.forEach((listener) => listener());

async function render(key: string, file: Blob, stillWanted: () => boolean): Promise<void> {
  const entry = entryFor(key);
  const generation = ++entry.generation;
  const live = () => entry.generation === generation && stillWanted();
  const doc = await pdfDocumentService.createDocument(await file.arrayBuffer());
  try {
    entry.total = doc.numPages;
    notify(entry);
    const scale = Math.max(2, Math.min(3, 2 * (globalThis.devicePixelRatio || 1)));
    let start = entry.images.findIndex((image) => !image);
    if (start < 0) start = entry.images.length;
    for (let first = start + 1; first <= doc.numPages; first += BATCH) {
      for (let n = first; n < first + BATCH && n <= doc.numPages; n++) {
        if (!live()) return;
        if (entry.images[n - 1]) continue;
        const page = await doc.getPage(n);
        const viewport = page.getViewport({ scale });
        const canvas = document.createElement('canvas');
        canvas.width = Math.max(1, Math.round(viewport.width));
        canvas.height = Math.max(1, Math.round(viewport.height));
        const ctx = canvas.getContext('2d');
        if (!ctx) throw new Error('no 2D canvas');
        await page.render({ canvasContext: ctx, canvas, viewport, background: '#ffffff' } as never).promise;
        page.cleanup();
        const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
        if (blob) entry.images[n - 1] = URL.createObjectURL(blob);
        canvas.width = 1;
        canvas.height = 1;
      }
      notify(entry);
    }
  } finally {
    await pdfDocumentService.destroyDocument(doc);
  }
}

/** The page images of one document as they are rendered; the render stops when the caller goes away. */
export function usePageImages(key: string | null, file: Blob | null): { images: (string | undefined)[]; total: number } {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!key || !file) return;
    const entry = entryFor(key);
    const listener = () => setTick((n) => n + 1);
    entry.listeners.add(listener);
    let mounted = true;
    render(key, file, () => mounted).catch((error) => console.error('[compare] failed to render document preview', error));
    listener();
    return () => {
      mounted = false;
      entry.listeners.delete(listener);
    };
  }, [key, file]);
  const entry = key ? cache.get(key) : undefined;
  return { images: entry?.images ?? [], total: entry?.total ?? 0 };
}
