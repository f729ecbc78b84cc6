import { installEngineHooks } from './engineHooks';

// Connects the document model to the PDF engine and the thumbnail module. Both load on first use, so
// the engine's code and binary stay out of the start-up path.

const thumbnails = () => import('./thumbnails');
const engine = () => import('./engine/pdfiumEngine');

installEngineHooks({
  generateProcessedFile: async (file) => (await thumbnails()).generateProcessedFile(file),
  generateThumbnailForFile: async (file) => (await (await thumbnails()).generateThumbnailForFile(file)) || undefined,
  dropEngineDocument: () => {
    void engine().then((e) => e.releaseCachedDocument());
  },
  forgetThumbnailBytes: (fileId) => {
    void thumbnails().then((t) => t.forgetFileBytes(fileId));
  },
});
