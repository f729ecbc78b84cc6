import { apiClient } from '../../services/http/apiClient';
import { createFileFromApiResponse } from '../../services/http/responses';
import { createChildStub, wrapAsVantorelFile, type ProcessedFile, type VantorelFile, type VantorelFileStub } from '../fileIdentity';

export const REMOVE_PASSWORD_PATH = '/api/v1/security/remove-password';

export class UnlockError extends Error {
  constructor(
    readonly key: 'missingFile' | 'emptyResponse',
    message: string,
  ) {
    super(message);
    this.name = 'UnlockError';
  }
}

export interface UnlockDeps {
  getFile(id: string): VantorelFile | undefined;
  getStub(id: string): VantorelFileStub | undefined;
  generateProcessedFile(file: File): Promise<ProcessedFile | undefined>;
  consumeFiles(inputFileIds: string[], outputFiles: VantorelFile[], outputStubs: VantorelFileStub[]): Promise<string[]>;
}

/**
 * Sends the locked file and the password once to the processing server's password removal; the
 * unlocked reply replaces the locked file as its next version. The password is not kept anywhere.
 */
export async function unlockFile(deps: UnlockDeps, id: string, password: string): Promise<string> {
  const locked = deps.getFile(id);
  const stub = deps.getStub(id);
  if (!locked || !stub) throw new UnlockError('missingFile', 'The selected file is no longer available.');
  const form = new FormData();
  form.append('fileInput', locked, locked.name);
  form.append('password', password);
  const response = await apiClient.post<Blob>(REMOVE_PASSWORD_PATH, form, { responseType: 'blob', suppressErrorToast: true });
  const body = response.data;
  if (!(body instanceof Blob) || body.size === 0) {
    throw new UnlockError('emptyResponse', 'Password removal did not produce a file.');
  }
  const unlocked = createFileFromApiResponse(body, response.headers, locked.name);
  const typed = unlocked.type.startsWith('application/pdf')
    ? unlocked
    : new File([unlocked], unlocked.name, { type: 'application/pdf', lastModified: unlocked.lastModified });
  const processed = await deps.generateProcessedFile(typed);
  const child = createChildStub(stub, { toolId: 'removePassword', timestamp: Date.now() }, typed, processed?.thumbnailUrl, processed);
  await deps.consumeFiles([id], [wrapAsVantorelFile(typed, child.id)], [child]);
  return child.id;
}
