// The rules of the start-up requirements and the login agreement, apart from the screens that ask.

/** The 32-bit djb2 hash of a text, as an unsigned number in base 36. */
export function djb2Base36(text: string): string {
  let hash = 5381;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 33) + text.charCodeAt(i)) | 0;
  return (hash >>> 0).toString(36);
}

/** Under which identity an acceptance of the login agreement counts. */
export function agreementIdentityKey(options: { loginEnabled: boolean; serverToken: string | null; userId?: string | null }): string {
  if (!options.loginEnabled) return 'anon';
  if (options.serverToken) return `jwt:${djb2Base36(options.serverToken)}`;
  if (options.userId) return `user:${options.userId}`;
  return 'session';
}

export interface Disclaimer {
  enabled?: boolean;
  showInAnonymousMode?: boolean;
  content?: string;
}

export function disclaimerApplies(disclaimer: Disclaimer | null, loginEnabled: boolean, accepted: string | null, identity: string): boolean {
  if (!disclaimer || disclaimer.enabled !== true) return false;
  if (typeof disclaimer.content !== 'string' || disclaimer.content.trim() === '') return false;
  if (!loginEnabled && disclaimer.showInAnonymousMode !== true) return false;
  return accepted !== identity;
}

export interface AccountData {
  username?: string;
  changeCredsFlag?: boolean;
  mfaEnabled?: boolean;
  mfaRequired?: boolean;
  settings?: string;
}

/** A second factor is required unless one is set up; the account's flag wins over the one inside its settings text. */
export function requiresMfa(account: AccountData | null | undefined): boolean {
  if (!account || account.mfaEnabled === true) return false;
  if (typeof account.mfaRequired === 'boolean') return account.mfaRequired;
  if (typeof account.settings !== 'string') return false;
  try {
    const settings = JSON.parse(account.settings) as { mfaRequired?: unknown };
    return String(settings?.mfaRequired ?? '').toLowerCase() === 'true';
  } catch {
    return false;
  }
}

export interface PasswordFields {
  currentPassword: string;
  newPassword: string;
  confirmPassword: string;
}

export type PasswordProblem = 'missing' | 'mismatch' | 'short' | 'same';

/** The first problem of a forced password change, in the order the user is told, or null when it may be sent. */
export function passwordChangeProblem(fields: PasswordFields, currentRequired: boolean): PasswordProblem | null {
  if ((currentRequired && !fields.currentPassword) || !fields.newPassword || !fields.confirmPassword) return 'missing';
  if (fields.newPassword !== fields.confirmPassword) return 'mismatch';
  if (fields.newPassword.length < 8) return 'short';
  if (currentRequired && fields.newPassword === fields.currentPassword) return 'same';
  return null;
}

/** What the second-factor code field keeps of typed text: digits only, at most six. */
export function sanitizeMfaCode(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

/** Whether the administrator still has to say yes or no to analytics. */
export function analyticsChoicePending(config: { enableLogin?: boolean; isAdmin?: boolean; enableAnalytics?: unknown } | null, answered: boolean): boolean {
  if (!config || config.enableLogin === false || config.isAdmin !== true) return false;
  return config.enableAnalytics === undefined || config.enableAnalytics === null ? !answered : false;
}
