import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { Button, Icon } from '../app/kit';
import { SuperSearch } from '../workbench/search/SuperSearch';
import { useNavigationActions } from '../workbench/navigation/NavigationContext';
import { useMediaQuery } from '../workbench/chrome/useNarrowScreen';
import { NARROW_SCREEN_QUERY } from '../workbench/chrome/narrowLayout';
import { AboutSettings } from './AboutSettings';
import { GeneralSettings } from './GeneralSettings';
import { CardStateContext, useCardStates } from './SettingsCard';
import { UnsavedChangesProvider, useUnsavedChanges } from './UnsavedChanges';
import { resolveSettingsRoute, SETTINGS_ORIGIN_KEY, settingsItems, type SettingsItem } from './settingsSections';
import { activeAnchorAt, sameAnchors, type Anchor } from './anchors';
import './settings.css';

/** Window event that switches the page to another item. */
export const SETTINGS_NAVIGATE_EVENT = 'appConfig:navigate';

const FOCUS_SUSPEND_MS = 900;
const FOCUS_MARK_MS = 1_800;
const ANCHOR_POLL_MS = 150;
const ANCHOR_WAIT_MS = 5_000;

/** Writes "#<anchor>" into the address without a new history entry and without a route change. */
function writeAnchor(anchor: string) {
  const url = new URL(window.location.href);
  url.hash = anchor;
  window.history.replaceState(window.history.state, '', url);
}

/** Whether the router has an earlier page of this app to go back to. */
const hasEarlierPage = () => ((window.history.state as { idx?: number } | null)?.idx ?? 0) > 0;

/** Goes back, replacing this entry, to where the settings were opened from, else to the workbench. */
function useCloseSettings() {
  const navigate = useNavigate();
  return useCallback(() => {
    let origin: string | null = null;
    try {
      origin = sessionStorage.getItem(SETTINGS_ORIGIN_KEY);
      sessionStorage.removeItem(SETTINGS_ORIGIN_KEY);
    } catch {
      // storage may be unavailable; the workbench is the fallback
    }
    navigate(origin && !origin.startsWith('/settings') ? origin : '/', { replace: true });
  }, [navigate]);
}

function readAnchors(content: HTMLElement): Anchor[] {
  return [...content.querySelectorAll<HTMLElement>('[data-settings-anchor][id], h2[id], h3[id]')].map((el) => ({
    id: el.id,
    label: el.dataset.settingsAnchor || el.textContent?.trim() || el.id,
  }));
}

