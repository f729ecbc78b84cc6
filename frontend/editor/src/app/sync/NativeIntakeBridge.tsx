import { useEffect, useMemo, type ReactNode } from 'react';
import { useFileActions } from '../../documents/fileContext/hooks';
import { fileStorage } from '../../documents/storage/fileStorage';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import {
  NativeIntakeTargetProvider,
  takeWaitingNativeFiles,
  type NativeIntakeTarget,
} from '../../desktop/nativeFileIntake';

/** Hands files the shell opened (or another window passed over) to the file context, selected. */
export function NativeIntakeBridge({ children }: { children: ReactNode }) {
  const { actions } = useFileActions();
  const target = useMemo<NativeIntakeTarget>(
    () => ({
      addFiles: (files) => actions.addFiles(files, { selectFiles: true }),
      addStoredFiles: async (ids) => {
        const stubs = await Promise.all([...new Set(ids)].map((id) => fileStorage.getVantorelFileStub(id)));
        const found = stubs.filter((stub): stub is VantorelFileStub => stub !== null);
        if (found.length > 0) await actions.addVantorelFileStubs(found, { selectFiles: true });
      },
    }),
    [actions],
  );

  // Files that arrived before this target existed.
  useEffect(() => {
    const { files, fileIds } = takeWaitingNativeFiles();
    if (files.length > 0) void target.addFiles(files);
    if (fileIds.length > 0) void target.addStoredFiles(fileIds);
  }, [target]);

  return <NativeIntakeTargetProvider target={target}>{children}</NativeIntakeTargetProvider>;
}
