import i18n from '../../app/i18n/instance';
import { markStartup } from '../../app/boot/startupTimeline';
import { invoke } from '../../desktop/bridge/invoke';
import { TrainingApiError, trainingApi, type RegisterInput, type TrainingUser } from './trainingApi';

export type SignInSession =
  | { status: 'checking' }
  | { status: 'signed-in'; token: string; user: TrainingUser | null; offline: boolean }
  | { status: 'signed-out' }
  | { status: 'terms'; token: string };

/** The token store is local; it answers at once or not at all. */
export const TOKEN_STORE_TIMEOUT_MS = 10_000;

type Listener = (session: SignInSession) => void;

let session: SignInSession = { status: 'checking' };
let started: Promise<void> | null = null;
const listeners = new Set<Listener>();

function set(next: SignInSession): void {
  session = next;
  if (next.status !== 'checking') markStartup('sign-in-known');
  for (const listener of [...listeners]) {
    try {
      listener(next);
    } catch (error) {
      console.error('[session] listener failed', error);
    }
  }
}

export function getSession(): SignInSession {
  return session;
}

export function subscribeSession(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function tokenStore<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expiry = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${command} did not answer`)), TOKEN_STORE_TIMEOUT_MS);
  });
  return Promise.race([invoke<T>(command, args), expiry]).finally(() => clearTimeout(timer));
}

async function clearToken(): Promise<void> {
  try {
    await tokenStore('clear_auth_token');
  } catch (error) {
    console.error('[session] could not delete the stored token', error);
  }
}

/** Asks the service who the token belongs to and settles the session from the answer. */
async function verify(token: string): Promise<void> {
  try {
    const answer = await trainingApi.me(token);
    const user = answer.user && typeof answer.user === 'object' ? answer.user : null;
    set({ status: 'signed-in', token, user, offline: false });
  } catch (error) {
    if (error instanceof TrainingApiError && error.unauthorised) {
      await clearToken();
      set({ status: 'signed-out' });
    } else if (error instanceof TrainingApiError && error.termsRequired) {
      set({ status: 'terms', token });
    } else {
      set({ status: 'signed-in', token, user: null, offline: true });
    }
  }
}

async function startupCheck(): Promise<void> {
  let token: string | null = null;
  try {
    const stored = await tokenStore<unknown>('get_auth_token');
    token = typeof stored === 'string' && stored.trim() ? stored : null;
  } catch (error) {
    console.error('[session] token store unavailable', error);
  }
  if (!token) {
    set({ status: 'signed-out' });
    return;
  }
  await verify(token);
}

/** The start-up check; only the first call in a page does anything. */
export function refreshSession(): Promise<void> {
  if (!started) started = startupCheck();
  return started;
}

export async function signIn(email: string, password: string): Promise<void> {
  markStartup('sign-in-submitted');
  const answer = await trainingApi.login(email.trim(), password);
  const token = typeof answer.token === 'string' ? answer.token : '';
  if (!token) throw new TrainingApiError(
      i18n.t('native.auth.errors.serviceProblem', 'The Orbelle had a problem. Please try again.'),
      200,
      'invalid_response',
    );
  await tokenStore('save_auth_token', { token });
  await verify(token);
}

export async function register(input: RegisterInput): Promise<void> {
  await trainingApi.register(input);
}

export async function forgotPassword(email: string): Promise<void> {
  await trainingApi.forgotPassword(email);
}

export async function resendVerification(email: string): Promise<void> {
  await trainingApi.resendVerification(email);
}

export async function acceptTerms(): Promise<void> {
  const current = session;
  if (current.status !== 'terms') return;
  await trainingApi.acceptTerms(current.token);
  await verify(current.token);
}

function signedInToken(): string {
  const current = getSession();
  if (current.status !== 'signed-in') {
    throw new TrainingApiError(i18n.t('native.auth.errors.generic', 'Something went wrong.'), 401, 'unauthorized');
  }
  return current.token;
}

/** Renames the signed-in account; the session shows the new name once the service took it. */
export async function changeDisplayName(fullName: string): Promise<void> {
  const token = signedInToken();
  await trainingApi.updateProfile(token, fullName);
  await verify(token);
}

/** Changes the signed-in account's password. Neither password is kept anywhere. */
export async function changeAccountPassword(currentPassword: string, newPassword: string): Promise<void> {
  await trainingApi.changePassword(signedInToken(), currentPassword, newPassword);
}

export async function signOut(): Promise<void> {
  const current = session;
  const token = current.status === 'signed-in' || current.status === 'terms' ? current.token : null;
  if (token) {
    try {
      await trainingApi.logout(token);
    } catch (error) {
      console.warn('[session] sign-out not acknowledged by the Orbelle', error);
    }
  }
  await clearToken();
  set({ status: 'signed-out' });
}

/** For tests: a fresh page. */
export function resetSessionForTests(): void {
  session = { status: 'checking' };
  started = null;
  listeners.clear();
}
