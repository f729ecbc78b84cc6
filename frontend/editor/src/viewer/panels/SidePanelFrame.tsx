import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';

export interface SidePanelFrameProps {
  id: string;
  icon: string;
  title: string;
  /** Right offset in rem (panels stack to the left of those already open). */
  right: number;
  onClose: () => void;
  actions?: ReactNode;
  /** Shows the search field; `onSearch` hears every change. */
  onSearch?: (query: string) => void;
  searchPlaceholder?: string;
  children: ReactNode;
}

/** The frame every side panel shares: header with icon, title, actions and close, an optional search, the body. */
export function SidePanelFrame({ id, icon, title, right, onClose, actions, onSearch, searchPlaceholder, children }: SidePanelFrameProps) {
  const { t } = useTranslation();
  return (
    <aside className="viewer-panel" data-testid={`viewer-panel-${id}`} style={{ right: `${right}rem` }} aria-label={title}>
      <header className="viewer-panel__header">
        <Icon name={icon} size={16} />
        <h2 className="viewer-panel__title">{title}</h2>
        <div className="viewer-panel__actions">{actions}</div>
        <button type="button" className="viewer-panel__icon-button" aria-label={t('viewer.panels.close', 'Close')} title={t('viewer.panels.close', 'Close')} onClick={onClose}>
          <Icon name="x" size={16} />
        </button>
      </header>
      {onSearch && (
        <input
          type="search"
          className="viewer-panel__search"
          placeholder={searchPlaceholder ?? t('viewer.panels.search', 'Search...')}
          aria-label={searchPlaceholder ?? t('viewer.panels.search', 'Search...')}
          onChange={(e) => onSearch(e.target.value)}
        />
      )}
      <div className="viewer-panel__body">{children}</div>
    </aside>
  );
}

/** A centred state line of a panel (loading, empty, error). */
export function PanelMessage({ children, role, action }: { children: ReactNode; role?: 'alert' | 'status'; action?: ReactNode }) {
  return (
    <div className="viewer-panel__message" role={role}>
      <p>{children}</p>
      {action}
    </div>
  );
}

/** Calls `check` every `ms` until it answers true; answers whether it has. */
export function usePolledFlag(check: () => boolean, ms = 250): boolean {
  const [ready, setReady] = useState(check);
  const latest = useRef(check);
  latest.current = check;
  useEffect(() => {
    if (ready) return;
    const timer = setInterval(() => {
      if (latest.current()) setReady(true);
    }, ms);
    return () => clearInterval(timer);
  }, [ready, ms]);
  return ready;
}
