import { useSyncExternalStore } from 'react';
import { getSession, refreshSession, signOut, subscribeSession, type SignInSession } from './session';

export function useSignInSession(): SignInSession {
  return useSyncExternalStore(subscribeSession, getSession, getSession);
}

export interface AccountUser {
  id: string;
  email: string;
  full_name: string;
}

/** The signed-in training-service user, as the rest of the interface reads it. */
export function useAccountSession() {
  const current = useSignInSession();
  const raw = current.status === 'signed-in' ? current.user : null;
  const user: AccountUser | null = raw ? { id: String(raw.id), email: raw.email, full_name: raw.full_name } : null;
  return {
    user,
    displayName: user?.full_name || user?.email || null,
    loading: current.status === 'checking',
    offline: current.status === 'signed-in' && current.offline,
    signOut,
    refreshSession,
    session: null,
    isAnonymous: false,
    error: null,
  } as const;
}
