import i18n from '../../app/i18n/instance';
import { invoke, shellErrorText, toBytes } from '../../desktop/bridge/invoke';
import { CONNECT_TIMEOUT_MS, DEVICE_NAME, TOTAL_REQUEST_TIMEOUT_MS, trainingApiBase } from './trainingConfig';

/** A failed call to the training service. Status 0: the service could not be reached. */
export class TrainingApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly code: string,
    readonly errors: string[] = [],
  ) {
    super(message);
    this.name = 'TrainingApiError';
  }
  get offline(): boolean {
    return this.status === 0;
  }
  get unauthorised(): boolean {
    return this.status === 401;
  }
  get termsRequired(): boolean {
    return this.status === 403 && this.code === 'terms_required';
  }
}

export interface TrainingUser {
  id: number | string;
  email: string;
  full_name: string;
}

interface RawResponse {
  status: number;
  rid: number;
}

function offlineError(detail: string): TrainingApiError {
  return new TrainingApiError(
    i18n.t('native.auth.errors.offline', "Can't reach the Orbelle. Check your connection and try again."),
    0,
    'offline',
    detail ? [detail] : [],
  );
}

/** Sends one request through the shell's HTTP plugin; answers the status and the body text. */
async function send(
  url: string,
  method: string,
  headers: Record<string, string>,
  body: string | null,
): Promise<{ status: number; text: string }> {
  let rid: number | null = null;
  let bodyRid: number | null = null;
  let timedOut = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expiry = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      timedOut = true;
      reject(new Error(`No complete answer within ${TOTAL_REQUEST_TIMEOUT_MS / 1000} s`));
    }, TOTAL_REQUEST_TIMEOUT_MS);
  });
  const exchange = (async () => {
    rid = await invoke<number>('plugin:http|fetch', {
      clientConfig: { method, url, headers: Object.entries(headers), data: body, connectTimeout: CONNECT_TIMEOUT_MS },
    });
    if (timedOut) throw new Error('cancelled');
    const response = await invoke<RawResponse>('plugin:http|fetch_send', { rid });
    bodyRid = response.rid;
    if (timedOut) throw new Error('cancelled');
    const bytes = toBytes(await invoke('plugin:http|fetch_read_body', { rid: response.rid }));
    return { status: response.status, text: new TextDecoder().decode(bytes) };
  })();
  exchange.catch(() => {});
  try {
    return await Promise.race([exchange, expiry]);
  } catch (error) {
    if (timedOut) {
      if (bodyRid !== null) invoke('plugin:http|fetch_cancel_body', { rid: bodyRid }).catch(() => {});
      else if (rid !== null) invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
    }
    throw offlineError(shellErrorText(error));
  } finally {
    clearTimeout(timer);
  }
}

interface CallOptions {
  method?: 'GET' | 'POST';
  body?: Record<string, unknown>;
  token?: string;
}

/** One call to the training service's API. */
export async function callTrainingApi<T = Record<string, unknown>>(path: string, options: CallOptions = {}): Promise<T> {
  const base = trainingApiBase();
  if (!base) throw offlineError('No training service is configured for this build');
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (options.body !== undefined) headers['Content-Type'] = 'application/json';
  if (options.token) headers.Authorization = `Bearer ${options.token}`;
  const method = options.method ?? (options.body !== undefined ? 'POST' : 'GET');
  const body = options.body !== undefined ? JSON.stringify(options.body) : null;

  const { status, text } = await send(base + path, method, headers, body);

  if (status >= 200 && status < 300) {
    if (text.trim() === '') return {} as T;
    try {
      return JSON.parse(text) as T;
    } catch {
      throw new TrainingApiError(
        i18n.t('native.auth.errors.serviceProblem', 'The Orbelle had a problem. Please try again.'),
        status,
        'invalid_response',
      );
    }
  }

  let error: { code?: unknown; message?: unknown; errors?: unknown } = {};
  try {
    const parsed = JSON.parse(text) as { error?: unknown };
    if (parsed && typeof parsed.error === 'object' && parsed.error !== null) error = parsed.error as typeof error;
  } catch {
    // not JSON: the status alone decides
  }
  const message =
    typeof error.message === 'string' && error.message
      ? error.message
      : status >= 500
        ? i18n.t('native.auth.errors.serviceProblem', 'The Orbelle had a problem. Please try again.')
        : i18n.t('native.auth.errors.generic', 'Something went wrong.');
  const code = typeof error.code === 'string' && error.code ? error.code : `http_${status}`;
  const errors = Array.isArray(error.errors) ? error.errors.filter((e): e is string => typeof e === 'string') : [];
  throw new TrainingApiError(message, status, code, errors);
}

export interface RegisterInput {
  fullName: string;
  email: string;
  password: string;
  agreeTerms: boolean;
  newsletter: boolean;
  referralCode?: string;
}

export const trainingApi = {
  login: (email: string, password: string) =>
    callTrainingApi<{ token?: unknown }>('auth-login.php', {
      method: 'POST',
      body: { email, password, device: DEVICE_NAME },
    }),
  register: (input: RegisterInput) =>
    callTrainingApi('auth-register.php', {
      method: 'POST',
      body: {
        full_name: input.fullName,
        email: input.email,
        password: input.password,
        agree_terms: input.agreeTerms,
        newsletter_opt_in: input.newsletter,
        ...(input.referralCode ? { referral_code: input.referralCode } : {}),
      },
    }),
  forgotPassword: (email: string) => callTrainingApi('auth-forgot.php', { method: 'POST', body: { email } }),
  resendVerification: (email: string) => callTrainingApi('auth-resend.php', { method: 'POST', body: { email } }),
  logout: (token: string) => callTrainingApi('auth-logout.php', { method: 'POST', body: {}, token }),
  me: (token: string) => callTrainingApi<{ user?: TrainingUser }>('me.php', { method: 'GET', token }),
  acceptTerms: (token: string) => callTrainingApi('terms-accept.php', { method: 'POST', body: { accept: true }, token }),
  updateProfile: (token: string, fullName: string) =>
    callTrainingApi<{ user?: TrainingUser }>('account-profile.php', { method: 'POST', body: { full_name: fullName }, token }),
  changePassword: (token: string, currentPassword: string, newPassword: string) =>
    callTrainingApi('account-password.php', {
      method: 'POST',
      body: { current_password: currentPassword, new_password: newPassword },
      token,
    }),
};

/** The text to show for a failed call. */
export function authErrorText(error: unknown): string {
  if (error instanceof TrainingApiError && error.message) return error.message;
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}
