import type { VantorelFileStub } from '../../documents/fileIdentity';
import { fileStorage } from '../../documents/storage/fileStorage';
import { buildHistoryBundle, safeName, writeHistoryBundle, type BundleSource, type HistoryBundleManifest } from './historyBundle';
import { parseTime } from './serverFiles';
import { storageApi, type StorageApi } from './storageApi';

// Storing version chains on the server: the final file, its history bundle and an audit log of the same manifest.

export interface UploadResult {
  remoteId: number | string;
  updatedAt: number;
  /** Every stub of the uploaded chains. */
  stubs: VantorelFileStub[];
}

/** Browser storage as the source of chains and bytes. */
export const browserSource: BundleSource = {
  chain: (rootId) => fileStorage.getHistoryChainStubs(rootId),
  bytes: (id) => fileStorage.getVantorelFile(id),
};

export const rootOf = (stub: Pick<VantorelFileStub, 'id' | 'originalFileId'>) => stub.originalFileId || stub.id;

/** The final file of a chain: its last version that is not explicitly a non-leaf, else its last version. */
export const finalOf = (chain: VantorelFileStub[]) => [...chain].reverse().find((s) => s.isLeaf !== false) ?? chain[chain.length - 1];

async function send(
  api: Pick<StorageApi, 'storeFile' | 'updateFile'>,
  file: File,
  historyBundle: File,
  manifest: HistoryBundleManifest,
  storedId: number | string | undefined,
): Promise<{ remoteId: number | string; updatedAt: number }> {
  const form = new FormData();
  form.append('file', file, file.name);
  form.append('historyBundle', historyBundle, historyBundle.name);
  form.append('auditLog', new File([JSON.stringify(manifest, null, 2)], 'audit-log.json', { type: 'application/json' }), 'audit-log.json');
  if (storedId !== undefined && storedId !== null && storedId !== '') {
    const answer = await api.updateFile(storedId, form);
    return { remoteId: storedId, updatedAt: parseTime(answer.updatedAt) ?? Date.now() };
  }
  const answer = await api.storeFile(form);
  if (answer.id === undefined || answer.id === null) throw new Error('Missing stored file ID in response.');
  return { remoteId: answer.id, updatedAt: parseTime(answer.updatedAt) ?? Date.now() };
}

async function finalFile(stub: VantorelFileStub, source: BundleSource): Promise<File> {
  const bytes = await source.bytes(stub.id);
  if (!bytes) throw new Error('Missing final file data for sharing.');
  return new File([bytes], stub.name, { type: stub.type || bytes.type, lastModified: stub.lastModified });
}

/** Stores (or, with `storedId`, updates) the version chain of `rootId` with its whole history. */
export async function uploadFileChain(
  rootId: string,
  storedId?: number | string,
  api: Pick<StorageApi, 'storeFile' | 'updateFile'> = storageApi,
  source: BundleSource = browserSource,
): Promise<UploadResult> {
  const chain = await source.chain(rootId);
  if (!chain.length) throw new Error('No history chain found.');
  const file = await finalFile(finalOf(chain), source);
  const bundle = await buildHistoryBundle([rootId], source);
  return { ...(await send(api, file, bundle.file, bundle.manifest, storedId)), stubs: chain };
}

/**
 * Stores several chains as one stored item: the `file` part is the single final file, or the flat bundle
 * "shared-files.zip" of all final files; the history bundle covers every root.
 */
export async function uploadFileChains(
  rootIds: string[],
  storedId?: number | string,
  api: Pick<StorageApi, 'storeFile' | 'updateFile'> = storageApi,
  source: BundleSource = browserSource,
  currentOnly = false,
): Promise<UploadResult> {
  const roots = [...new Set(rootIds)];
  const chains: VantorelFileStub[][] = [];
  const seen = new Set<string>();
  for (const root of roots) {
    const chain = (await source.chain(root)).filter((s) => !seen.has(s.id));
    if (!chain.length) throw new Error('No history chain found.');
    chain.forEach((s) => seen.add(s.id));
    chains.push(chain);
  }
  const finals = chains.map(finalOf);
  const file = finals.length === 1 ? await finalFile(finals[0], source) : (await writeHistoryBundle(finals.map((f) => [f]), source.bytes, 'shared-files.zip', true)).file;
  const bundle = currentOnly
    ? await writeHistoryBundle(finals.map((f) => [f]), source.bytes, `${safeName(finals[0].name)}-history.zip`, true)
    : await buildHistoryBundle(roots, source);
  return { ...(await send(api, file, bundle.file, bundle.manifest, storedId)), stubs: chains.flat() };
}
