import { QueryClient } from '@tanstack/react-query';

/** HTTP status carried by a failed request, when the server answered. */
export function errorStatus(error: unknown): number | undefined {
  const status = (error as { status?: unknown; response?: { status?: unknown } } | null)?.status ??
    (error as { response?: { status?: unknown } } | null)?.response?.status;
  return typeof status === 'number' ? status : undefined;
}

export function isClientError(error: unknown): boolean {
  const status = errorStatus(error);
  return status !== undefined && status >= 400 && status < 500;
}

/** Cache defaults for every server query. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 30_000,
        gcTime: 300_000,
        retry: (failureCount, error) => failureCount < 1 && !isClientError(error),
        networkMode: 'always',
        refetchOnWindowFocus: false,
      },
    },
  });
}
