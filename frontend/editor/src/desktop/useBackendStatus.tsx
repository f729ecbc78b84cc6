import { useSyncExternalStore } from 'react';
import { getBackendStatus, subscribeBackendStatus, type BackendStatus } from './backendBootstrap';

export function useBackendStatus(): BackendStatus {
  return useSyncExternalStore(subscribeBackendStatus, getBackendStatus, getBackendStatus);
}

/** An invisible marker of the server status for the desktop test hooks ("starting", "healthy", "unhealthy"). */
export function BackendStatusMarker() {
  const { status, error } = useBackendStatus();
  return <span hidden data-testid="backend-status" data-status={status} data-error={error ?? undefined} />;
}