function SettingsBody() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { pathname, search, hash } = useLocation();
  const { confirmIfDirty, isDirty } = useUnsavedChanges();
  const navActions = useNavigationActions();
  // Leaving through the rail asks too while something typed here is unsaved.
  useEffect(() => {
    if (!isDirty) return;
    navActions.registerUnsavedChangesChecker(() => true);
    return () => navActions.unregisterUnsavedChangesChecker();
  }, [isDirty, navActions]);
  const close = useCloseSettings();
  // The back button and Escape return to the page the user came from, or to the workbench.
  const back = useCallback(() => (hasEarlierPage() ? navigate(-1) : navigate('/')), [navigate]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      // Escape inside a dialog or a field belongs to them.
      if ((event.target as HTMLElement | null)?.closest?.('[role="dialog"], input, textarea, select')) return;
      back();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [back]);
  const narrow = useMediaQuery(NARROW_SCREEN_QUERY);
  const items = useMemo(() => settingsItems(t as never), [t]);
  const route = resolveSettingsRoute(pathname, search, hash, items.map((i) => i.key));
  const item = items.find((i) => i.key === route.item) ?? null;
  const urlAnchor = decodeURIComponent(hash.replace(/^#/, ''));
  const [pane, setPane] = useState<'nav' | 'content'>(() => (/^\/settings\/[^/]+/.test(pathname) ? 'content' : 'nav'));
  // A redirect from "/settings" alone keeps the narrow screen on the navigation.

  const cards = useCardStates();
  const content = useRef<HTMLDivElement | null>(null);
  const [anchors, setAnchors] = useState<Anchor[]>([]);
  const [active, setActive] = useState<string | null>(null);
  const suspendedUntil = useRef(0);

  useEffect(() => {
    if (route.redirect) navigate(route.redirect, { replace: true });
  }, [route.redirect, navigate]);

  const goTo = useCallback(
    async (key: string) => {
      if (!(await confirmIfDirty())) return;
      navigate(`/settings/${key}`);
      setPane('content');
    },
    [confirmIfDirty, navigate],
  );
  useEffect(() => {
    const onNavigate = (event: Event) => {
      const key = (event as CustomEvent<{ key?: string }>).detail?.key;
      if (typeof key === 'string' && key) void goTo(key);
    };
    window.addEventListener(SETTINGS_NAVIGATE_EVENT, onNavigate);
    return () => window.removeEventListener(SETTINGS_NAVIGATE_EVENT, onNavigate);
  }, [goTo]);

  // The anchor list follows the content: card toggles and headings that carry an id.
  useLayoutEffect(() => {
    const root = content.current;
    if (!root) return;
    const update = () => setAnchors((old) => {
      const next = readAnchors(root);
      return sameAnchors(old, next) ? old : next;
    });
    update();
    const observer = new MutationObserver(update);
    observer.observe(root, { childList: true, subtree: true, characterData: true });
    return () => observer.disconnect();
  }, [item?.key]);

  const focusAnchor = useCallback(
    (id: string) => {
      const el = document.getElementById(id);
      const root = content.current;
      if (!el || !root || !root.contains(el)) return false;
      const card = el.closest<HTMLElement>('[data-settings-card]');
      if (card && card.dataset.open !== 'true') cards.setOpen(card.dataset.settingsCard!, true);
      suspendedUntil.current = performance.now() + FOCUS_SUSPEND_MS;
      setActive(id);
      writeAnchor(id);
      // Let an opened card lay out before measuring.
      requestAnimationFrame(() => {
        const top = el.getBoundingClientRect().top - root.getBoundingClientRect().top + root.scrollTop;
        root.scrollTo?.({ top, behavior: 'smooth' });
        el.classList.add('settings-focus-target');
        setTimeout(() => el.classList.remove('settings-focus-target'), FOCUS_MARK_MS);
      });
      return true;
    },
    [cards],
  );

  // An anchor in the address is looked for until it appears (cards may build their content late).
  useEffect(() => {
    if (!item || !urlAnchor) return;
    const started = Date.now();
    if (focusAnchor(urlAnchor)) return;
    const timer = setInterval(() => {
      if (focusAnchor(urlAnchor) || Date.now() - started > ANCHOR_WAIT_MS) clearInterval(timer);
    }, ANCHOR_POLL_MS);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [item?.key, urlAnchor]);

  const frame = useRef(0);
  const onScroll = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const root = content.current;
      if (!root || performance.now() < suspendedUntil.current || anchors.length === 0) return;
      const rootTop = root.getBoundingClientRect().top;
      const tops = anchors.map((a) => (document.getElementById(a.id)?.getBoundingClientRect().top ?? Infinity) - rootTop);
      const atEnd = root.scrollHeight > root.clientHeight && root.scrollHeight - root.scrollTop - root.clientHeight <= 4;
      const id = activeAnchorAt(anchors, tops, atEnd);
      if (id && id !== active) {
        setActive(id);
        writeAnchor(id);
      }
    });
  };

  const groups = useMemo(() => {
    const out: Array<{ id: string; title: string; items: SettingsItem[] }> = [];
    for (const i of items) {
      const group = out.find((g) => g.id === i.groupId);
      if (group) group.items.push(i);
      else out.push({ id: i.groupId, title: i.groupTitle, items: [i] });
    }
    return out;
  }, [items]);

  const shownAnchor = active ?? urlAnchor;
  const place = item ? item.places.find((p) => p.id === shownAnchor)?.label ?? null : null;
  const showNav = !narrow || pane === 'nav';
  const showContent = !narrow || pane === 'content';
  return (
    <main className="settings-page" data-testid="settings-page" aria-labelledby="settings-page-title">
      {showNav && (
        <nav className="settings-nav" aria-label={t('settingsPage.title', 'Settings')} data-testid="settings-nav">
          <div className="settings-nav__header">
            <h1 id="settings-page-title" className="settings-page__title">
              {t('settingsPage.title', 'Settings')}
            </h1>
            <Button variant="quiet" size="sm" leftSection={<Icon name="arrow-left" size={16} />} text={t('settingsPage.back', 'Back to the workbench')} onClick={back} data-testid="settings-page-back" />
          </div>
          {groups.map((group) => (
            <div key={group.id} className="settings-nav__group">
              {group.items.length > 1 && <h2 className="settings-nav__group-title">{group.title}</h2>}
              {group.items.map((i) => (
                <div key={i.key}>
                  <button
                    type="button"
                    className="settings-nav__item"
                    aria-current={i.key === item?.key ? 'page' : undefined}
                    data-testid={`settings-nav-${i.key}`}
                    onClick={() => void goTo(i.key)}
                  >
                    <Icon name={i.icon} size={18} />
                    <span>{i.label}</span>
                  </button>
                  {i.key === item?.key && anchors.length > 1 && (
                    <ul className="settings-nav__anchors">
                      {anchors.map((a) => (
                        <li key={a.id}>
                          <button type="button" className="settings-nav__anchor" aria-current={a.id === active ? 'location' : undefined} onClick={() => focusAnchor(a.id)}>
                            {a.label}
                          </button>
                        </li>
                      ))}
                    </ul>
                  )}
                </div>
              ))}
            </div>
          ))}
        </nav>
      )}
      {showContent && (
        <div className="settings-main">
          <div className="settings-main__bar">
            {narrow && (
              <Button
                variant="quiet"
                size="sm"
                leftSection={<Icon name="arrow-left" size={16} />}
                text={t('settingsPage.allSettings', 'All settings')}
                onClick={() => void confirmIfDirty().then((go) => go && setPane('nav'))}
              />
            )}
            {item && (
              <h2 className="settings-main__title" data-testid="settings-page-section">
                {narrow ? item.groupTitle : place ? `${item.label} › ${place}` : item.label}
              </h2>
            )}
            <div className="settings-main__search">
              <SuperSearch inputId="settings-search-input" />
            </div>
          </div>
          {item && <p className="settings-main__description">{item.description}</p>}
          <div className="settings-content" ref={content} onScroll={onScroll} data-testid="settings-content">
            <CardStateContext.Provider value={cards}>
              {item?.key === 'general' && <GeneralSettings key="general" item={item} anchor={urlAnchor} />}
              {item?.key === 'about' && <AboutSettings key="about" item={item} onClose={close} />}
            </CardStateContext.Provider>
          </div>
        </div>
      )}
    </main>
  );
}


/** The settings page: the items on the left, the chosen item's cards on the right. Every value lives elsewhere. */
export default function SettingsPage() {
  return (
    <UnsavedChangesProvider>
      <SettingsBody />
    </UnsavedChangesProvider>
  );
}
