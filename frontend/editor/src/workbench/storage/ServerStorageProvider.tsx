import { lazy, Suspense, useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { Button, Modal } from '../../app/kit';
import { showToast } from '../../app/toast';
import { createFileId, createNewStub, wrapAsVantorelFile, type VantorelFileStub } from '../../documents/fileIdentity';
import { useFileActions } from '../../documents/fileContext/hooks';
import { useFolders } from '../../documents/folders/FolderProvider';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useOptionalIndexedDB } from '../../documents/storage/IndexedDBProvider';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { ServerStorageContext, storageFlags, type ServerStorage } from '../files/serverStorage';
import { looksLikeZip, readHistoryBundle } from './historyBundle';
import { downloadRecord, filesOfDownload, isServerStub, mergeServerFiles, serverFieldsOf } from './serverFiles';
import { statusOf, storageApi } from './storageApi';
import { rootOf, uploadFileChains, type UploadResult } from './upload';
import { chooseHistory, historyAllowed } from './historyPolicy';
import { getFilenameFromHeaders } from '../../services/http/responses';
import './storage.css';

// The sharing dialog loads when a file is first shared: it is not part of the first view.
const ManageSharingDialog = lazy(() => import('./ManageSharingDialog').then((m) => ({ default: m.ManageSharingDialog })));

const hasStoredId = (stub: VantorelFileStub) => stub.remoteStorageId !== undefined && stub.remoteStorageId !== null;

/**
 * The version chains this browser holds of the stored item `stub` belongs to: its own chain first, then every other
 * chain stored under the same id (an item stored through the bulk upload holds several files).
 */
async function itemRoots(stub: VantorelFileStub): Promise<string[]> {
  const roots = [rootOf(stub)];
  if (!hasStoredId(stub)) return roots;
  for (const leaf of await fileStorage.getLeafVantorelFileStubs()) {
    if (hasStoredId(leaf) && String(leaf.remoteStorageId) === String(stub.remoteStorageId)) roots.push(rootOf(leaf));
  }
  return [...new Set(roots)];
}

const STORED_FIELDS = (result: UploadResult): Partial<VantorelFileStub> => ({
  remoteStorageId: result.remoteId,
  remoteStorageUpdatedAt: result.updatedAt,
  remoteOwnedByCurrentUser: true,
  remoteSharedViaLink: false,
});

/** A record's stored version chain, rebuilt from a history bundle's entries under new ids. */
async function storeBundleChains(files: File[], entries: { logicalId: string; rootLogicalId: string; parentLogicalId?: string; versionNumber: number; toolHistory: VantorelFileStub['toolHistory'] }[], fields: Partial<VantorelFileStub>) {
  const ids = new Map(entries.map((e) => [e.logicalId, createFileId()]));
  const lastOfRoot = new Map(entries.map((e, i) => [e.rootLogicalId, i]));
  const stubs: VantorelFileStub[] = [];
  for (const [i, entry] of entries.entries()) {
    const id = ids.get(entry.logicalId)!;
    const stub: VantorelFileStub = {
      ...createNewStub(files[i], id),
      ...fields,
      originalFileId: ids.get(entry.rootLogicalId) ?? ids.get(entries.find((e) => e.rootLogicalId === entry.rootLogicalId)!.logicalId)!,
      versionNumber: entry.versionNumber,
      toolHistory: entry.toolHistory,
      isLeaf: lastOfRoot.get(entry.rootLogicalId) === i,
    };
    // Just fetched from the server, the copy counts as up to date there.
    stub.remoteStorageUpdatedAt = Math.max(fields.remoteStorageUpdatedAt ?? 0, stub.createdAt);
    const parent = entry.parentLogicalId && ids.get(entry.parentLogicalId);
    if (parent) stub.parentFileId = parent;
    await fileStorage.storeVantorelFile(wrapAsVantorelFile(files[i], id), stub);
    stubs.push(stub);
  }
  return stubs;
}

