import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { useAppConfig } from '../config/AppConfigProvider';
import { usePreferences } from '../preferences/PreferencesProvider';
import {
  bypassRequested,
  DESKTOP_DOWNLOADS,
  flowComplete,
  flowContext,
  flowMayShow,
  flowSteps,
  loginEnabled,
  migratedCompletion,
  offeredDownloads,
  ONBOARDING_BYPASS_KEY,
  ONBOARDING_COMPLETED_KEY,
  ONBOARDING_MIGRATED_KEY,
  resolveTourType,
  SELF_REPORTED_ADMIN_KEY,
  SERVER_TOKEN_KEY,
  SESSION_ROLE_KEY,
  SESSION_TOUR_REQUESTED_KEY,
  SESSION_TOUR_TYPE_KEY,
  type OnboardingConfig,
  type OnboardingStepId,
  type SelectedRole,
  type TourType,
} from './onboardingRules';

export interface OnboardingRuntimeState {
  selectedRole: SelectedRole;
  tourRequested: boolean;
  tourType: TourType;
  analyticsEnabled: boolean;
  analyticsNotConfigured: boolean;
  desktopSlideEnabled: boolean;
  requiresPasswordChange: boolean;
  firstLoginUsername: string;
  usingDefaultCredentials: boolean;
  requiresMfaSetup: boolean;
}

function read(storage: () => Storage, key: string): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}
function write(storage: () => Storage, key: string, value: string | null) {
  try {
    if (value === null) storage().removeItem(key);
    else storage().setItem(key, value);
  } catch {
    // storage refused: the flow still runs for this page
  }
}
const local = () => window.localStorage;
const session = () => window.sessionStorage;

let migratedThisPage = false;

/** The once-per-page start: carry an earlier version's completion over, and honour a bypass. */
function startOnce(preferences: { hasCompletedOnboarding?: boolean; hasSeenIntroOnboarding?: boolean }) {
  if (migratedThisPage) return;
  migratedThisPage = true;
  if (read(local, ONBOARDING_MIGRATED_KEY) !== 'true') {
    if (migratedCompletion(preferences)) write(local, ONBOARDING_COMPLETED_KEY, 'true');
    write(local, ONBOARDING_MIGRATED_KEY, 'true');
  }
  if (bypassRequested(window.location.search, read(session, ONBOARDING_BYPASS_KEY))) {
    write(session, ONBOARDING_BYPASS_KEY, 'true');
    write(local, ONBOARDING_COMPLETED_KEY, 'true');
  }
}

/** Forgets the once-per-page start (tests). */
export function resetOnboardingPageState() {
  migratedThisPage = false;
}

