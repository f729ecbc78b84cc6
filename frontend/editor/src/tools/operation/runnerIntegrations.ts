// What the tool runner needs from parts of the interface that plug in later (viewer, workbench
// navigation, analytics, ZIP archives). Each part installs its own functions at start-up; until then
// the defaults below keep every result and simply skip what is missing.

export type WorkbenchViewId = 'viewer' | 'fileEditor';

export interface ToolZipService {
  /** Whether a tool reply is a ZIP archive to expand. */
  isZipResponse(blob: Blob, contentType?: string | null): Promise<boolean>;
  /** The files of a reply archive, expanded as the user's preferences say. */
  extractWithPreferences(blob: Blob, preferences: { autoUnzip: boolean; autoUnzipFileLimit: number }): Promise<File[]>;
  /** One archive of several result files, for their download. */
  createZipFromFiles(files: File[], archiveName: string): Promise<Blob>;
}

export interface ToolRunnerIntegrations {
  trackEvent(name: string, properties: Record<string, unknown>): void;
  setActiveFileId(fileId: string): void;
  setWorkbenchView(view: WorkbenchViewId): void;
  zip: ToolZipService | null;
}

const ZIP_SIGNATURE = [0x50, 0x4b, 0x03, 0x04];

/** A reply is an archive when its type says so or its first bytes are a ZIP local header. */
export async function looksLikeZip(blob: Blob, contentType?: string | null): Promise<boolean> {
  const type = (contentType || blob.type || '').toLowerCase();
  if (type.includes('zip')) return true;
  if (blob.size < ZIP_SIGNATURE.length) return false;
  try {
    const head = new Uint8Array(await blob.slice(0, ZIP_SIGNATURE.length).arrayBuffer());
    return ZIP_SIGNATURE.every((byte, i) => head[i] === byte);
  } catch {
    return false;
  }
}

const defaults: ToolRunnerIntegrations = {
  trackEvent: () => {},
  setActiveFileId: () => {},
  setWorkbenchView: () => {},
  zip: null,
};

const integrations: ToolRunnerIntegrations = { ...defaults };

export function installToolRunnerIntegrations(partial: Partial<ToolRunnerIntegrations>): void {
  Object.assign(integrations, partial);
}

export function resetToolRunnerIntegrations(): void {
  Object.assign(integrations, defaults);
}

export const toolRunnerIntegrations: Readonly<ToolRunnerIntegrations> = integrations;