/** Server file storage for the screens: storing, listing, opening, deleting and sharing stored files. */
export function ServerStorageProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const { isAnonymous } = useAccountSession();
  const { actions } = useFileActions();
  const folders = useFolders();
  const storage = useOptionalIndexedDB();
  const [saveFirst, setSaveFirst] = useState<VantorelFileStub | null>(null);
  const [sharing, setSharing] = useState<VantorelFileStub | null>(null);
  const [bulk, setBulk] = useState<VantorelFileStub[] | null>(null);
  const [together, setTogether] = useState<{ stub: VantorelFileStub; others: number } | null>(null);
  const [bulkError, setBulkError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const latest = useRef({ config, isAnonymous, folders, actions, storage });
  latest.current = { config, isAnonymous, folders, actions, storage };

  /** Writes fields into the records in the file context and browser storage. */
  const writeFields = useCallback(async (ids: string[], fields: Partial<VantorelFileStub>) => {
    for (const id of ids) {
      latest.current.actions.updateVantorelFileStub(id, fields);
      await fileStorage.updateFileMetadata(id, fields);
    }
    latest.current.storage?.bumpRevision();
  }, []);

  const markStored = useCallback((result: UploadResult) => writeFields(result.stubs.map((s) => s.id), STORED_FIELDS(result)), [writeFields]);

  const uploadMessage = useCallback(
    (error: unknown, fallback: string) => (statusOf(error) === 403 ? t('storageUpload.featureDisabled', "Saving to the server isn't enabled on this server.") : fallback),
    [t],
  );

  const prepareShare = useCallback(
    async (stub: VantorelFileStub, includeHistory: boolean) => {
      const id = stub.remoteStorageId!;
      chooseHistory(id, includeHistory);
      const roots = await itemRoots(stub);
      const held = (await Promise.all(roots.map((r) => fileStorage.getHistoryChainStubs(r)))).filter((c) => c.length);
      if (held.length) {
        // Every file of the item goes up again, so that a bulk item stays whole.
        const result = await uploadFileChains(roots, id, storageApi, undefined, !includeHistory);
        await writeFields(result.stubs.map((s) => s.id), { remoteStorageUpdatedAt: result.updatedAt });
        return;
      }
      if (includeHistory) return;
      // Not in this browser: the stored copy is cut down to the current version of each of its files.
      const { blob, headers } = await storageApi.download(id);
      const name = getFilenameFromHeaders(headers.get('content-disposition')) ?? stub.name;
      if (!looksLikeZip(headers.get('content-type') || blob.type, name)) return;
      const bundle = await readHistoryBundle(blob);
      if (!bundle || bundle.entries.length <= 1) return;
      const lastOfRoot = new Map(bundle.entries.map((e, i) => [e.rootLogicalId || bundle.manifest.rootLogicalId, i]));
      if (lastOfRoot.size === bundle.entries.length) return;
      const current = [...lastOfRoot.values()].map((i) => ({
        stub: { ...createNewStub(bundle.files[i], bundle.entries[i].logicalId), versionNumber: bundle.entries[i].versionNumber, toolHistory: bundle.entries[i].toolHistory },
        file: bundle.files[i],
      }));
      await uploadFileChains(
        current.map((c) => c.stub.id),
        id,
        storageApi,
        { chain: async (root) => current.filter((c) => c.stub.id === root).map((c) => c.stub), bytes: async (fileId) => current.find((c) => c.stub.id === fileId)?.file ?? null },
        true,
      );
    },
    [writeFields],
  );

  const server = useMemo<ServerStorage>(
    () => ({
      mergeServerFiles: (local, flags) => {
        const { config: c, isAnonymous: anonymous, folders: f } = latest.current;
        return mergeServerFiles(local, {
          api: storageApi,
          storageEnabled: flags.storageEnabled,
          shareLinksEnabled: storageFlags(c).shareLinksEnabled,
          isAnonymous: anonymous,
          knownFolder: (id) => f.foldersById.has(id),
          persist: (id, fields) => fileStorage.updateFileMetadata(id, fields),
          pullFailed: (unauthorized) =>
            showToast({
              alertType: 'warning',
              durationMs: 5000,
              title: unauthorized
                ? t('fileSync.pullFailed.signInTitle', 'Sign-in required to load cloud files')
                : t('fileSync.pullFailed.unreachableTitle', 'Could not reach the cloud library'),
              body: t('fileSync.pullFailed.body', 'Showing only files cached in this browser. Refresh to retry once the connection is back.'),
            }),
        });
      },

      openServerStubs: async (stubs) => {
        const opened: string[] = [];
        const failures: { name: string; status?: number }[] = [];
        for (const stub of stubs) {
          if (!isServerStub(stub)) {
            opened.push(stub.id);
            continue;
          }
          try {
            const { blob, headers } = await downloadRecord(storageApi, stub);
            const fields = serverFieldsOf(stub);
            const name = getFilenameFromHeaders(headers.get('content-disposition')) ?? stub.name;
            const bundle = looksLikeZip(headers.get('content-type') || blob.type, name) ? await readHistoryBundle(blob) : null;
            let records: VantorelFileStub[];
            if (bundle && bundle.files.length) records = await storeBundleChains(bundle.files, bundle.entries, fields);
            else {
              const [file] = await filesOfDownload(blob, headers, stub.name, true);
              const fresh = createNewStub(file);
              const record = { ...fresh, ...fields, remoteStorageUpdatedAt: Math.max(fields.remoteStorageUpdatedAt ?? 0, fresh.createdAt) };
              await fileStorage.storeVantorelFile(wrapAsVantorelFile(file, record.id), record);
              records = [record];
            }
            const leaves = records.filter((r) => r.isLeaf);
            opened.push(...(await latest.current.actions.addVantorelFileStubs(leaves, { selectFiles: false })));
          } catch (error) {
            console.error('[fileSyncService] could not open a server file', error);
            failures.push({ name: stub.name, status: statusOf(error) });
          }
        }
        latest.current.storage?.bumpRevision();
        if (failures.length) {
          const [first] = failures;
          showToast({
            alertType: 'warning',
            durationMs: 5000,
            title: t('fileSync.openFailed.title', "Some files couldn't be opened"),
            body:
              failures.length > 1
                ? t('fileSync.openFailed.multiple', 'Couldn\'t open {{count}} files including "{{name}}".', { count: failures.length, name: first.name })
                : first.status
                  ? t('fileSync.openFailed.singleWithStatus', 'Couldn\'t open "{{name}}" (HTTP {{status}}).', { name: first.name, status: first.status })
                  : t('fileSync.openFailed.single', 'Couldn\'t open "{{name}}".', { name: first.name }),
          });
          return null;
        }
        return opened;
      },

      uploadFileChain: async (stub) => {
        const storedId = stub.remoteStorageId ?? undefined;
        const withHistory = await historyAllowed(storageApi, storedId);
        await markStored(await uploadFileChains(await itemRoots(stub), storedId, storageApi, undefined, !withHistory));
      },

      openBulkUpload: (stubs) => {
        setBulkError(null);
        setBulk(stubs);
      },

      shareFile: (stub) => {
        if (!hasStoredId(stub) || stub.remoteOwnedByCurrentUser === false) return setSaveFirst(stub);
        // A file stored in one item with others is shared with them, or moved into an item of its own first.
        void itemRoots(stub).then(
          (roots) => (roots.length > 1 ? setTogether({ stub, others: roots.length - 1 }) : setSharing(stub)),
          () => setSharing(stub),
        );
      },

      deleteStoredFile: async (stub) => {
        if (stub.remoteStorageId === undefined || stub.remoteStorageId === null) return;
        await storageApi.deleteFile(stub.remoteStorageId);
      },

      downloadStoredFile: async (stub) => {
        const { blob, headers } = await downloadRecord(storageApi, stub);
        return (await filesOfDownload(blob, headers, stub.name, true))[0];
      },
    }),
    [t, markStored],
  );

  const saveFailed = (error: unknown) =>
    showToast({
      alertType: 'error',
      durationMs: 3000,
      title: t('storageShare.saveFailedTitle', "Couldn't save to server"),
      body: uploadMessage(error, t('storageShare.saveFailed', 'Failed to save the file to the server. Please try again.')),
    });

  const saveAndShare = async (stub: VantorelFileStub) => {
    setBusy(true);
    try {
      const storedId = stub.remoteOwnedByCurrentUser === false ? undefined : (stub.remoteStorageId ?? undefined);
      const withHistory = await historyAllowed(storageApi, storedId);
      const result = await uploadFileChains(storedId === undefined ? [rootOf(stub)] : await itemRoots(stub), storedId, storageApi, undefined, !withHistory);
      try {
        await markStored(result);
      } catch (e) {
        console.error('Saved to server, but failed to sync local file metadata:', e);
      }
      setSaveFirst(null);
      setSharing({ ...stub, ...STORED_FIELDS(result) });
    } catch (error) {
      console.error('[ServerStorage] could not save before sharing', error);
      saveFailed(error);
    } finally {
      setBusy(false);
    }
  };

  /** Stores the file's chain as an item of its own, leaving the item it was stored in as it is, then shares it. */
  const splitAndShare = async (stub: VantorelFileStub) => {
    setBusy(true);
    try {
      const result = await uploadFileChains([rootOf(stub)], undefined, storageApi);
      await markStored(result);
      await writeFields(result.stubs.map((s) => s.id), { remoteHasShareLinks: false });
      setTogether(null);
      setSharing({ ...stub, ...STORED_FIELDS(result), remoteHasShareLinks: false });
    } catch (error) {
      console.error('[ServerStorage] could not store the file on its own', error);
      saveFailed(error);
    } finally {
      setBusy(false);
    }
  };

  const uploadBulk = async (stubs: VantorelFileStub[]) => {
    setBusy(true);
    try {
      const stored = new Set(stubs.map((s) => s.remoteStorageId).filter((id) => id !== undefined && id !== null).map(String));
      const sameItem = stored.size === 1 && stubs.every(hasStoredId) ? stubs[0].remoteStorageId! : undefined;
      // Updating an item keeps every file it holds, not only the selected ones.
      const roots = sameItem === undefined ? stubs.map(rootOf) : [...new Set([...stubs.map(rootOf), ...(await itemRoots(stubs[0]))])];
      const withHistory = await historyAllowed(storageApi, sameItem);
      const result = await uploadFileChains(roots, sameItem, storageApi, undefined, !withHistory);
      await markStored(result);
      showToast({ alertType: 'success', title: t('storageUpload.success', 'Uploaded to server') });
      setBulk(null);
    } catch (error) {
      console.error('[ServerStorage] bulk upload failed', error);
      setBulkError(uploadMessage(error, t('storageUpload.failure', 'Upload failed. Please check your login and storage settings.')));
    } finally {
      setBusy(false);
    }
  };

  return (
    <ServerStorageContext.Provider value={server}>
      {children}
      {saveFirst && (
        <Modal
          open
          width="sm"
          onClose={() => setSaveFirst(null)}
          title={t('storageShare.saveFirstTitle', 'Share file')}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={() => setSaveFirst(null)} />
              <Button text={t('storageShare.saveAndShare', 'Save to server & share')} disabled={busy} onClick={() => void saveAndShare(saveFirst)} />
            </div>
          }
        >
          <h3>{t('storageShare.saveFirstHeading', 'Save this file to the server to share it')}</h3>
          <p>{t('storageShare.saveFirstBody', "Sharing works on files saved to the server. We'll save it to your files, then continue to sharing.")}</p>
        </Modal>
      )}
      {together && (
        <Modal
          open
          width="sm"
          onClose={() => setTogether(null)}
          title={t('storageShare.togetherTitle', 'Stored together with other files')}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={() => setTogether(null)} />
              <Button variant="secondary" text={t('storageShare.togetherSplit', 'Share this file alone')} disabled={busy} onClick={() => void splitAndShare(together.stub)} />
              <Button
                text={t('storageShare.togetherAll', 'Share all {{number}} files', { number: together.others + 1 })}
                disabled={busy}
                onClick={() => {
                  setSharing(together.stub);
                  setTogether(null);
                }}
              />
            </div>
          }
        >
          <p>
            {t(
              'storageShare.togetherBody',
              '"{{name}}" is stored on the server in one item with {{number}} other files. Share the whole item, or store this file as an item of its own and share only that.',
              { name: together.stub.name, number: together.others },
            )}
          </p>
        </Modal>
      )}
      {sharing && (
        <Suspense fallback={null}>
          <ManageSharingDialog
            stub={sharing}
            onClose={() => setSharing(null)}
            prepareShare={prepareShare}
            setHasShareLinks={(stub, has) => void writeFields([stub.id], { remoteHasShareLinks: has })}
          />
        </Suspense>
      )}
      {bulk && (
        <Modal
          open
          width="sm"
          onClose={() => setBulk(null)}
          title={t('storageUpload.bulkTitle', 'Upload selected files')}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={() => setBulk(null)} />
              <Button text={t('storageUpload.uploadButton', 'Upload to Server')} disabled={busy} onClick={() => void uploadBulk(bulk)} />
            </div>
          }
        >
          <p>{t('storageUpload.bulkDescription', 'This uploads the selected files to your server storage.')}</p>
          <p className="ph-no-capture">
            {t('storageUpload.fileCount', '{{count}} files', { count: bulk.length })}: {bulk.slice(0, 3).map((s) => s.name).join(', ')}
            {bulk.length > 3 && t('storageUpload.more', ' +{{count}} more', { count: bulk.length - 3 })}
          </p>
          {bulkError && (
            <p role="alert" className="sharing__error">
              <strong>{t('storageUpload.errorTitle', 'Upload failed')}</strong> {bulkError}
            </p>
          )}
        </Modal>
      )}
    </ServerStorageContext.Provider>
  );
}

