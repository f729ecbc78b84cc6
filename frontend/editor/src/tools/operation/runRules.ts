// Pure rules of a tool run: which inputs an output belongs to, and when outputs are new versions.

import { getBaseName } from '../../documents/fileNames';

/** The text after the last "." of a name, lower-cased, as written (no "jpeg"/"jpg" folding). */
export function rawExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/**
 * The inputs a custom tool's outputs belong to, paired by base name (case-insensitive, last extension
 * dropped). Each input pairs with at most one output, in output order. Outputs that name no input
 * belong to no input: an input is never taken as processed on a guess, so an input the tool silently
 * skipped (or failed on) is never replaced by another input's result.
 */
export function matchOutputsToInputs<T extends { name: string }>(
  inputs: readonly T[],
  outputs: readonly { name: string }[],
): { succeeded: T[]; unmatchedOutputs: number } {
  const remaining = [...inputs];
  const succeeded: T[] = [];
  let unmatchedOutputs = 0;
  for (const output of outputs) {
    const base = getBaseName(output.name);
    const index = remaining.findIndex((input) => getBaseName(input.name) === base);
    if (index < 0) {
      unmatchedOutputs += 1;
      continue;
    }
    succeeded.push(remaining[index]);
    remaining.splice(index, 1);
  }
  return { succeeded, unmatchedOutputs };
}

/** Results are new versions of their inputs when they pair one to one and keep each input's extension. */
export function resultsAreVersions(succeededInputs: readonly { name: string }[], results: readonly { name: string }[]): boolean {
  return (
    succeededInputs.length === results.length &&
    results.every((result, i) => rawExtension(succeededInputs[i].name) === rawExtension(result.name))
  );
}

/** The reason shown after a failed undo, from the failure's text and name. */
export function undoFailureKind(error: unknown): 'mismatch' | 'storage' | 'quota' | null {
  const message = error instanceof Error ? error.message : String(error ?? '');
  const name = (error as { name?: unknown } | null)?.name;
  if (message.includes('Mismatch between input files')) return 'mismatch';
  if (message.includes('IndexedDB')) return 'storage';
  if (name === 'QuotaExceededError') return 'quota';
  return null;
}
