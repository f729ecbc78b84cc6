import { createContext, useContext } from 'react';
import type { VantorelFileStub } from '../../documents/fileIdentity';

/**
 * What the file screens ask of server file storage. The storage client fills it in; without a server that offers
 * storage (its `storageEnabled` flag off) the library is this browser's alone and these calls are never offered.
 */
export interface ServerStorage {
  /** The browser's leaves merged with the server's and the share links' records. */
  mergeServerFiles(local: VantorelFileStub[], flags: { storageEnabled: boolean; sharingEnabled: boolean }): Promise<VantorelFileStub[]>;
  /** Brings server and link records into the workbench; answers their new ids, or null when some could not be. */
  openServerStubs(stubs: VantorelFileStub[]): Promise<string[] | null>;
  /** Uploads the history chain of a browser file (or updates its stored copy). */
  uploadFileChain(stub: VantorelFileStub): Promise<void>;
  /** Opens the bulk upload dialog for browser records not yet stored. */
  openBulkUpload(stubs: VantorelFileStub[]): void;
  /** Opens sharing for a record: the sharing dialog when it is stored, else the offer to store it first. */
  shareFile(stub: VantorelFileStub): void;
  /** Deletes a stored file from the server. */
  deleteStoredFile(stub: VantorelFileStub): Promise<void>;
  /** Downloads a server or link record: the body, its name and content type. */
  downloadStoredFile(stub: VantorelFileStub): Promise<File>;
}

const unavailable = async (): Promise<never> => {
  throw new Error('Server file storage is not available.');
};

export const NO_SERVER_STORAGE: ServerStorage = {
  mergeServerFiles: async (local) => local,
  openServerStubs: unavailable,
  uploadFileChain: unavailable,
  openBulkUpload: () => undefined,
  shareFile: () => undefined,
  deleteStoredFile: unavailable,
  downloadStoredFile: unavailable,
};

export const ServerStorageContext = createContext<ServerStorage>(NO_SERVER_STORAGE);

export const useServerStorage = () => useContext(ServerStorageContext);

/** The storage flags of the server's configuration; a missing flag means off. */
export function storageFlags(config: Record<string, unknown> | null) {
  const storageEnabled = config?.storageEnabled === true;
  const sharingEnabled = storageEnabled && config?.storageSharingEnabled === true;
  return { storageEnabled, sharingEnabled, shareLinksEnabled: sharingEnabled && config?.storageShareLinksEnabled === true };
}
