import { useEffect, useMemo, useRef, useState } from 'react';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { createFileId, createNewStub, createQuickKey, wrapAsVantorelFile, type VantorelFile, type VantorelFileStub } from '../../documents/fileIdentity';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { useStorageRevision } from '../../documents';
import { useOptionalFolders } from '../../documents/folders/FolderProvider';
import { createRefreshThrottle, duplicateName } from '../chrome/fileSidebarModel';
import { usePendingDeletes } from './deferredDelete';
import { storageFlags, useServerStorage } from './serverStorage';

/**
 * The library's records: stored leaves, merged with the server's, refreshed on every storage change at most once
 * per 300 ms. A run whose results arrive after a newer run started is dropped; unmounting drops all.
 */
export function useLibraryRecords(): {
  records: VantorelFileStub[];
  /** Records this browser holds (the rest came from the server or a share link). */
  browserIds: ReadonlySet<string>;
  loading: boolean;
  error: string | null;
  refresh(): void;
} {
  const revision = useStorageRevision();
  const server = useServerStorage();
  const { config } = useAppConfig();
  const { user, isAnonymous } = useAccountSession();
  const flags = storageFlags(config);
  const signedInAs = user && !isAnonymous ? user.id : null;
  // The merge keeps a record in its folder only when that folder is known; the folders load (and the server's are
  // pulled) beside the first read, so the merge is made again once they are known.
  const folders = useOptionalFolders();
  const foldersById = folders?.foldersById;
  const knownFolders = useMemo(() => (foldersById ? [...foldersById.keys()].sort().join('\n') : ''), [foldersById]);
  const [records, setRecords] = useState<VantorelFileStub[]>([]);
  const [browserIds, setBrowserIds] = useState<ReadonlySet<string>>(() => new Set());
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const generation = useRef(0);
  const latest = useRef({ server, flags, isAnonymous });
  latest.current = { server, flags, isAnonymous };

  const throttle = useMemo(
    () =>
      createRefreshThrottle(() => {
        const run = ++generation.current;
        void (async () => {
          try {
            const leaves = (await fileStorage.getLeafVantorelFileStubs()).filter((s) => s.isLeaf !== false);
            if (run !== generation.current) return;
            setRecords(leaves);
            setBrowserIds(new Set(leaves.map((l) => l.id)));
            const { server: s, flags: f, isAnonymous: anonymous } = latest.current;
            const merged = f.storageEnabled && !anonymous ? await s.mergeServerFiles(leaves, f) : leaves;
            if (run !== generation.current) return;
            setRecords(merged);
            setError(null);
          } catch (e) {
            console.error('[FilesPageContext] refresh failed', e);
            if (run === generation.current) setError(e instanceof Error && e.message ? e.message : 'Failed to load files');
          } finally {
            if (run === generation.current) setLoading(false);
          }
        })();
      }),
    [],
  );
  // Whether server storage is on and who is signed in can become known after the first read: the server's files
  // join then, not only on the next change in the store.
  useEffect(() => {
    throttle.trigger();
  }, [revision, throttle, flags.storageEnabled, flags.sharingEnabled, flags.shareLinksEnabled, signedInAs, knownFolders]);
  useEffect(
    () => () => {
      throttle.cancel();
      generation.current += 1;
    },
    [throttle],
  );
  const pending = usePendingDeletes();
  const shown = useMemo(() => (pending.size ? records.filter((r) => !pending.has(r.id)) : records), [records, pending]);
  return { records: shown, browserIds, loading, error, refresh: throttle.trigger };
}

/** A new name written into storage and, when open, the workbench; the quick key follows the name. */
export async function renameRecord(
  stub: VantorelFileStub,
  name: string,
  workbench: { has(id: string): boolean; update(id: string, changes: Partial<VantorelFileStub>): void },
): Promise<void> {
  const quickKey = createQuickKey({ name, size: stub.size, lastModified: stub.lastModified });
  const stored = await fileStorage.getVantorelFileStub(stub.id);
  if (stored && !(await fileStorage.updateFileMetadata(stub.id, { name, quickKey }))) throw new Error('storage refused the new name');
  if (workbench.has(stub.id)) workbench.update(stub.id, { name, quickKey });
}

/** A new browser record with the same bytes, folder, labels and stored thumbnail, under the first free copy name. */
export async function duplicateRecord(stub: VantorelFileStub, bytes: VantorelFile | File | null, takenNames: Iterable<string>): Promise<VantorelFileStub> {
  const source = bytes ?? (await fileStorage.getVantorelFile(stub.id));
  if (!source) throw new Error(`${stub.name} has no readable bytes`);
  const name = duplicateName(stub.name, takenNames);
  const copy = new File([source], name, { type: stub.type || source.type, lastModified: Date.now() });
  const thumbnail = stub.thumbnailUrl && !stub.thumbnailUrl.startsWith('blob:') ? stub.thumbnailUrl : undefined;
  const next = createNewStub(copy, createFileId(), thumbnail);
  next.folderId = stub.folderId ?? null;
  if (stub.classificationLabels) next.classificationLabels = [...stub.classificationLabels];
  await fileStorage.storeVantorelFile(wrapAsVantorelFile(copy, next.id), next);
  return next;
}
