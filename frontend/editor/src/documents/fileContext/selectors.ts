import { wrapAsVantorelFile, type VantorelFile, type VantorelFileStub } from '../fileIdentity';
import type { FileStore } from './store';

export interface FileContextSelectors {
  getFile(id: string): VantorelFile | undefined;
  getFiles(ids?: string[]): VantorelFile[];
  getVantorelFileStub(id: string): VantorelFileStub | undefined;
  getVantorelFileStubs(ids?: string[]): VantorelFileStub[];
  getAllFileIds(): string[];
  getSelectedFiles(): VantorelFile[];
  getSelectedVantorelFileStubs(): VantorelFileStub[];
  getPinnedFileIds(): string[];
  getPinnedFiles(): VantorelFile[];
  getPinnedVantorelFileStubs(): VantorelFileStub[];
  isFilePinned(file: File): boolean;
  getFilesSignature(): string;
}

/** Selectors that always read the current state and byte map. */
export function createSelectors(store: FileStore, bytes: Map<string, VantorelFile>): FileContextSelectors {
  const getFile = (id: string) => {
    const file = bytes.get(id);
    return file ? wrapAsVantorelFile(file, id) : undefined;
  };
  const getFiles = (ids?: string[]) =>
    (ids ?? store.getState().files.ids).map(getFile).filter((f): f is VantorelFile => !!f);
  const getVantorelFileStub = (id: string) => store.getState().files.byId[id];
  const getVantorelFileStubs = (ids?: string[]) =>
    (ids ?? store.getState().files.ids).map(getVantorelFileStub).filter((s): s is VantorelFileStub => !!s);
  const getPinnedFileIds = () => [...store.getState().pinnedFiles];
  return {
    getFile,
    getFiles,
    getVantorelFileStub,
    getVantorelFileStubs,
    getAllFileIds: () => [...store.getState().files.ids],
    getSelectedFiles: () => getFiles(store.getState().ui.selectedFileIds),
    getSelectedVantorelFileStubs: () => getVantorelFileStubs(store.getState().ui.selectedFileIds),
    getPinnedFileIds,
    getPinnedFiles: () => getFiles(getPinnedFileIds()),
    getPinnedVantorelFileStubs: () => getVantorelFileStubs(getPinnedFileIds()),
    isFilePinned: (file) => {
      const fileId = (file as Partial<VantorelFile>).fileId;
      return typeof fileId === 'string' && store.getState().pinnedFiles.has(fileId);
    },
    getFilesSignature: () => {
      const { ids, byId } = store.getState().files;
      return ids
        .map((id) => {
          const stub = byId[id];
          return stub ? `${id}:${stub.size}:${stub.lastModified}` : '';
        })
        .join('|');
    },
  };
}
