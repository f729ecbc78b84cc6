import './onboarding.css';
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from 'react-i18next';
import { usePreferences } from '../preferences/PreferencesProvider';
import { withEmphasis } from './emphasis';
import type { TourActions } from './tours/tourSteps';
import { useAdminTourOrchestration, useTourOrchestration } from './TourOrchestration';
import { useOnboardingOrchestrator } from './useOnboardingOrchestrator';
import { OnboardingSlide, type SlideButton } from './OnboardingSlide';
import { ToolPanelModePrompt } from './ToolPanelModePrompt';
import { DESKTOP_DOWNLOADS, detectOs, offeredDownloads, resolveTourType, START_TOUR_EVENT, TOUR_STATE_EVENT, systemForOs, type DownloadSystem, type TourType } from './onboardingRules';
import { Select } from '../kit';


// The tour overlay and its steps load when a tour starts: they are not part of the first view.
const TourOverlay = lazy(() =>
  Promise.all([import('./tours/GuidedTour'), import('./tours/tourSteps')]).then(([{ GuidedTour }, { TOURS }]) => ({
    default: ({ tour, actions, onClose }: { tour: TourType; actions: TourActions; onClose: () => void }) => (
      <GuidedTour steps={TOURS[tour]} actions={actions} onClose={onClose} />
    ),
  })),
);

export { DESKTOP_DOWNLOADS };

/** Starts a guided tour from anywhere (the settings page replays them this way). */
export function startTour(tourType: TourType) {
  window.dispatchEvent(new CustomEvent(START_TOUR_EVENT, { detail: { tourType } }));
}

