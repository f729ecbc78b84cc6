import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { useAppConfig } from '../config/AppConfigProvider';
import { withBasePath } from '../basePath';
import { TOUR_STATE_EVENT } from '../onboarding/onboardingRules';

/** The part of the consent library this interface uses. */
export interface CookieConsentLibrary {
  run(config: unknown): Promise<void> | void;
  show(): void;
  hide(): void;
  showPreferences(): void;
  hidePreferences(): void;
  acceptedService(service: string, category: string): boolean;
  getCookie(): unknown;
}

declare global {
  interface Window {
    CookieConsent?: CookieConsentLibrary;
  }
}

let loading: Promise<CookieConsentLibrary> | null = null;

function addStyleSheet(href: string) {
  if (document.querySelector(`link[data-cookieconsent-css="${href}"]`)) return;
  const link = document.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  link.setAttribute('data-cookieconsent-css', href);
  document.head.appendChild(link);
}

/** Loads the consent library and its style sheets from the embedded assets, once per page (again after a failure). */
export function loadCookieConsent(): Promise<CookieConsentLibrary> {
  addStyleSheet(withBasePath('/css/cookieconsent.css'));
  addStyleSheet(withBasePath('/css/cookieconsentCustomisation.css'));
  if (window.CookieConsent) return Promise.resolve(window.CookieConsent);
  loading ??= new Promise<CookieConsentLibrary>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = withBasePath('/js/thirdParty/cookieconsent.umd.js');
    script.async = true;
    script.onload = () => (window.CookieConsent ? resolve(window.CookieConsent) : reject(new Error('CookieConsent is unavailable')));
    script.onerror = () => {
      script.remove();
      reject(new Error('Failed to load cookie consent library'));
    };
    document.head.appendChild(script);
  }).catch((error) => {
    loading = null;
    throw error;
  });
  return loading;
}

export function consentConfiguration(t: TFunction, options: { posthog: boolean; scarf: boolean }) {
  const services: Record<string, { label: string }> = {};
  if (options.posthog) services.posthog = { label: t('cookieBanner.services.posthog', 'PostHog Analytics') };
  if (options.scarf) services.scarf = { label: t('cookieBanner.services.scarf', 'Scarf Pixel') };
  return {
    autoShow: false,
    guiOptions: {
      consentModal: { layout: 'bar', position: 'bottom', equalWeightButtons: true, flipButtons: true },
      preferencesModal: { layout: 'box', position: 'right', equalWeightButtons: true, flipButtons: true },
    },
    categories: { necessary: { enabled: true, readOnly: true }, analytics: { services } },
    language: {
      default: 'en',
      translations: {
        en: {
          consentModal: {
            title: t('cookieBanner.popUp.title', 'How we use Cookies'),
            description: t('cookieBanner.popUp.description', 'We use cookies to keep the app working and, with your permission, to understand how it is used.'),
            acceptAllBtn: t('cookieBanner.popUp.acceptAllBtn', 'Okay'),
            acceptNecessaryBtn: t('cookieBanner.popUp.acceptNecessaryBtn', 'No Thanks'),
            showPreferencesBtn: t('cookieBanner.popUp.showPreferencesBtn', 'Manage preferences'),
          },
          preferencesModal: {
            title: t('cookieBanner.preferencesModal.title', 'Consent Preferences Center'),
            acceptAllBtn: t('cookieBanner.preferencesModal.acceptAllBtn', 'Accept all'),
            acceptNecessaryBtn: t('cookieBanner.preferencesModal.acceptNecessaryBtn', 'Reject all'),
            savePreferencesBtn: t('cookieBanner.preferencesModal.savePreferencesBtn', 'Save preferences'),
            sections: [
              {
                title: t('cookieBanner.preferencesModal.necessary.title', 'Strictly Necessary Cookies'),
                description: t('cookieBanner.preferencesModal.necessary.description', 'These cookies are needed for the app to work and cannot be switched off.'),
                linkedCategory: 'necessary',
              },
              {
                title: t('cookieBanner.preferencesModal.analytics.title', 'Analytics'),
                description: t('cookieBanner.preferencesModal.analytics.description', 'These cookies help us understand how the app is used. No documents are ever collected.'),
                linkedCategory: 'analytics',
              },
            ],
          },
        },
      },
    },
  };
}

/** What the settings page may do with the consent. */
export const cookieConsent = {
  showBar: () => window.CookieConsent?.show(),
  showPreferences: () => window.CookieConsent?.showPreferences(),
  isServiceAccepted: (service: string, category: string) => window.CookieConsent?.acceptedService(service, category) ?? false,
};

function hasConsent(library: CookieConsentLibrary): boolean {
  return Boolean(library.getCookie());
}

/** The cookie-consent bar, only while the server enables analytics; it never holds up the page. */
export function CookieConsentGate({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const enabled = config?.enableAnalytics === true;
  const [library, setLibrary] = useState<CookieConsentLibrary | null>(null);
  const [tourOpen, setTourOpen] = useState(false);

  useEffect(() => {
    const onTour = (event: Event) => setTourOpen(Boolean((event as CustomEvent<{ isOpen?: boolean }>).detail?.isOpen));
    window.addEventListener(TOUR_STATE_EVENT, onTour);
    return () => window.removeEventListener(TOUR_STATE_EVENT, onTour);
  }, []);

  useEffect(() => {
    if (!enabled || library) return;
    let live = true;
    loadCookieConsent()
      .then(async (lib) => {
        await lib.run(consentConfiguration(t, { posthog: config?.enablePosthog !== false, scarf: config?.enableScarf !== false }));
        if (live) setLibrary(lib);
      })
      .catch((error) => console.error('Error initializing CookieConsent:', error));
    return () => {
      live = false;
    };
  }, [enabled, library, t, config?.enablePosthog, config?.enableScarf]);

  useEffect(() => {
    if (!library) return;
    if (!enabled || tourOpen) {
      library.hide();
      library.hidePreferences();
    } else if (!hasConsent(library)) library.show();
  }, [library, enabled, tourOpen]);

  // The library's dark look follows the colour scheme.
  useEffect(() => {
    if (!library) return;
    const rootEl = document.documentElement;
    const apply = () => rootEl.classList.toggle('cc--darkmode', rootEl.getAttribute('data-theme') === 'dark');
    apply();
    const observer = new MutationObserver(apply);
    observer.observe(rootEl, { attributes: true, attributeFilter: ['data-theme'] });
    return () => observer.disconnect();
  }, [library]);

  return <>{children}</>;
}
