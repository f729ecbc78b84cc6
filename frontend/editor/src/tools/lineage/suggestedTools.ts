// The tools offered at the end of a run: the server's suggestions first, then a fixed list.

import { useMemo, useSyncExternalStore } from 'react';
import { useQuery } from '@tanstack/react-query';
import { fetchToolRecommendations, type ToolRecommendation } from './recommendationClient';
import { getToolLineageVersion, subscribeToolLineage } from './toolLineage';

export const FALLBACK_SUGGESTIONS = ['compress', 'convert', 'sanitize', 'split', 'ocr'] as const;
export const MAX_SUGGESTIONS = 4;
export const SUGGESTION_FETCH_LIMIT = 12;
export const SUGGESTION_CACHE_MS = 120_000;

/** What the suggestions need of the tool registry. */
export interface SuggestionRegistry {
  /** A tool id the registry knows at all. */
  isKnownTool(toolId: string): boolean;
  /** Shown in the current registry, not "coming soon" and available on this server. */
  isOffered(toolId: string): boolean;
}

const fallbackRank = (key: string) => {
  const index = (FALLBACK_SUGGESTIONS as readonly string[]).indexOf(key);
  return index < 0 ? FALLBACK_SUGGESTIONS.length : index;
};

/** Up to four tool ids to suggest after a run of `selectedToolId`. */
export function pickSuggestedTools(
  answers: ToolRecommendation[] | null | undefined,
  selectedToolId: string | null | undefined,
  registry: SuggestionRegistry,
): string[] {
  const ranked = (answers ?? [])
    .filter((answer) => registry.isKnownTool(answer.toolKey))
    .sort(
      (a, b) =>
        (Number(b.score) || 0) - (Number(a.score) || 0) ||
        fallbackRank(a.toolKey) - fallbackRank(b.toolKey) ||
        (a.toolKey < b.toolKey ? -1 : a.toolKey > b.toolKey ? 1 : 0),
    )
    .map((answer) => answer.toolKey);
  const picked: string[] = [];
  for (const toolId of [...ranked, ...FALLBACK_SUGGESTIONS]) {
    if (picked.length >= MAX_SUGGESTIONS) break;
    if (toolId === selectedToolId || picked.includes(toolId) || !registry.isOffered(toolId)) continue;
    picked.push(toolId);
  }
  return picked;
}

export function useToolLineageVersion(): number {
  return useSyncExternalStore(subscribeToolLineage, getToolLineageVersion, getToolLineageVersion);
}

/** The suggested next tools of a tool's review step. */
export function useSuggestedTools(selectedToolId: string | null | undefined, registry: SuggestionRegistry): string[] {
  const lineageVersion = useToolLineageVersion();
  const query = useQuery({
    queryKey: ['editor', 'toolRecommendations', selectedToolId ?? '*', SUGGESTION_FETCH_LIMIT, lineageVersion],
    queryFn: async () => (await fetchToolRecommendations(selectedToolId, SUGGESTION_FETCH_LIMIT)) ?? [],
    staleTime: SUGGESTION_CACHE_MS,
    gcTime: SUGGESTION_CACHE_MS,
    retry: false,
  });
  return useMemo(() => pickSuggestedTools(query.data, selectedToolId, registry), [query.data, selectedToolId, registry]);
}
