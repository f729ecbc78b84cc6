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
 * The handed files that are not already open. A file the shell reads anew carries the time it was read, so the
 * workbench's own duplicate check (name, size and time) would let the same file in twice: name and bytes decide.
 */
export async function withoutOpenCopies(files: File[], open: readonly File[]): Promise<File[]> {
  const fresh: File[] = [];
  for (const file of files) {
    const candidates = [...open, ...fresh].filter((o) => o.name === file.name && o.size === file.size);
    let copy = false;
    for (const candidate of candidates) if ((copy = await sameBytes(candidate, file))) break;
    if (!copy) fresh.push(file);
  }
  return fresh;
}

/** Hands files the shell opened (or another window passed over) to the file context, selected. */
export function NativeIntakeBridge({ children }: { children: ReactNode }) {
  const { actions } = useFileActions();
  const selectors = useFileSelectors();
  const target = useMemo<NativeIntakeTarget>(
    () => ({
      addFiles: async (files) => {
        const fresh = await withoutOpenCopies(files, selectors.getFiles());
        if (fresh.length > 0) await actions.addFiles(fresh, { selectFiles: true });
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
