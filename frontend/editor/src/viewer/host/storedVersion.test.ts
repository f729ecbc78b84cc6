// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { storedVersionForDownload, type StoredVersionDeps } from './storedVersion';

const file = (name: string) => new File([name], name);
const shownFile = file('shown.pdf');
const storedNow = file('stored.pdf');
const written = file('written.pdf');

function deps(over: { preview?: boolean; pending?: boolean; signed?: boolean; agree?: boolean; writes?: boolean; nothing?: boolean }) {
  const writePendingEdits = vi.fn(async () => (over.writes === false ? null : 'v2'));
  const askSignedRewrite = vi.fn(async () => over.agree ?? false);
  const d: StoredVersionDeps = {
    shown: () => (over.nothing ? null : { file: shownFile, fileId: over.preview ? null : 'v1' }),
    hasPendingEdits: () => over.pending ?? false,
    storedFile: (id) => (id === 'v1' ? storedNow : id === 'v2' ? written : undefined),
    carriesSignature: async () => over.signed ?? false,
    askSignedRewrite,
    writePendingEdits,
  };
  return { d, writePendingEdits, askSignedRewrite };
}

describe('the file a download of the shown document writes', () => {
  it.each([
    ['nothing shown: no download', { nothing: true }, null, 0, 0],
    ['a previewed file as it is', { preview: true, pending: true }, shownFile, 0, 0],
    ['nothing pending: the stored record, even of a signed file', { signed: true }, storedNow, 0, 0],
    ['pending edits: the one version they make', { pending: true }, written, 1, 0],
    ['pending edits whose save fails: no download', { pending: true, writes: false }, null, 1, 0],
    ['a signed file with pending edits the user keeps intact: no download, nothing written', { pending: true, signed: true }, null, 0, 1],
    ['a signed file the user agrees to rewrite: the new version', { pending: true, signed: true, agree: true }, written, 1, 1],
  ] as const)('%s', async (_case, over, expected, writes, asks) => {
    const { d, writePendingEdits, askSignedRewrite } = deps(over);
    expect(await storedVersionForDownload(d)).toBe(expected);
    expect(writePendingEdits).toHaveBeenCalledTimes(writes);
    expect(askSignedRewrite).toHaveBeenCalledTimes(asks);
  });
});
