import { seam } from '../app/seam';
import './engineSetup';

// Seams of the document model in the provider tree; each is replaced by its real provider.
/** File context (with persistence on). */
export { FileContextProvider } from './fileContext/FileContextProvider';
export const FolderProvider = seam('FolderProvider');
/** Restores the last workbench session inside the provider chain. */
export { WorkbenchSessionRestore } from './session/WorkbenchSessionRestore';
