// The user's signing requests and sessions, kept fresh while shown, and the unread count of the menu badge.
import { useEffect, useMemo, useReducer, useRef } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { showToast } from '../../app/toast/toastBridge';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { failureStatus, signingApi } from './sessionApi';
import { combineItems, isUnread, subscribeSeen, type ListItem } from './sessionModel';

/** Whether shared signing is switched on by the server's configuration. */
export function useSharedSigningEnabled(): boolean {
  const { config } = useAppConfig();
  return config?.storageGroupSigningEnabled === true;
}

/** Session ids whose access ended, as learned when opening them (the server lists them without saying so). */
const expiredAccess = new Set<string>();
export function noteAccessExpired(sessionId: string): void {
  expiredAccess.add(sessionId);
}

export function useSigningUserId(): string {
  const { user } = useAccountSession();
  return user?.id ?? 'anonymous';
}

/** Re-renders when seen records change (here or in another tab). */
function useSeenRevision(): number {
  const [revision, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => subscribeSeen(bump), []);
  return revision;
}

export function useSigningSessions(enabled: boolean, autoRefreshInterval?: number) {
  const { t } = useTranslation();
  const userId = useSigningUserId();
  const failing = useRef(false);
  const query = useQuery({
    queryKey: ['sharedSigning', 'lists', userId],
    enabled,
    staleTime: 0,
    gcTime: 0,
    retry: false,
    refetchInterval: autoRefreshInterval ?? false,
    refetchIntervalInBackground: false,
    refetchOnWindowFocus: autoRefreshInterval ? 'always' : false,
    queryFn: async () => {
      try {
        const [requests, sessions] = await Promise.all([signingApi.myRequests(), signingApi.mySessions()]);
        failing.current = false;
        return { requests, sessions };
      } catch (error) {
        if (!failing.current) {
          failing.current = true;
          console.warn('Failed to fetch signing data', failureStatus(error) ?? error);
          showToast({ alertType: 'warning', title: t('certSign.fetchFailed', 'Failed to load signing data') });
        }
        throw error;
      }
    },
  });
  const seen = useSeenRevision();
  const data = query.data;
  const items = useMemo<ListItem[]>(() => {
    if (!data) return [];
    return combineItems(data.requests, data.sessions, expiredAccess).map((item) => ({ ...item, unread: isUnread(userId, item) }));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [data, userId, seen]);
  return { items, requests: data?.requests ?? [], sessions: data?.sessions ?? [], loading: query.isLoading, reload: () => query.refetch(), userId };
}

/** The combined list with unread flags and the number of unread items; refreshed every minute. */
export function useSigningActivity() {
  const enabled = useSharedSigningEnabled();
  const { user } = useAccountSession();
  const { items } = useSigningSessions(enabled && !!user, 60_000);
  const unreadCount = items.filter((i) => i.unread).length;
  return { items, unreadCount };
}

/** The user's requests that wait for them: not finalized and neither signed nor declined. */
export function usePendingSignRequestCount(): number {
  const enabled = useSharedSigningEnabled();
  const { user } = useAccountSession();
  const { requests } = useSigningSessions(enabled && !!user, 60_000);
  return requests.filter((r) => !r.finalized && r.myStatus !== 'SIGNED' && r.myStatus !== 'DECLINED').length;
}
