import './engineSetup';

// Providers of the document model in the provider tree.
/** File context (with persistence on). */
export { FileContextProvider } from './fileContext/FileContextProvider';
/** Folders of the three kinds, merged, with the server's kept in step. */
export { FolderProvider } from './folders/FolderProvider';
/** Restores the last workbench session inside the provider chain. */
export { WorkbenchSessionRestore } from './session/WorkbenchSessionRestore';
