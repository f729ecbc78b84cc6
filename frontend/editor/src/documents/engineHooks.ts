import type { ProcessedFile } from './pageMetadata';

// Where the document model meets the PDF engine and the thumbnail module. Those layers install their
// functions at start-up; until then page metadata and thumbnails are simply not made.

export interface EngineHooks {
  /** Page metadata and thumbnails of a file (PDFs only), or nothing. */
  generateProcessedFile(file: File): Promise<ProcessedFile | undefined>;
  /** A thumbnail of the first page or of the image, or nothing. */
  generateThumbnailForFile(file: File): Promise<string | undefined>;
  /** Drop the engine's cached open document of a file. */
  dropEngineDocument(fileId: string): void;
  /** Forget the thumbnail module's cached bytes of a file. */
  forgetThumbnailBytes(fileId: string): void;
}

const defaults: EngineHooks = {
  generateProcessedFile: async () => undefined,
  generateThumbnailForFile: async () => undefined,
  dropEngineDocument: () => {},
  forgetThumbnailBytes: () => {},
};

const hooks: EngineHooks = { ...defaults };

export function installEngineHooks(partial: Partial<EngineHooks>): void {
  Object.assign(hooks, partial);
}

export function resetEngineHooks(): void {
  Object.assign(hooks, defaults);
}

export const engineHooks: Readonly<EngineHooks> = hooks;
