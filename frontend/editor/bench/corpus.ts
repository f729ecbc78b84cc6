import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';

// What the corpus runs share: where the real-world PDFs are, which of them a run reads, and a time limit per read.

/** The real-world corpus next to the project; CORPUS_DIR names the folder when it is elsewhere. */
export const corpusDir = process.env.CORPUS_DIR ?? path.resolve(__dirname, '../../../../shared/corpus/real-world');

/**
 * The corpus's PDF names in order, or null (saying so) when there is no corpus. CORPUS_LIMIT=n keeps the first n;
 * CORPUS_SHARD=i/n keeps every n-th of those from the i-th, so that runs side by side share the corpus.
 */
export function corpusPdfs(): string[] | null {
  if (!existsSync(corpusDir)) {
    console.log(`No corpus at ${corpusDir}; nothing to check.`);
    return null;
  }
  const [shard, of] = (process.env.CORPUS_SHARD ?? '0/1').split('/').map(Number);
  return readdirSync(corpusDir)
    .filter((f) => f.toLowerCase().endsWith('.pdf'))
    .sort()
    .slice(0, Number(process.env.CORPUS_LIMIT) || undefined)
    .filter((_, i) => i % (of || 1) === shard);
}

/** How long one read may take before it counts as hung. */
export const READ_LIMIT_MS = 60_000;

/** Runs `work` with the read limit: its value or error, how long it took, and whether it hung. */
export async function timed<T>(work: () => Promise<T>): Promise<{ value?: T; error?: unknown; ms: number; hung?: boolean }> {
  const t0 = performance.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const value = await Promise.race([
      work(),
      new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error('hung')), READ_LIMIT_MS))),
    ]);
    return { value, ms: performance.now() - t0 };
  } catch (error) {
    return { error, ms: performance.now() - t0, hung: error instanceof Error && error.message === 'hung' };
  } finally {
    clearTimeout(timer);
  }
}
