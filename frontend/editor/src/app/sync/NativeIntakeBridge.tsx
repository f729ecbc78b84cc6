import { useEffect, useMemo, type ReactNode } from 'react';
import { useFileActions, useFileSelectors } from '../../documents/fileContext/hooks';
import { fileStorage } from '../../documents/storage/fileStorage';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import {
  NativeIntakeTargetProvider,
  takeWaitingNativeFiles,
  type NativeIntakeTarget,
} from '../../desktop/nativeFileIntake';

async function sameBytes(a: Blob, b: Blob): Promise<boolean> {
  if (a.size !== b.size) return false;
  const [x, y] = await Promise.all([a.arrayBuffer(), b.arrayBuffer()]);
  const left = new Uint8Array(x);
  const right = new Uint8Array(y);
  for (let i = 0; i < left.length; i += 1) if (left[i] !== right[i]) return false;
  return true;
}

/**
 * The handed files that are not already open, and the open files a handed one is a copy of. A file the shell reads
 * anew carries the time it was read, so the workbench's own duplicate check (name, size and time) would let the same
 * file in twice: name and bytes decide.
 */
export async function withoutOpenCopies<T extends File>(files: File[], open: readonly T[]): Promise<{ fresh: File[]; copies: T[] }> {
  const fresh: File[] = [];
  const copies: T[] = [];
  for (const file of files) {
    let copy: File | undefined;
    for (const candidate of [...open, ...fresh]) {
      if (candidate.name !== file.name || candidate.size !== file.size) continue;
      if (await sameBytes(candidate, file)) {
        copy = candidate;
        break;
      }
    }
    if (!copy) fresh.push(file);
    else if (open.includes(copy as T) && !copies.includes(copy as T)) copies.push(copy as T);
  }
  return { fresh, copies };
}

type ShowListener = (fileId: string) => void;
const showListeners = new Set<ShowListener>();

/** Calls `listener` with the id of an open file handed over again, to bring it on screen; returns the unsubscribe. */
export function onHandedCopy(listener: ShowListener): () => void {
  showListeners.add(listener);
  return () => showListeners.delete(listener);
}

/** Hands files the shell opened (or another window passed over) to the file context, selected. */
export function NativeIntakeBridge({ children }: { children: ReactNode }) {
  const { actions } = useFileActions();
  const selectors = useFileSelectors();
  const target = useMemo<NativeIntakeTarget>(
    () => ({
      addFiles: async (files) => {
        const { fresh, copies } = await withoutOpenCopies(files, selectors.getFiles());
        if (fresh.length > 0) await actions.addFiles(fresh, { selectFiles: true });
        // A file already open is not added again: it is ticked and brought on screen instead.
        if (copies.length > 0) {
          const ids = copies.map((copy) => copy.fileId);
          const selected = selectors.getSelectedFiles().map((file) => file.fileId);
          actions.setSelectedFiles([...selected.filter((id) => !ids.includes(id)), ...ids]);
          // Newly added files go on screen by themselves; with none, the copy does.
          if (fresh.length === 0) for (const listener of showListeners) listener(ids[ids.length - 1]);
        }
      },
      addStoredFiles: async (ids) => {
        const stubs = await Promise.all([...new Set(ids)].map((id) => fileStorage.getVantorelFileStub(id)));
        const found = stubs.filter((stub): stub is VantorelFileStub => stub !== null);
        if (found.length > 0) await actions.addVantorelFileStubs(found, { selectFiles: true });
      },
    }),
    [actions, selectors],
  );

  // Files that arrived before this target existed.
  useEffect(() => {
    const { files, fileIds } = takeWaitingNativeFiles();
    if (files.length > 0) void target.addFiles(files);
    if (fileIds.length > 0) void target.addStoredFiles(fileIds);
  }, [target]);

  return <NativeIntakeTargetProvider target={target}>{children}</NativeIntakeTargetProvider>;
}
