// The server's optional tool-recommendation service. A server without it is asked no more.

import { apiClient, isApiError } from '../../services/http';

export const RECOMMENDATIONS_PATH = '/api/v1/proprietary/ui-data/tool-recommendations';
export const USAGE_PATH = '/api/v1/proprietary/ui-data/tool-recommendations/usage';
const NOT_FOUND_LIMIT = 3;

export interface ToolRecommendation {
  toolKey: string;
  score: number;
}

const state = { disabled: false, hadSuccess: false, notFoundCount: 0 };

const quiet = { suppressErrorToast: true, skipAuthRedirect: true } as const;

function onSuccess(): void {
  state.hadSuccess = true;
  state.notFoundCount = 0;
}

function onFailure(error: unknown): void {
  const status = isApiError(error) ? error.status : undefined;
  if (status === 501) {
    state.disabled = true;
  } else if (status === 404) {
    state.notFoundCount += 1;
    if (!state.hadSuccess || state.notFoundCount >= NOT_FOUND_LIMIT) state.disabled = true;
  } else {
    state.notFoundCount = 0;
  }
}

/** The server's suggestions; null when the service is off or the request failed. */
export async function fetchToolRecommendations(currentToolId?: string | null, limit = 6): Promise<ToolRecommendation[] | null> {
  if (state.disabled) return null;
  try {
    const params: Record<string, string | number> = { limit };
    if (currentToolId) params.currentTool = currentToolId;
    const response = await apiClient.get<{ recommendations?: unknown }>(RECOMMENDATIONS_PATH, { ...quiet, params });
    onSuccess();
    const list = response.data && typeof response.data === 'object' ? response.data.recommendations : undefined;
    if (!Array.isArray(list)) return [];
    return list.filter(
      (item): item is ToolRecommendation =>
        !!item && typeof item === 'object' && typeof (item as ToolRecommendation).toolKey === 'string',
    );
  } catch (error) {
    onFailure(error);
    return null;
  }
}

/** Tells the server which tool followed which chains. Never rejects. */
export async function reportToolUsage(toolKey: string, priorChains: string[][]): Promise<void> {
  if (state.disabled) return;
  try {
    await apiClient.post(USAGE_PATH, { toolKey, priorChains }, quiet);
    onSuccess();
  } catch (error) {
    onFailure(error);
  }
}

export function isRecommendationServiceDisabled(): boolean {
  return state.disabled;
}

export function resetRecommendationClientForTests(): void {
  state.disabled = false;
  state.hadSuccess = false;
  state.notFoundCount = 0;
}
