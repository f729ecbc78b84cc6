import type { ToolHistoryEntry, VantorelFileStub } from '../../documents/fileIdentity';
import { zipService, type ZipService } from '../../documents/intake/zipService';

// History bundles: a zip with every version of one or more version chains and a manifest naming them, so that
// whoever opens a stored file gets its chain back.

export const MANIFEST_NAME = 'vantorel-share.json';

export interface HistoryBundleEntry {
  logicalId: string;
  rootLogicalId: string;
  parentLogicalId?: string;
  versionNumber: number;
  name: string;
  type: string;
  size: number;
  lastModified: number;
  toolHistory: ToolHistoryEntry[];
  filePath: string;
  isLeaf: boolean;
}

export interface HistoryBundleManifest {
  schemaVersion: 1;
  rootLogicalId: string;
  rootLogicalIds: string[];
  createdAt: number;
  entries: HistoryBundleEntry[];
}

export interface HistoryBundle {
  file: File;
  manifest: HistoryBundleManifest;
}

/** A name safe as the last part of a zip path: trimmed, separators and reserved characters replaced, never empty. */
export function safeName(name: string | undefined): string {
  const cleaned = (name ?? '').trim().replace(/[\\/:*?"<>|]/g, '_');
  return cleaned || 'file';
}

/** Where a version's bytes and stub come from when a bundle is written. */
export interface BundleSource {
  chain(rootId: string): Promise<VantorelFileStub[]>;
  bytes(id: string): Promise<Blob | null>;
}

/**
 * Writes the bundle of the given chains. `flat` writes each stub as its own root, as a leaf, without parents: the
 * bundle of several current files.
 */
export async function writeHistoryBundle(chains: VantorelFileStub[][], bytes: BundleSource['bytes'], name: string, flat = false): Promise<HistoryBundle> {
  const zipEntries: { path: string; data: Blob | string }[] = [];
  const entries: HistoryBundleEntry[] = [];
  const roots: string[] = [];
  for (const chain of chains) {
    const chainRoot = chain[0].originalFileId || chain[0].id;
    if (!flat) roots.push(chainRoot);
    for (const stub of chain) {
      const data = await bytes(stub.id);
      if (!data) throw new Error(`Missing file data for ${stub.name || stub.id}`);
      const filePath = `files/${stub.id}/${safeName(stub.name)}`;
      zipEntries.push({ path: filePath, data });
      if (flat) roots.push(stub.id);
      const entry: HistoryBundleEntry = {
        logicalId: stub.id,
        rootLogicalId: flat ? stub.id : chainRoot,
        versionNumber: stub.versionNumber || 1,
        name: stub.name,
        type: stub.type,
        size: stub.size,
        lastModified: stub.lastModified,
        toolHistory: stub.toolHistory ?? [],
        filePath,
        isLeaf: flat ? true : stub.isLeaf !== false,
      };
      if (!flat && stub.parentFileId) entry.parentLogicalId = stub.parentFileId;
      entries.push(entry);
    }
  }
  const manifest: HistoryBundleManifest = { schemaVersion: 1, rootLogicalId: roots[0], rootLogicalIds: roots, createdAt: Date.now(), entries };
  zipEntries.push({ path: MANIFEST_NAME, data: JSON.stringify(manifest, null, 2) });
  const blob = await zipService.createZip(zipEntries);
  return { file: new File([blob], name, { type: 'application/zip' }), manifest };
}

/** The bundle of the chains of the given root file ids (duplicates dropped, order kept). */
export async function buildHistoryBundle(rootIds: string[], source: BundleSource): Promise<HistoryBundle> {
  const chains: VantorelFileStub[][] = [];
  for (const rootId of [...new Set(rootIds)]) {
    const chain = await source.chain(rootId);
    if (!chain.length) throw new Error('No history chain found for file.');
    chains.push(chain);
  }
  const first = chains[0]?.[0];
  const name = first ? `${safeName(first.name)}-history.zip` : 'shared-history.zip';
  return writeHistoryBundle(chains, source.bytes, name);
}

export interface ReadBundle {
  manifest: HistoryBundleManifest;
  rootOrder: string[];
  entries: HistoryBundleEntry[];
  files: File[];
}

/** Whether a downloaded body is to be read as a zip. */
export const looksLikeZip = (contentType: string | null | undefined, name: string | null | undefined) =>
  (contentType ?? '').toLowerCase().includes('zip') || (name ?? '').toLowerCase().endsWith('.zip');

const text = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** A manifest entry with every field checked; anything that is not an entry object is refused. */
function checkedEntry(raw: unknown): HistoryBundleEntry {
  if (!raw || typeof raw !== 'object') throw new Error('Invalid history manifest entry.');
  const e = raw as Record<string, unknown>;
  const filePath = text(e.filePath);
  const logicalId = text(e.logicalId);
  if (!filePath || !logicalId) throw new Error('Invalid history manifest entry.');
  const entry: HistoryBundleEntry = {
    logicalId,
    rootLogicalId: text(e.rootLogicalId),
    versionNumber: num(e.versionNumber, 1),
    name: text(e.name),
    type: text(e.type),
    size: num(e.size, 0),
    lastModified: num(e.lastModified, Date.now()),
    toolHistory: Array.isArray(e.toolHistory)
      ? e.toolHistory
          .filter((h): h is Record<string, unknown> => !!h && typeof h === 'object')
          .map((h) => ({ toolId: text(h.toolId), timestamp: num(h.timestamp, 0) }))
      : [],
    filePath,
    isLeaf: e.isLeaf !== false,
  };
  if (typeof e.parentLogicalId === 'string' && e.parentLogicalId) entry.parentLogicalId = e.parentLogicalId;
  return entry;
}

/**
 * Reads a history bundle: its manifest, root order, entries sorted root by root and by version, and one file per
 * entry. Answers null for a zip without a manifest (an ordinary archive). The archive is read within the intake's
 * limits and manifest paths are only looked up among the archive's entries.
 */
export async function readHistoryBundle(blob: Blob, service: ZipService = zipService): Promise<ReadBundle | null> {
  const zip = await service.openForLookup(blob);
  if (!zip.has(MANIFEST_NAME)) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(new TextDecoder().decode(await zip.read(MANIFEST_NAME)));
  } catch {
    throw new Error('Invalid history manifest.');
  }
  if (!parsed || typeof parsed !== 'object' || !Array.isArray((parsed as { entries?: unknown }).entries)) throw new Error('Invalid history manifest.');
  const raw = parsed as Record<string, unknown>;
  const manifestRoot = text(raw.rootLogicalId);
  const entries = (raw.entries as unknown[]).map(checkedEntry).map((e) => ({ ...e, rootLogicalId: e.rootLogicalId || manifestRoot }));
  const listed = Array.isArray(raw.rootLogicalIds) ? raw.rootLogicalIds.filter((r): r is string => typeof r === 'string') : [];
  const rootOrder = listed.length ? listed : [...new Set(entries.map((e) => e.rootLogicalId))];
  const position = (root: string) => {
    const i = rootOrder.indexOf(root);
    return i < 0 ? rootOrder.length : i;
  };
  const sorted = entries
    .map((e, i) => ({ e, i }))
    .sort((a, b) => position(a.e.rootLogicalId) - position(b.e.rootLogicalId) || a.e.versionNumber - b.e.versionNumber || a.i - b.i)
    .map(({ e }) => e);
  const files: File[] = [];
  for (const entry of sorted) {
    if (!zip.has(entry.filePath)) throw new Error(`Missing file entry ${entry.filePath}`);
    const bytes = await zip.read(entry.filePath);
    files.push(new File([bytes as Uint8Array<ArrayBuffer>], safeName(entry.name), { type: entry.type, lastModified: entry.lastModified }));
  }
  const manifest: HistoryBundleManifest = {
    schemaVersion: 1,
    rootLogicalId: manifestRoot || rootOrder[0] || '',
    rootLogicalIds: listed,
    createdAt: num(raw.createdAt, 0),
    entries: sorted,
  };
  return { manifest, rootOrder, entries: sorted, files };
}

/** The current file of each root (the last entry of each root, in root order). */
export function currentFiles(bundle: ReadBundle): File[] {
  const last = new Map<string, File>();
  bundle.entries.forEach((entry, i) => last.set(entry.rootLogicalId, bundle.files[i]));
  return [...bundle.rootOrder.filter((r) => last.has(r)), ...[...last.keys()].filter((r) => !bundle.rootOrder.includes(r))].map((r) => last.get(r)!);
}

const ZIPPED_EXTENSIONS = ['pdf', 'doc', 'docx', 'ppt', 'pptx', 'xls', 'xlsx', 'png', 'jpg', 'jpeg', 'tif', 'tiff', 'txt', 'csv', 'rtf', 'html', 'epub'];

/** The name a server file is shown under. */
export function serverDisplayName(fileName: string | null | undefined): string {
  const name = (fileName ?? '').trim();
  if (!name) return 'server-file';
  if (name.endsWith('-history.zip') && name.length > '-history.zip'.length) return name.slice(0, -'-history.zip'.length);
  const m = /\.([a-z0-9]+)\.zip$/i.exec(name);
  if (m && ZIPPED_EXTENSIONS.includes(m[1].toLowerCase())) return name.slice(0, -'.zip'.length);
  return name;
}
