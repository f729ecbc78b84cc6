// What a download of the shown file writes: the stored version, never the engine's rewrite of it.

export interface StoredVersionDeps {
  /** The shown file and its workbench id (null for a previewed file), or null while nothing is shown. */
  shown(): { file: File; fileId: string | null } | null;
  /** The viewer holds edits not yet written as a version. */
  hasPendingEdits(): boolean;
  /** The workbench's current record of a file id. */
  storedFile(fileId: string): File | undefined;
  carriesSignature(file: Blob): Promise<boolean>;
  /** Asks the user whether to write edits into a signed file (which breaks its signature). */
  askSignedRewrite(): Promise<boolean>;
  /** Writes the pending edits as one version; answers its id, or null when the write failed. */
  writePendingEdits(): Promise<string | null>;
}

/**
 * The file a download writes: the stored file while nothing is pending; else the one version the pending edits make,
 * written first. A signed file is rewritten only when the user agrees. Null cancels the download.
 */
export async function storedVersionForDownload(deps: StoredVersionDeps): Promise<File | null> {
  const shown = deps.shown();
  if (!shown) return null;
  if (shown.fileId === null) return shown.file;
  const stored = deps.storedFile(shown.fileId) ?? shown.file;
  if (!deps.hasPendingEdits()) return stored;
  if ((await deps.carriesSignature(stored)) && !(await deps.askSignedRewrite())) return null;
  const written = await deps.writePendingEdits();
  return written ? (deps.storedFile(written) ?? null) : null;
}
