// Which chain of tools led to each output file, kept for the page's life.

import type { VantorelFileStub } from '../../documents';
import { reportToolUsage } from './recommendationClient';

export const MAX_CHAIN_LENGTH = 10;
export const MAX_LINEAGE_ENTRIES = 500;

type Listener = () => void;

const chains = new Map<string, string[]>();
const listeners = new Set<Listener>();
let version = 0;

type LineageInput = Pick<VantorelFileStub, 'id'> & { toolHistory?: VantorelFileStub['toolHistory'] };

const lastIds = (chain: string[]) => chain.slice(-MAX_CHAIN_LENGTH);
const chainKey = (chain: string[]) => chain.join('>');

/** The tools that produced a file, oldest first. */
export function getToolChain(file: LineageInput): string[] {
  const known = chains.get(file.id);
  if (known) return [...known];
  return (file.toolHistory ?? []).map((entry) => entry.toolId);
}

function store(id: string, chain: string[]): void {
  chains.delete(id);
  chains.set(id, chain);
  while (chains.size > MAX_LINEAGE_ENTRIES) {
    const oldest = chains.keys().next().value;
    if (oldest === undefined) break;
    chains.delete(oldest);
  }
}

/** Records a successful run: its outputs inherit the longest chain of its inputs plus this tool. */
export function recordToolLineage({
  toolId,
  inputs,
  outputFileIds,
}: {
  toolId: string;
  inputs: LineageInput[];
  outputFileIds: string[];
}): void {
  const priorChains: string[][] = [];
  const seen = new Set<string>();
  for (const input of inputs) {
    const chain = lastIds(getToolChain(input));
    const key = chainKey(chain);
    if (seen.has(key)) continue;
    seen.add(key);
    priorChains.push(chain);
  }
  let longest: string[] = [];
  let chosen = false;
  for (const chain of priorChains) {
    if (
      !chosen ||
      chain.length > longest.length ||
      (chain.length === longest.length && chainKey(chain) < chainKey(longest))
    ) {
      longest = chain;
      chosen = true;
    }
  }
  const next = lastIds([...longest, toolId]);
  for (const input of inputs) chains.delete(input.id);
  for (const id of outputFileIds) store(id, [...next]);
  void reportToolUsage(toolId, priorChains);
  version += 1;
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      console.error('[toolLineage] listener failed', error);
    }
  }
}

export function subscribeToolLineage(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function getToolLineageVersion(): number {
  return version;
}

export function resetToolLineageForTests(): void {
  chains.clear();
  listeners.clear();
  version = 0;
}