/** The first-use flow, the guided tours and the tool-panel question, running beside the page content. */
export function Onboarding() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const flow = useOnboardingOrchestrator();
  const { preferences, updatePreference } = usePreferences();
  const workbench = useTourOrchestration();
  const adminTour = useAdminTourOrchestration();
  const [tour, setTour] = useState<TourType | null>(null);
  const downloads = useMemo(() => offeredDownloads(DESKTOP_DOWNLOADS), []);
  const [system, setSystem] = useState<DownloadSystem | null>(() => {
    const own = systemForOs(detectOs(navigator.userAgent, navigator.maxTouchPoints > 1));
    return own && DESKTOP_DOWNLOADS[own] ? own : (offeredDownloads(DESKTOP_DOWNLOADS)[0]?.system ?? null);
  });

  const openTour = useCallback(
    (type: TourType) => {
      flow.updateRuntimeState({ tourType: type, tourRequested: true });
      setTour(type);
    },
    [flow],
  );

  useEffect(() => {
    const onStart = (event: Event) => openTour(resolveTourType((event as CustomEvent<{ tourType?: unknown }>).detail?.tourType));
    window.addEventListener(START_TOUR_EVENT, onStart);
    return () => window.removeEventListener(START_TOUR_EVENT, onStart);
  }, [openTour]);

  useEffect(() => {
    window.dispatchEvent(new CustomEvent(TOUR_STATE_EVENT, { detail: { isOpen: tour !== null } }));
  }, [tour]);

  // Once the flow shown in this page has ended, the introduction counts as seen (the tool-panel question waits for it).
  const flowWasShown = useRef(false);
  if (flow.isActive) flowWasShown.current = true;
  useEffect(() => {
    if (flowWasShown.current && flow.isComplete && tour === null && !preferences.hasSeenIntroOnboarding) {
      updatePreference('hasSeenIntroOnboarding', true);
    }
  }, [flow.isComplete, tour, preferences.hasSeenIntroOnboarding, updatePreference]);

  const actions = useMemo<TourActions>(
    () => ({
      ...workbench,
      openHelpSettings: () => navigate('/settings/help'),
      saveAdminState: adminTour.saveAdminState,
      openConfigModal: adminTour.openConfigModal,
      navigateToSection: adminTour.navigateToSection,
      glowSection: adminTour.glowSection,
      scrollNavToSection: adminTour.scrollNavToSection,
    }),
    [workbench, adminTour, navigate],
  );

  const closeTour = useCallback(() => {
    const closing = tour;
    setTour(null);
    if (closing === 'admin') adminTour.restoreAdminState();
    else void workbench.restoreWorkbenchState();
    flow.complete();
  }, [tour, adminTour, workbench, flow]);

  const slide = flow.isActive && tour === null ? flow.currentStep : null;
  const button = (id: string, label: string, kind: SlideButton['kind'], onClick: () => void, disabled = false): SlideButton => ({ id, label, kind, onClick, disabled });
  const back = () => button('back', t('onboarding.buttons.back', 'Back'), 'back', flow.prev);
  const skipForNow = (onClick: () => void) => button('skip', t('onboarding.buttons.skipForNow', 'Skip for now'), 'quiet', onClick);
  const showMeAround = (type: TourType) => button('tour', t('onboarding.buttons.showMeAround', 'Show me around'), 'primary', () => openTour(type));
  const current = flow.currentStepIndex + 1;
  const total = flow.totalSteps;
  const withBack = (buttons: SlideButton[]) => (flow.currentStepIndex > 0 ? [back(), ...buttons] : buttons);

  let content: React.ReactNode = null;
  switch (slide) {
    case 'welcome':
      content = (
        <OnboardingSlide
          onDismiss={flow.complete}
          hero="rocket"
          title={t('onboarding.welcomeSlide.title', 'Welcome to Ludrin Rivor')}
          badge="V2"
          body={withEmphasis(t('onboarding.welcomeSlide.body', 'Your PDF workbench: <strong>view, edit and run tools</strong> on your documents, all on your own computer.'))}
          current={current}
          total={total}
          buttons={[button('next', t('onboarding.buttons.next', 'Next →'), 'primary', flow.next)]}
        />
      );
      break;
    case 'processor-intro':
      content = (
        <OnboardingSlide
          onDismiss={flow.complete}
          hero="diamond"
          title={t('onboarding.processorIntro.title', 'Check out the Ludrin Rivor Processor')}
          body={withEmphasis(t('onboarding.processorIntro.body', 'The <strong>Processor</strong> runs tools on many documents at once for your whole team.'))}
          current={current}
          total={total}
          buttons={withBack([
            skipForNow(flow.next),
            button('processor', t('onboarding.processorIntro.cta', 'Check out the Processor'), 'primary', () => {
              flow.complete();
              navigate('/portal');
            }),
          ])}
        />
      );
      break;
    case 'admin-overview':
      content = (
        <OnboardingSlide
          onDismiss={flow.complete}
          hero="shield"
          title={t('onboarding.adminOverview.title', 'Admin Overview')}
          body={withEmphasis(t('onboarding.adminOverview.body', 'As an administrator you manage <strong>users, settings and tools</strong> for everyone on this server.'))}
          current={current}
          total={total}
          buttons={withBack([
            button('skip-tour', t('onboarding.buttons.skipTheTour', 'Skip the tour'), 'quiet', flow.complete),
            showMeAround('admin'),
          ])}
        />
      );
      break;
    case 'desktop-install': {
      const chosen = downloads.find((d) => d.system === system) ?? null;
      content = (
        <OnboardingSlide
          onDismiss={flow.complete}
          hero="product"
          title={chosen ? t('onboarding.desktopInstall.titleWithOs', 'Download for {{osLabel}}', { osLabel: chosen.system }) : t('onboarding.desktopInstall.title', 'Download')}
          body={withEmphasis(t('onboarding.desktopInstall.body', 'Get the <strong>desktop app</strong> on your other computers too.'))}
          current={current}
          total={total}
          buttons={withBack([
            skipForNow(flow.next),
            button('download', t('onboarding.buttons.download', 'Download →'), 'primary', () => {
              if (chosen) window.open(chosen.url, '_blank', 'noopener,noreferrer');
              flow.complete();
            }, !chosen),
          ])}
        >
          {downloads.length > 1 && (
            <Select
              aria-label={t('onboarding.desktopInstall.system', 'System')}
              value={system ?? undefined}
              options={downloads.map((d) => ({ value: d.system, label: d.system }))}
              onChange={(value: string | null) => setSystem((value as DownloadSystem) ?? null)}
            />
          )}
        </OnboardingSlide>
      );
      break;
    }
    case 'tour-overview':
      content = (
        <OnboardingSlide
          onDismiss={flow.complete}
          hero="rocket"
          title={t('onboarding.tourOverview.title', 'Tour Overview')}
          body={withEmphasis(t('onboarding.tourOverview.body', 'Take a <strong>short tour</strong> of the workbench to see where everything is.'))}
          current={current}
          total={total}
          buttons={withBack([skipForNow(flow.complete), showMeAround('whatsnew')])}
        />
      );
      break;
    case 'security-check':
      content = (
        <OnboardingSlide
          hero="shield"
          title={t('onboarding.securityCheck.title', 'Security Check')}
          body={withEmphasis(t('onboarding.securityCheck.message', 'Tell us your <strong>role</strong> so that we show you the right tour.'))}
          current={1}
          total={1}
          buttons={[
            button('security-next', t('onboarding.buttons.next', 'Next →'), 'primary', () => {
              if (flow.runtimeState.selectedRole !== 'admin') openTour('whatsnew');
              flow.next();
            }, flow.runtimeState.selectedRole === null),
          ]}
        >
          <div className="onboarding-slide__roles" role="radiogroup">
            {(['admin', 'user'] as const).map((role) => (
              <label key={role}>
                <input
                  type="radio"
                  name="onboarding-role"
                  checked={flow.runtimeState.selectedRole === role}
                  onChange={() => flow.updateRuntimeState({ selectedRole: role })}
                />{' '}
                {role === 'admin' ? t('onboarding.securityCheck.admin', 'Admin') : t('onboarding.securityCheck.user', 'User')}
              </label>
            ))}
          </div>
        </OnboardingSlide>
      );
      break;
    default:
      content = null;
  }

  return (
    <>
      {content}
      {tour && (
        <Suspense fallback={null}>
          <TourOverlay key={tour} tour={tour} actions={actions} onClose={closeTour} />
        </Suspense>
      )}
      <ToolPanelModePrompt blocked={tour !== null || slide !== null || (flow.mayShow && !flow.isComplete)} />
    </>
  );
}
