import { engineHooks } from './engineHooks';
import type { ProcessedFile } from './pageMetadata';

// File identity: ids, content keys, files that carry their id, and the version stubs of the workbench.

/** One tool run in a file's history. */
export interface ToolHistoryEntry {
  toolId: string;
  timestamp: number;
}

export type { ProcessedFile, ProcessedPage } from './pageMetadata';

/** A browser File that carries its workbench id and content key. */
export type VantorelFile = File & { readonly fileId: string; readonly quickKey: string };

/** The metadata record of one version of a workbench file. */
export interface VantorelFileStub {
  id: string;
  name: string;
  size: number;
  type: string;
  lastModified: number;
  quickKey: string;
  createdAt: number;
  originalFileId: string;
  parentFileId?: string;
  versionNumber: number;
  isLeaf: boolean;
  toolHistory: ToolHistoryEntry[];
  derivedFromTool?: boolean;
  sourceFileIds?: string[];
  thumbnailUrl?: string;
  processedFile?: ProcessedFile;
  insertAfterPageId?: string;
  folderId?: string | null;
  // Disk link.
  localFilePath?: string;
  diskSyncedSize?: number;
  diskSyncedModifiedMs?: number;
  orphanedFilePath?: string;
  diskConflictAt?: number;
  diskReloadedAt?: number;
  isDirty?: boolean;
  // Server copy.
  remoteStorageId?: number | string;
  remoteStorageUpdatedAt?: number;
  remoteOwnerUsername?: string;
  remoteOwnedByCurrentUser?: boolean;
  remoteAccessRole?: string;
  remoteSharedViaLink?: boolean;
  remoteHasShareLinks?: boolean;
  remoteShareToken?: string;
  // Classification.
  classificationLabels?: string[];
  classificationConfidence?: number;
  classificationLocked?: boolean;
  /** Set on stubs read from storage whose bytes can no longer be read. */
  dataUnavailable?: boolean;
  blobUrl?: string;
}

/** A new version-4 UUID. */
export function createFileId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const random = (): number => {
    if (c && typeof c.getRandomValues === 'function') return c.getRandomValues(new Uint8Array(1))[0] & 15;
    return Math.floor(Math.random() * 16);
  };
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (ch) => {
    const r = random();
    return (ch === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}

export function createQuickKey(file: Pick<File, 'name' | 'size' | 'lastModified'>): string {
  return `${file.name}|${file.size}|${file.lastModified}`;
}

export function isVantorelFile(value: unknown): value is VantorelFile {
  if (!(value instanceof File)) return false;
  const v = value as Partial<VantorelFile>;
  return typeof v.fileId === 'string' && typeof v.quickKey === 'string';
}

/**
 * Gives a file its workbench id. A plain File is marked in place, so one File object keeps one id for
 * its life; asking for a different id on an already marked file answers a new File with the same bytes.
 */
export function wrapAsVantorelFile(file: File, id?: string): VantorelFile {
  let target = file;
  if (isVantorelFile(file)) {
    if (id === undefined || id === file.fileId) return file;
    target = new File([file], file.name, { type: file.type, lastModified: file.lastModified });
  }
  const fileId = id ?? createFileId();
  Object.defineProperty(target, 'fileId', { value: fileId, writable: false, enumerable: true, configurable: false });
  Object.defineProperty(target, 'quickKey', {
    value: createQuickKey(target),
    writable: false,
    enumerable: true,
    configurable: false,
  });
  return target as VantorelFile;
}

/** The stub of a first version. */
export function createNewStub(
  file: File,
  id?: string,
  thumbnailUrl?: string,
  processedFile?: ProcessedFile,
): VantorelFileStub {
  const fileId = id ?? createFileId();
  return {
    id: fileId,
    name: file.name,
    size: file.size,
    type: file.type,
    lastModified: file.lastModified,
    quickKey: createQuickKey(file),
    createdAt: Date.now(),
    originalFileId: fileId,
    versionNumber: 1,
    isLeaf: true,
    toolHistory: [],
    thumbnailUrl,
    processedFile,
  };
}

/** The stub of a new version made from `parentStub` by one tool run. */
export function createChildStub(
  parentStub: VantorelFileStub,
  toolHistoryEntry: ToolHistoryEntry,
  outputFile: File,
  thumbnailUrl?: string,
  processedFile?: ProcessedFile,
): VantorelFileStub {
  const { processedFile: _dropped, ...carried } = parentStub;
  void _dropped;
  const child: VantorelFileStub = {
    ...carried,
    id: createFileId(),
    versionNumber: (parentStub.versionNumber || 1) + 1,
    parentFileId: parentStub.id,
    originalFileId: parentStub.originalFileId || parentStub.id,
    toolHistory: [...(parentStub.toolHistory ?? []), toolHistoryEntry],
    createdAt: Date.now(),
    isLeaf: true,
    name: outputFile.name,
    size: outputFile.size,
    type: outputFile.type,
    lastModified: outputFile.lastModified,
    thumbnailUrl,
    processedFile,
  };
  if (parentStub.localFilePath) child.isDirty = true;
  else delete child.isDirty;
  delete child.diskConflictAt;
  delete child.diskReloadedAt;
  return child;
}

/** Turns tool outputs into the next versions of `parentStub`, in order. */
export async function createVantorelFilesAndStubs(
  outputFiles: File[],
  parentStub: VantorelFileStub,
  toolId: string,
): Promise<{ vantorelFiles: VantorelFile[]; stubs: VantorelFileStub[] }> {
  const vantorelFiles: VantorelFile[] = [];
  const stubs: VantorelFileStub[] = [];
  for (const file of outputFiles) {
    const processed = await engineHooks.generateProcessedFile(file);
    const stub = createChildStub(parentStub, { toolId, timestamp: Date.now() }, file, processed?.thumbnailUrl, processed);
    stubs.push(stub);
    vantorelFiles.push(wrapAsVantorelFile(file, stub.id));
  }
  return { vantorelFiles, stubs };
}

/** A key for caches keyed by file content. */
export function fileCacheKey(file: Blob | null | undefined): string | null {
  if (!file) return null;
  if (isVantorelFile(file)) return `vantorel-${file.fileId}-${file.quickKey}`;
  if (file instanceof File) return `file-${file.name}-${file.size}-${file.lastModified}`;
  const size = (file as { size?: unknown }).size;
  return `blob-${typeof size === 'number' && Number.isFinite(size) ? size : 0}`;
}

export function isFileLike(value: unknown): value is File {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.name === 'string' &&
    typeof v.type === 'string' &&
    typeof v.size === 'number' &&
    typeof v.lastModified === 'number' &&
    typeof v.arrayBuffer === 'function'
  );
}

/** A stub read from storage without the flag counts as derived when it has any sign of a tool run. */
export function inferDerivedFromTool(stub: Partial<VantorelFileStub>): boolean {
  if (typeof stub.derivedFromTool === 'boolean') return stub.derivedFromTool;
  return (stub.toolHistory?.length ?? 0) > 0 || (stub.versionNumber ?? 1) > 1 || !!stub.parentFileId;
}
