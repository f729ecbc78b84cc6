// The word diff behind the text comparison. Runs inside the compare worker; pure so it can be tested
// without one. Exact LCS on bounded windows, committed a prefix at a time, so memory stays at the
// window squared however long the documents are.
import { diffArrays } from 'diff';

export type CompareDiffType = 'added' | 'removed' | 'unchanged';
export interface CompareDiffToken {
  type: CompareDiffType;
  text: string;
}

export interface CompareDiffSettings {
  batchSize: number;
  complexThreshold: number;
  maxWordThreshold: number;
  earlyStopEnabled: boolean;
  minJaccardUnigram: number;
  minJaccardBigram: number;
  minTokensForEarlyStop: number;
  sampleLimit: number;
  runtimeMaxProcessedTokens: number;
  runtimeMinUnchangedRatio: number;
}

export const DEFAULT_DIFF_SETTINGS: CompareDiffSettings = {
  batchSize: 5000,
  complexThreshold: 25000,
  maxWordThreshold: 60000,
  earlyStopEnabled: true,
  minJaccardUnigram: 0.005,
  minJaccardBigram: 0.003,
  minTokensForEarlyStop: 20000,
  sampleLimit: 50000,
  runtimeMaxProcessedTokens: 150000,
  runtimeMinUnchangedRatio: 0.001,
};

export interface CompareWarnings {
  tooLargeMessage?: string;
  emptyTextMessage?: string;
  tooDissimilarMessage?: string;
  complexMessage?: string;
}

export interface CompareRequest {
  type: 'compare';
  payload: {
    baseTokens: string[];
    comparisonTokens: string[];
    warnings?: CompareWarnings;
    settings?: Partial<CompareDiffSettings>;
  };
}

export type CompareErrorCode = 'EMPTY_TEXT' | 'TOO_DISSIMILAR';
export type CompareWorkerMessage =
  | { type: 'warning'; message: string }
  | { type: 'chunk'; tokens: CompareDiffToken[] }
  | { type: 'error'; message: string; code: CompareErrorCode }
  | { type: 'success'; stats: { baseWordCount: number; comparisonWordCount: number; durationMs: number } };

export const DEFAULT_WORKER_TEXTS = {
  empty: 'One or both texts are empty.',
  tooLarge: 'Documents are too large to compare.',
  tooDissimilar: 'These documents appear highly dissimilar. Comparison was stopped to save time.',
};

const EARLY_STOP = 'EARLY_STOP_TOO_DISSIMILAR';

/**
 * Exact diff by an LCS table; within a changed stretch removals come before additions. A common head
 * and tail are matched directly, so near-identical windows cost next to nothing.
 */
export function exactDiff(a: readonly string[], b: readonly string[]): CompareDiffToken[] {
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  const out: CompareDiffToken[] = [];
  for (let k = 0; k < head; k++) out.push({ type: 'unchanged', text: a[k] });
  out.push(...middleDiff(a.slice(head, a.length - tail), b.slice(head, b.length - tail)));
  for (let k = a.length - tail; k < a.length; k++) out.push({ type: 'unchanged', text: a[k] });
  return out;
}

/** Windows needing more edits than this go to the LCS table, whose cost does not grow with the number of edits. */
const fastEditLimit = (m: number, n: number) => Math.min(2000, Math.max(16, Math.floor((m + n) / 20)));

function middleDiff(a: readonly string[], b: readonly string[]): CompareDiffToken[] {
  if (a.length === 0 || b.length === 0) return tableDiff(a, b);
  // Few edits (the usual case): the shortest edit script, which is an LCS alignment too.
  const changes = diffArrays([...a], [...b], { maxEditLength: fastEditLimit(a.length, b.length) });
  if (!changes) return tableDiff(a, b);
  const out: CompareDiffToken[] = [];
  let removed: CompareDiffToken[] = [];
  let added: CompareDiffToken[] = [];
  const flush = () => {
    out.push(...removed, ...added);
    removed = [];
    added = [];
  };
  for (const change of changes) {
    const type: CompareDiffType = change.added ? 'added' : change.removed ? 'removed' : 'unchanged';
    const ops = change.value.map((text) => ({ type, text }));
    if (type === 'removed') removed.push(...ops);
    else if (type === 'added') added.push(...ops);
    else {
      flush();
      out.push(...ops);
    }
  }
  flush();
  return out;
}

