export * from './fileIdentity';
export { installEngineHooks } from './engineHooks';
export { FileContextProvider, setUnlockPromptOpener, type FileContextActions } from './fileContext/FileContextProvider';
export * from './fileContext/hooks';
export type { FileContextState, FileContextAction } from './fileContext/reducer';
export { fileStorage, type StoredFileRecord } from './storage/fileStorage';
export { IndexedDBProvider, useIndexedDB, useStorageRevision } from './storage/IndexedDBProvider';
export * as databaseManager from './storage/databaseManager';
