import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { createFileId } from '../../documents';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import {
  maxLimitFor,
  ownCountOf,
  signatureStorage,
  type SavedSignature,
  type SignatureScope,
  type SignatureStorage,
  type StorageType,
} from './signatureStorage';

export type NewSignature = Omit<SavedSignature, 'id' | 'label' | 'scope' | 'createdAt' | 'updatedAt'>;

export type AddResult = { success: true; signature: SavedSignature } | { success: false; reason: 'invalid' | 'limit' };

/** Why a new signature cannot be added (before the store is asked). */
export function addRefusal(signature: NewSignature, ownCount: number, maxLimit: number, scope?: SignatureScope): 'invalid' | 'limit' | null {
  if (signature.type === 'text' ? !signature.signerName?.trim() : !signature.dataUrl) return 'invalid';
  if (ownCount >= maxLimit && scope !== 'shared') return 'limit';
  return null;
}

/** The user's library of saved signatures with its limit, over the page's one store. */
export function useSavedSignatures(storage: SignatureStorage = signatureStorage) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const [savedSignatures, setSaved] = useState<SavedSignature[]>([]);
  const [storageType, setStorageType] = useState<StorageType | null>(storage.getStorageType());
  const [isLoading, setLoading] = useState(true);
  const listRef = useRef(savedSignatures);
  listRef.current = savedSignatures;
  const defaultLabel = t('sign.saved.defaultLabel', 'Signature');

  const reload = useCallback(async () => {
    const [list, caps] = await Promise.all([storage.loadSignatures(), storage.detectCapabilities()]);
    setSaved(list);
    setStorageType(caps.storageType);
    return caps.storageType;
  }, [storage]);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const type = await reload();
        if (live && type === 'backend') {
          const { migrated } = await storage.migrateToBackend();
          if (migrated > 0) {
            console.log(`[useSavedSignatures] Migrated ${migrated} signatures to backend`);
            await reload();
          }
        }
      } catch (error) {
        console.error('[useSavedSignatures] Failed to load signatures:', error);
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [reload, storage]);

  // Another window of this browser changed the list.
  useEffect(() => {
    if (storageType !== 'localStorage') return;
    const onStorage = () => void storage.loadSignatures().then(setSaved);
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, [storageType, storage]);

  const ownCount = ownCountOf(savedSignatures);
  const maxLimit = maxLimitFor(storageType);

  const addSignature = useCallback(
    async (signature: NewSignature, label: string, scope?: SignatureScope): Promise<AddResult> => {
      const refusal = addRefusal(signature, ownCountOf(listRef.current), maxLimit, scope);
      if (refusal) return { success: false, reason: refusal };
      const now = Date.now();
      const record: SavedSignature = {
        ...signature,
        id: createFileId(),
        label: label.trim() || defaultLabel,
        scope: scope ?? (storage.getStorageType() === 'backend' ? 'personal' : 'localStorage'),
        createdAt: now,
        updatedAt: now,
      };
      try {
        await storage.saveSignature(record);
      } catch (error) {
        console.error('[useSavedSignatures] Failed to save signature:', error);
        return { success: false, reason: 'invalid' };
      }
      const stored = storage.getStorageType() === 'localStorage' ? { ...record, scope: 'localStorage' as const } : record;
      setSaved((list) => [stored, ...list]);
      return { success: true, signature: stored };
    },
    [maxLimit, storage, defaultLabel],
  );

  const removeSignature = useCallback(
    async (id: string) => {
      try {
        await storage.deleteSignature(id);
        setSaved((list) => list.filter((s) => s.id !== id));
        return true;
      } catch (error) {
        console.error('[useSavedSignatures] Failed to delete signature:', error);
        return false;
      }
    },
    [storage],
  );

  const updateSignatureLabel = useCallback(
    async (id: string, label: string) => {
      try {
        await storage.updateSignatureLabel(id, label.trim());
        if (storage.getStorageType() === 'backend') await reload();
        else
          setSaved((list) =>
            list.map((s) => (s.id === id ? { ...s, label: label.trim() || s.label || defaultLabel, updatedAt: Date.now() } : s)),
          );
        return true;
      } catch (error) {
        console.error('[useSavedSignatures] Failed to update signature label:', error);
        return false;
      }
    },
    [storage, reload, defaultLabel],
  );

  const replaceSignature = useCallback(
    async (id: string, changes: Partial<SavedSignature>) => {
      const current = listRef.current.find((s) => s.id === id);
      if (!current) return;
      const next = { ...current, ...changes, id, updatedAt: Date.now() };
      try {
        await storage.saveSignature(next);
        setSaved((list) => list.map((s) => (s.id === id ? next : s)));
      } catch (error) {
        console.error('[useSavedSignatures] Failed to replace signature:', error);
      }
    },
    [storage],
  );

  const clearSignatures = useCallback(async () => {
    try {
      await Promise.all(listRef.current.map((s) => storage.deleteSignature(s.id)));
      setSaved([]);
    } catch (error) {
      console.error('[useSavedSignatures] Failed to clear signatures:', error);
    }
  }, [storage]);

  const byTypeCounts = useMemo(() => {
    const counts = { canvas: 0, image: 0, text: 0 };
    for (const s of savedSignatures) counts[s.type] += 1;
    return counts;
  }, [savedSignatures]);

  return {
    savedSignatures,
    ownCount,
    isAtCapacity: ownCount >= maxLimit,
    maxLimit,
    addSignature,
    removeSignature,
    updateSignatureLabel,
    replaceSignature,
    clearSignatures,
    byTypeCounts,
    storageType,
    isLoading,
    isAdmin: Boolean((config as { isAdmin?: boolean } | null)?.isAdmin),
  };
}