function tableDiff(a: readonly string[], b: readonly string[]): CompareDiffToken[] {
  const m = a.length;
  const n = b.length;
  const width = n + 1;
  const prefix = Math.min(m, n) < 0xffff ? new Uint16Array((m + 1) * width) : new Uint32Array((m + 1) * width);
  for (let i = 1; i <= m; i++) {
    for (let j = 1; j <= n; j++) {
      prefix[i * width + j] =
        a[i - 1] === b[j - 1] ? prefix[(i - 1) * width + j - 1] + 1 : Math.max(prefix[(i - 1) * width + j], prefix[i * width + j - 1]);
    }
  }
  // Backtracking from the end produces the operations back to front.
  const reversed: CompareDiffToken[] = [];
  let i = m;
  let j = n;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && a[i - 1] === b[j - 1]) {
      reversed.push({ type: 'unchanged', text: a[i - 1] });
      i--;
      j--;
    } else if (j > 0 && (i === 0 || prefix[i * width + j - 1] >= prefix[(i - 1) * width + j])) {
      reversed.push({ type: 'added', text: b[j - 1] });
      j--;
    } else {
      reversed.push({ type: 'removed', text: a[i - 1] });
      i--;
    }
  }
  return reversed.reverse();
}

/** |A ∩ B| / |A ∪ B|; 1 when both are empty. */
export function jaccard(a: Set<string>, b: Set<string>): number {
  if (a.size === 0 && b.size === 0) return 1;
  if (a.size === 0 || b.size === 0) return 0;
  let common = 0;
  for (const item of a) if (b.has(item)) common++;
  return common / (a.size + b.size - common);
}

function samples(tokens: readonly string[], limit: number): { unigrams: Set<string>; bigrams: Set<string> } {
  const stride = Math.max(1, Math.ceil(tokens.length / limit));
  const unigrams = new Set<string>();
  const bigrams = new Set<string>();
  for (let i = 0; i < tokens.length; i += stride) {
    unigrams.add(tokens[i]);
    if (i + 1 < tokens.length) bigrams.add(`${tokens[i]}|${tokens[i + 1]}`);
  }
  return { unigrams, bigrams };
}

/** Whether the sampled word and word-pair similarity say the documents are unrelated. */
export function tooDissimilar(a: readonly string[], b: readonly string[], settings: CompareDiffSettings): boolean {
  if (!settings.earlyStopEnabled) return false;
  if (a.length < settings.minTokensForEarlyStop || b.length < settings.minTokensForEarlyStop) return false;
  const sa = samples(a, settings.sampleLimit);
  const sb = samples(b, settings.sampleLimit);
  return jaccard(sa.unigrams, sb.unigrams) < settings.minJaccardUnigram && jaccard(sa.bigrams, sb.bigrams) < settings.minJaccardBigram;
}

interface RuntimeLimit {
  maxProcessed: number;
  minUnchangedRatio: number;
}

