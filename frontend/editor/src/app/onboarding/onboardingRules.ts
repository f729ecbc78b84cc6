// The rules of the first-use flow: which slides apply, when nothing is shown, and what earlier versions left behind.

export const ONBOARDING_COMPLETED_KEY = 'onboarding::completed';
export const ONBOARDING_MIGRATED_KEY = 'onboarding::migrated';
export const ONBOARDING_BYPASS_KEY = 'onboarding::bypass-all';
export const SESSION_ROLE_KEY = 'onboarding::session::selected-role';
export const SESSION_TOUR_REQUESTED_KEY = 'onboarding::session::tour-requested';
export const SESSION_TOUR_TYPE_KEY = 'onboarding::session::tour-type';
export const SELF_REPORTED_ADMIN_KEY = 'vantorel-self-reported-admin';
export const SERVER_TOKEN_KEY = 'vantorel_jwt';

/** Window events: a tour is asked for from anywhere; a tour opened or closed. */
export const START_TOUR_EVENT = 'vantorel:start-tour';
export const TOUR_STATE_EVENT = 'vantorel:tour-state';

export type OnboardingStepId =
  | 'welcome'
  | 'processor-intro'
  | 'admin-overview'
  | 'desktop-install'
  | 'tour-overview'
  | 'security-check'
  | 'first-login'
  | 'mfa-setup'
  | 'analytics-choice';

export type TourType = 'whatsnew' | 'tools' | 'admin';
export type SelectedRole = 'admin' | 'user' | null;

export interface OnboardingConfig {
  enableLogin?: boolean;
  isAdmin?: boolean;
  enableAnalytics?: boolean;
  enableDesktopInstallSlide?: boolean;
  [key: string]: unknown;
}

export interface FlowContext {
  loginEnabled: boolean;
  effectiveAdmin: boolean;
  desktopSlideEnabled: boolean;
  tourType: TourType;
}

export const FLOW_ORDER: OnboardingStepId[] = ['welcome', 'processor-intro', 'admin-overview', 'desktop-install', 'tour-overview'];

export function loginEnabled(config: OnboardingConfig | null | undefined): boolean {
  return config?.enableLogin !== false;
}

/** The configuration's administrator flag with login on; without login, the role the user chose. */
export function effectiveAdmin(config: OnboardingConfig | null | undefined, selectedRole: SelectedRole = null): boolean {
  if (loginEnabled(config)) return config?.isAdmin === true;
  return selectedRole === 'admin';
}

/** The flow's conditions; the desktop slide comes only with a download to offer, never as a disabled button. */
export function flowContext(
  config: OnboardingConfig | null | undefined,
  selectedRole: SelectedRole,
  tourType: TourType,
  downloadOffered: boolean,
): FlowContext {
  return {
    loginEnabled: loginEnabled(config),
    effectiveAdmin: effectiveAdmin(config, selectedRole),
    desktopSlideEnabled: config?.enableDesktopInstallSlide !== false && downloadOffered,
    tourType,
  };
}

/** The slides of the flow, in order, each kept only when its condition holds. */
export function flowSteps(ctx: FlowContext): OnboardingStepId[] {
  return FLOW_ORDER.filter((step) => {
    switch (step) {
      case 'processor-intro':
      case 'admin-overview':
        return ctx.effectiveAdmin;
      case 'desktop-install':
        return ctx.desktopSlideEnabled;
      case 'tour-overview':
        return !ctx.effectiveAdmin && ctx.tourType !== 'admin';
      default:
        return true;
    }
  });
}

export function resolveTourType(value: unknown): TourType {
  return value === 'tools' || value === 'admin' || value === 'whatsnew' ? value : 'whatsnew';
}

const HIDDEN_PREFIXES = ['/login', '/signup', '/auth', '/invite', '/forgot-password', '/reset-password', '/oauth/consent'];

/** Paths of the sign-in pages, where the flow never shows. */
export function isOnboardingHiddenPath(path: string): boolean {
  return HIDDEN_PREFIXES.some((prefix) => path.startsWith(prefix));
}

export function bypassRequested(search: string, bypassStored: string | null): boolean {
  const value = new URLSearchParams(search).get('bypassOnboarding');
  return value?.toLowerCase() === 'true' || bypassStored === 'true';
}

/** Whether an earlier version's preferences already say the introduction was seen. */
export function migratedCompletion(preferences: { hasCompletedOnboarding?: boolean; hasSeenIntroOnboarding?: boolean }): boolean {
  return preferences.hasCompletedOnboarding === true || preferences.hasSeenIntroOnboarding === true;
}

export function flowComplete(steps: readonly OnboardingStepId[], index: number, completedStored: string | null): boolean {
  return steps.length === 0 || index >= steps.length || completedStored === 'true';
}

/** Whether the flow may show at all: not on sign-in pages, not before the configuration, not without a server session. */
export function flowMayShow(options: { path: string; configLoaded: boolean; loginEnabled: boolean; hasServerToken: boolean }): boolean {
  if (isOnboardingHiddenPath(options.path)) return false;
  if (!options.configLoaded) return false;
  return !options.loginEnabled || options.hasServerToken;
}

export type DesktopOsId = 'ios' | 'android' | 'windows' | 'mac' | 'linux-x64' | 'linux-arm64' | 'unknown';

/** The reader's system, from the browser's user agent and, where offered, its detailed platform data. */
export function detectOs(userAgent: string, touch: boolean, platform?: { platform?: string; architecture?: string }): DesktopOsId {
  const ua = userAgent.toLowerCase();
  let os: DesktopOsId = 'unknown';
  if (/iphone|ipad|ipod/.test(ua) || (ua.includes('macintosh') && touch)) os = 'ios';
  else if (ua.includes('android')) os = 'android';
  else if (ua.includes('windows nt')) os = 'windows';
  else if (ua.includes('mac os x')) os = 'mac';
  else if (ua.includes('linux') || ua.includes('x11')) os = 'linux-x64';
  const detailed = platform?.platform?.toLowerCase();
  if (detailed) {
    if (detailed === 'windows') os = 'windows';
    else if (detailed === 'macos') os = 'mac';
    else if (detailed === 'linux') os = platform?.architecture?.toLowerCase().startsWith('arm') ? 'linux-arm64' : 'linux-x64';
  }
  return os;
}

export type DownloadSystem = 'Windows' | 'Mac' | 'Linux';

/** The desktop download of each system; none is configured in this build. */
export const DESKTOP_DOWNLOADS: Partial<Record<DownloadSystem, string>> = {};

/** The systems with a configured download address, in the fixed order. */
export function offeredDownloads(addresses: Partial<Record<DownloadSystem, string>>): { system: DownloadSystem; url: string }[] {
  return (['Windows', 'Mac', 'Linux'] as DownloadSystem[])
    .map((system) => ({ system, url: (addresses[system] ?? '').trim() }))
    .filter((d) => d.url.length > 0);
}

export function systemForOs(os: DesktopOsId): DownloadSystem | null {
  if (os === 'windows') return 'Windows';
  if (os === 'mac') return 'Mac';
  if (os === 'linux-x64' || os === 'linux-arm64') return 'Linux';
  return null;
}
