// The processing server's answers about which endpoints it offers.
import { useEffect } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { apiClient } from '../../services/http';
import { useAskAgainWhenServerUp } from '../../desktop/useBackendStatus';
import type { EndpointAvailabilityAnswer } from './toolAvailability';

export const ENDPOINTS_AVAILABILITY_KEY = ['editor', 'endpointsAvailability'] as const;
export const JWT_AVAILABLE_EVENT = 'jwt-available';

const quiet = { suppressErrorToast: true, skipAuthRedirect: true, background: true } as const;

/** Normalises the answer: a missing `enabled` is true, a missing `reason` is null. */
export function normaliseAvailabilityAnswer(raw: unknown): EndpointAvailabilityAnswer {
  const out: EndpointAvailabilityAnswer = {};
  if (!raw || typeof raw !== 'object') return out;
  for (const [name, value] of Object.entries(raw as Record<string, unknown>)) {
    const status = (value && typeof value === 'object' ? value : {}) as { enabled?: unknown; reason?: unknown };
    out[name] = {
      enabled: status.enabled !== false,
      reason: typeof status.reason === 'string' ? status.reason : null,
    };
  }
  return out;
}

export async function fetchEndpointsAvailability(): Promise<EndpointAvailabilityAnswer> {
  const response = await apiClient.get<unknown>('/api/v1/config/endpoints-availability', quiet);
  return normaliseAvailabilityAnswer(response.data);
}

/** The availability answer for these endpoint names; undefined while loading or after a failure. */
export function useEndpointsAvailability(names: readonly string[]): { data: EndpointAvailabilityAnswer | undefined; isLoading: boolean } {
  const queryClient = useQueryClient();
  const query = useQuery({
    queryKey: ENDPOINTS_AVAILABILITY_KEY,
    queryFn: fetchEndpointsAvailability,
    enabled: names.length > 0,
    staleTime: Infinity,
    retry: false,
  });
  useEffect(() => {
    const refetch = () => void queryClient.refetchQueries({ queryKey: ENDPOINTS_AVAILABILITY_KEY });
    window.addEventListener(JWT_AVAILABLE_EVENT, refetch);
    return () => window.removeEventListener(JWT_AVAILABLE_EVENT, refetch);
  }, [queryClient]);
  // Without an answer every tool counts as available: one that failed while the server was down is asked again.
  useAskAgainWhenServerUp(query);
  return { data: query.data, isLoading: query.isLoading };
}

/** Whether one endpoint is enabled; null while unknown. */
export function useEndpointEnabled(name: string | null | undefined): { enabled: boolean | null; loading: boolean } {
  const query = useQuery({
    queryKey: ['editor', 'endpointEnabled', name ?? ''],
    queryFn: async () => {
      const response = await apiClient.get<unknown>(
        `/api/v1/config/endpoint-enabled?endpoint=${encodeURIComponent(name ?? '')}`,
        { ...quiet, responseType: 'text' },
      );
      const value = response.data;
      return value === true || String(value).trim() === 'true';
    },
    enabled: !!name,
    staleTime: Infinity,
    retry: false,
  });
  useAskAgainWhenServerUp(query);
  return { enabled: query.data ?? null, loading: query.isLoading };
}