export function useOnboardingOrchestrator() {
  const { config, loading } = useAppConfig();
  const { preferences } = usePreferences();
  const { pathname } = useLocation();
  startOnce(preferences);
  const cfg = config as OnboardingConfig | null;

  const [runtime, setRuntime] = useState<OnboardingRuntimeState>(() => ({
    selectedRole: ((r) => (r === 'admin' || r === 'user' ? r : null))(read(session, SESSION_ROLE_KEY)),
    tourRequested: read(session, SESSION_TOUR_REQUESTED_KEY) === 'true',
    tourType: resolveTourType(read(session, SESSION_TOUR_TYPE_KEY)),
    analyticsEnabled: false,
    analyticsNotConfigured: false,
    desktopSlideEnabled: true,
    requiresPasswordChange: false,
    firstLoginUsername: '',
    usingDefaultCredentials: false,
    requiresMfaSetup: false,
  }));
  const [completed, setCompleted] = useState(() => read(local, ONBOARDING_COMPLETED_KEY) === 'true');
  const [index, setIndex] = useState(0);
  const [requested, setRequested] = useState<OnboardingStepId | null>(null);
  const [paused, setPaused] = useState(false);

  useEffect(() => {
    if (!cfg) return;
    setRuntime((r) => ({
      ...r,
      analyticsEnabled: cfg.enableAnalytics === true,
      analyticsNotConfigured: cfg.enableAnalytics === undefined || cfg.enableAnalytics === null,
      desktopSlideEnabled: cfg.enableDesktopInstallSlide !== false,
    }));
    // A new server without login: its first user is taken as its administrator, once.
    if (!loginEnabled(cfg) && read(local, SELF_REPORTED_ADMIN_KEY) === null && read(local, ONBOARDING_COMPLETED_KEY) !== 'true') {
      write(local, SELF_REPORTED_ADMIN_KEY, 'true');
    }
  }, [cfg]);

  // The flow is fixed once the configuration is known; a later role choice does not reshuffle the slides already passed.
  const fixedFor = useRef<string | null>(null);
  const steps = useMemo(() => (cfg ? flowSteps(flowContext(cfg, runtime.selectedRole, runtime.tourType, offeredDownloads(DESKTOP_DOWNLOADS).length > 0)) : []), [cfg, runtime.selectedRole, runtime.tourType]);
  useEffect(() => {
    const key = cfg ? JSON.stringify([cfg.enableLogin, cfg.isAdmin]) : null;
    if (key && fixedFor.current !== key) {
      fixedFor.current = key;
      setIndex(0);
    }
  }, [cfg]);

  const hasServerToken = read(local, SERVER_TOKEN_KEY) !== null;
  const mayShow = flowMayShow({ path: pathname, configLoaded: !loading && cfg !== null, loginEnabled: loginEnabled(cfg), hasServerToken });
  const isComplete = requested === null && flowComplete(steps, index, completed ? 'true' : null);
  const currentStep: OnboardingStepId | null = requested ?? (isComplete ? null : steps[index] ?? null);

  const updateRuntimeState = useCallback((patch: Partial<OnboardingRuntimeState>) => {
    setRuntime((r) => {
      const next = { ...r, ...patch };
      if ('selectedRole' in patch) write(session, SESSION_ROLE_KEY, next.selectedRole);
      if ('tourRequested' in patch) write(session, SESSION_TOUR_REQUESTED_KEY, String(next.tourRequested));
      if ('tourType' in patch) write(session, SESSION_TOUR_TYPE_KEY, next.tourType);
      return next;
    });
  }, []);

  const complete = useCallback(() => {
    write(local, ONBOARDING_COMPLETED_KEY, 'true');
    for (const key of [SESSION_ROLE_KEY, SESSION_TOUR_REQUESTED_KEY, SESSION_TOUR_TYPE_KEY]) write(session, key, null);
    setCompleted(true);
    setRequested(null);
    setIndex(Number.MAX_SAFE_INTEGER);
  }, []);

  const next = useCallback(() => {
    if (requested) {
      setRequested(null);
      return;
    }
    setIndex((i) => {
      if (i + 1 >= steps.length) complete();
      return i + 1;
    });
  }, [complete, requested, steps.length]);
  const prev = useCallback(() => setIndex((i) => Math.max(0, i - 1)), []);
  const skip = complete;
  const refreshFlow = useCallback(() => {
    setCompleted(read(local, ONBOARDING_COMPLETED_KEY) === 'true');
    setIndex(0);
  }, []);
  const startStep = useCallback((id: OnboardingStepId) => setRequested(id), []);

  return {
    isActive: mayShow && !paused && currentStep !== null,
    currentStep,
    currentStepIndex: requested ? 0 : Math.min(index, Math.max(steps.length - 1, 0)),
    totalSteps: requested ? 1 : steps.length,
    runtimeState: runtime,
    activeFlow: steps,
    isComplete,
    isLoading: loading,
    mayShow,
    next,
    prev,
    skip,
    complete,
    updateRuntimeState,
    refreshFlow,
    startStep,
    pause: useCallback(() => setPaused(true), []),
    resume: useCallback(() => setPaused(false), []),
  };
}

export type OnboardingOrchestrator = ReturnType<typeof useOnboardingOrchestrator>;
