import { useEffect, useRef, useSyncExternalStore } from 'react';
import { getBackendStatus, subscribeBackendStatus, type BackendStatus } from './backendBootstrap';

export function useBackendStatus(): BackendStatus {
  return useSyncExternalStore(subscribeBackendStatus, getBackendStatus, getBackendStatus);
}

/**
 * Asks a failed query again when the local server turns healthy: a request made while the server could not be
 * started failed, and a later attempt (a tool run, a restart) may bring it up. An answer that arrived is kept.
 */
export function useAskAgainWhenServerUp(query: { isError: boolean; refetch: (options?: { cancelRefetch?: boolean }) => unknown }): void {
  const status = useBackendStatus().status;
  const latest = useRef(query);
  latest.current = query;
  useEffect(() => {
    // Every user of a shared query asks: they join one request instead of cancelling each other's.
    if (status === 'healthy' && latest.current.isError) void latest.current.refetch({ cancelRefetch: false });
  }, [status]);
}

/** An invisible marker of the server status for the desktop test hooks ("starting", "healthy", "unhealthy"). */
export function BackendStatusMarker() {
  const { status, error } = useBackendStatus();
  return <span hidden data-testid="backend-status" data-status={status} data-error={error ?? undefined} />;
}