/** The streaming windowed diff: hands each committed piece to `emit`, in document order. */
export function windowedDiff(
  a: readonly string[],
  b: readonly string[],
  batchSize: number,
  emit: (chunk: CompareDiffToken[]) => void,
  runtime?: RuntimeLimit,
): void {
  const w = Math.max(1, batchSize);
  let windowSize = w;
  let maxWindow = Math.max(6 * w, w + 512);
  const commitMin = (size: number) => Math.max(1, Math.floor(0.1 * size));
  const growStep = (size: number) => Math.max(64, Math.floor(0.5 * size));
  let minCommit = commitMin(windowSize);
  let step = growStep(windowSize);
  let posA = 0;
  let posB = 0;
  let carryA: string[] = [];
  let carryB: string[] = [];
  let consumedA = 0;
  let consumedB = 0;
  let unchanged = 0;
  let stalls = 0;

  const fill = (size: number) => {
    while (carryA.length < size && posA < a.length) carryA.push(a[posA++]);
    while (carryB.length < size && posB < b.length) carryB.push(b[posB++]);
  };
  const stall = () => {
    stalls++;
    if (stalls < 3) return;
    stalls = 0;
    const cap = 8 * w;
    const next = Math.min(cap, Math.max(windowSize + step, Math.floor(1.5 * windowSize)));
    if (next !== windowSize) {
      windowSize = next;
      maxWindow = Math.max(maxWindow, 6 * windowSize, windowSize + 512);
      minCommit = commitMin(windowSize);
      step = growStep(windowSize);
    }
  };

  for (;;) {
    let size = windowSize;
    fill(size);
    let ops: CompareDiffToken[];
    for (;;) {
      ops = exactDiff(carryA, carryB);
      const ended = posA >= a.length && posB >= b.length;
      if (ops.some((op) => op.type === 'unchanged') || ended || carryA.length >= maxWindow || carryB.length >= maxWindow) break;
      const canRead = posA < a.length || posB < b.length;
      if (!canRead) break;
      size = Math.min(maxWindow, size + step);
      fill(size);
    }
    const ended = posA >= a.length && posB >= b.length;
    if (ops.length === 0) {
      if (ended) return;
      stall();
      continue;
    }
    let count: number;
    if (ended) count = ops.length;
    else {
      let last = -1;
      for (let k = ops.length - 1; k >= 0; k--) if (ops[k].type === 'unchanged') { last = k; break; }
      count = last >= 0 ? last + 1 : Math.min(minCommit, ops.length);
    }
    const committed = ops.slice(0, count);
    let usedA = 0;
    let usedB = 0;
    for (const op of committed) {
      if (op.type !== 'added') usedA++;
      if (op.type !== 'removed') usedB++;
      if (op.type === 'unchanged') unchanged++;
    }
    emit(committed);
    carryA = carryA.slice(usedA);
    carryB = carryB.slice(usedB);
    consumedA += usedA;
    consumedB += usedB;
    if (runtime) {
      const processed = consumedA + consumedB;
      if (processed >= runtime.maxProcessed && unchanged / processed < runtime.minUnchangedRatio) throw new Error(EARLY_STOP);
    }
    if (ended && carryA.length === 0 && carryB.length === 0) return;
    if (count < minCommit) stall();
    else stalls = 0;
  }
}

/** One whole run, as the worker performs it; `post` receives the worker's messages in order. */
export function runCompare(request: CompareRequest['payload'], post: (message: CompareWorkerMessage) => void, now: () => number = () => performance.now()): void {
  const started = now();
  const settings = { ...DEFAULT_DIFF_SETTINGS, ...(request.settings ?? {}) };
  const texts = request.warnings ?? {};
  const a = request.baseTokens;
  const b = request.comparisonTokens;
  const dissimilar = texts.tooDissimilarMessage ?? DEFAULT_WORKER_TEXTS.tooDissimilar;
  if (a.length === 0 || b.length === 0) {
    post({ type: 'error', message: texts.emptyTextMessage ?? DEFAULT_WORKER_TEXTS.empty, code: 'EMPTY_TEXT' });
    return;
  }
  if (a.length > settings.maxWordThreshold || b.length > settings.maxWordThreshold) {
    post({ type: 'warning', message: texts.tooLargeMessage ?? DEFAULT_WORKER_TEXTS.tooLarge });
  }
  if ((a.length > settings.complexThreshold || b.length > settings.complexThreshold) && texts.complexMessage) {
    post({ type: 'warning', message: texts.complexMessage });
  }
  if (tooDissimilar(a, b, settings)) {
    post({ type: 'error', message: dissimilar, code: 'TOO_DISSIMILAR' });
    return;
  }
  try {
    windowedDiff(a, b, settings.batchSize, (tokens) => post({ type: 'chunk', tokens }), {
      maxProcessed: settings.runtimeMaxProcessedTokens,
      minUnchangedRatio: settings.runtimeMinUnchangedRatio,
    });
  } catch (error) {
    if (error instanceof Error && error.message === EARLY_STOP) {
      post({ type: 'error', message: dissimilar, code: 'TOO_DISSIMILAR' });
      return;
    }
    throw error;
  }
  post({ type: 'success', stats: { baseWordCount: a.length, comparisonWordCount: b.length, durationMs: now() - started } });
}
