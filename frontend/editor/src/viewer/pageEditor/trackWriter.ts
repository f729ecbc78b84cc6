import { createVantorelFilesAndStubs, type VantorelFile, type VantorelFileStub } from '../../documents';
import { readFileBytes } from '../../documents/thumbnails';
import { baseName, exportPages, imageToPdf, isImageName } from './pdfExport';
import { changedFileIds, type PageTrack, type PageTracksState, type TrackPage } from './pageTracksModel';

// Writing the page editor's tracks: a track becomes a PDF file; saving turns changed tracks into new versions,
// split-off tracks into new files and removes saved files whose track was emptied.

export const TOOL_ID = 'multiTool';

/** What the writer needs from the workbench's files. */
export interface WorkbenchFiles {
  getFile(id: string): VantorelFile | undefined;
  getStub(id: string): VantorelFileStub | undefined;
}

/** The reference file of a track: its own, else (new track) the source of its first source page, else its origin. */
export function referenceFileId(track: PageTrack): string | undefined {
  if (!track.isNew) return track.fileId;
  return track.pages.find((p) => p.kind === 'source')?.sourceFileId ?? track.splitFromFileId;
}

/** The PDF bytes of `pages`, reading every source file once (images first become one-page PDFs). */
async function pagesToPdf(pages: readonly TrackPage[], files: WorkbenchFiles): Promise<Uint8Array> {
  const sources = new Map<string, Uint8Array>();
  for (const page of pages) {
    if (page.kind !== 'source' || sources.has(page.sourceFileId)) continue;
    const file = files.getFile(page.sourceFileId);
    if (!file) continue;
    const bytes = isImageName(files.getStub(page.sourceFileId)?.name ?? file.name)
      ? await imageToPdf(file)
      : new Uint8Array(await readFileBytes(file));
    sources.set(page.sourceFileId, bytes);
  }
  return exportPages(pages, sources);
}

/** A PDF file of some pages under `name`. */
export async function pagesToFile(pages: readonly TrackPage[], name: string, files: WorkbenchFiles): Promise<File> {
  const bytes = await pagesToPdf(pages, files);
  return new File([bytes as BlobPart], name, { type: 'application/pdf', lastModified: Date.now() });
}

/** The track's file name when written: the base name of a new track's own name or of the reference file's. */
export function outputName(track: PageTrack, files: WorkbenchFiles): string | null {
  const ref = referenceFileId(track);
  const stub = ref ? files.getStub(ref) : undefined;
  if (!stub) return null;
  return `${baseName(track.isNew ? track.name : stub.name)}.pdf`;
}

/** The track as one PDF file, or null without a reference file. */
export async function materialiseTrack(track: PageTrack, files: WorkbenchFiles): Promise<File | null> {
  const name = outputName(track, files);
  return name === null ? null : pagesToFile(track.pages, name, files);
}

export interface SavePlan {
  write: PageTrack[];
  remove: string[];
}

/** The changed tracks (limited to `only`), split into those to write and the emptied saved files to remove. */
export function planSave(state: PageTracksState, only?: readonly string[]): SavePlan {
  const ids = changedFileIds(state).filter((id) => !only || only.includes(id));
  const tracks = ids.map((id) => state.present.tracks[id]).filter(Boolean);
  return {
    write: tracks.filter((t) => t.pages.length > 0),
    remove: tracks.filter((t) => t.pages.length === 0 && !t.isNew).map((t) => t.fileId),
  };
}

export interface SaveDeps extends WorkbenchFiles {
  consumeFiles(inputIds: string[], outputs: VantorelFile[], stubs: VantorelFileStub[], options: { silent: boolean }): Promise<unknown>;
  addFiles(files: File[]): Promise<VantorelFile[]>;
  removeFiles(ids: string[]): Promise<void>;
  onProgress(done: number, total: number): void;
}

export interface SaveResult {
  /** Old file id → id of its new version. */
  versions: Map<string, string>;
  /** Ids of the new files made from split-off tracks, with the file each must follow (null: at the end). */
  added: Array<{ fileId: string; after: string | null; trackId: string }>;
  removed: string[];
}

/** Writes the plan: new versions silently replace their files, new tracks become new files. */
export async function writeSave(plan: SavePlan, deps: SaveDeps): Promise<SaveResult> {
  const made: Array<{ track: PageTrack; file: File }> = [];
  deps.onProgress(0, plan.write.length);
  for (const track of plan.write) {
    const file = await materialiseTrack(track, deps);
    if (file) made.push({ track, file });
    deps.onProgress(made.length, plan.write.length);
  }
  const versions = new Map<string, string>();
  for (const { track, file } of made) {
    if (track.isNew) continue;
    const old = deps.getStub(track.fileId);
    if (!old) continue;
    const { vantorelFiles, stubs } = await createVantorelFilesAndStubs([file], old, TOOL_ID);
    await deps.consumeFiles([track.fileId], vantorelFiles, stubs, { silent: true });
    versions.set(track.fileId, stubs[0].id);
  }
  const added: SaveResult['added'] = [];
  const newOnes = made.filter((m) => m.track.isNew);
  if (newOnes.length > 0) {
    const files = await deps.addFiles(newOnes.map((m) => m.file));
    newOnes.forEach((m, i) => {
      const file = files[i];
      if (!file) return;
      const origin = m.track.splitFromFileId ?? null;
      added.push({ fileId: file.fileId, after: origin === null ? null : (versions.get(origin) ?? origin), trackId: m.track.fileId });
    });
  }
  if (plan.remove.length > 0) await deps.removeFiles(plan.remove);
  return { versions, added, removed: plan.remove };
}

/** The workbench file order with each placed file moved right after the file it must follow. */
export function placeFiles(ids: readonly string[], placements: ReadonlyArray<{ fileId: string; after: string | null }>): string[] {
  let order = [...ids];
  for (const { fileId, after } of placements) {
    order = order.filter((id) => id !== fileId);
    const at = after === null ? -1 : order.indexOf(after);
    if (at < 0) order.push(fileId);
    else {
      // After the origin and the files already placed after it.
      let end = at + 1;
      while (end < order.length && placements.some((p) => p.fileId === order[end] && p.after === after)) end += 1;
      order.splice(end, 0, fileId);
    }
  }
  return order;
}

/** The model order after a save: old ids by their new versions, removed tracks left out. */
export function orderAfterSave(order: readonly string[], result: SaveResult): string[] {
  const removed = new Set(result.removed);
  const byTrack = new Map(result.added.map((a) => [a.trackId, a.fileId]));
  return order.filter((id) => !removed.has(id)).map((id) => result.versions.get(id) ?? byTrack.get(id) ?? id);
}
