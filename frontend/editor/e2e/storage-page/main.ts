// A test-only page that exposes the file storage to the browser tests. It is built by those tests alone
// and never ships with the application.
import { createChildStub, createNewStub, wrapAsVantorelFile } from '../../src/documents/fileIdentity';
import { fileStorage } from '../../src/documents/storage/fileStorage';

/** Random bytes in chunks the platform's random source accepts. */
function randomBytes(size: number): Uint8Array {
  const out = new Uint8Array(size);
  for (let i = 0; i < size; i += 65536) crypto.getRandomValues(out.subarray(i, Math.min(size, i + 65536)));
  return out;
}

async function digest(blob: Blob): Promise<string> {
  const hash = await crypto.subtle.digest('SHA-256', await blob.arrayBuffer());
  return [...new Uint8Array(hash)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

const makeFile = (name: string, size: number, seed: number) =>
  new File([randomBytes(size) as BlobPart], name, { type: 'application/pdf', lastModified: 1_700_000_000_000 + seed });

Object.assign(window, {
  storageTest: { fileStorage, createNewStub, createChildStub, wrapAsVantorelFile, makeFile, digest },
});
document.body.dataset.ready = 'true';
