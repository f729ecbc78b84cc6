import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { Icon, StatusBadge } from '../app/kit';

/** Which cards are open, shared so the page can open a card before it scrolls to something inside it. */
export interface CardState {
  isOpen: (id: string, openAtStart: boolean) => boolean;
  setOpen: (id: string, open: boolean) => void;
}

export const CardStateContext = createContext<CardState | null>(null);

export function useCardStates(): CardState {
  const [open, setOpenMap] = useState<Record<string, boolean>>({});
  return {
    isOpen: (id, openAtStart) => open[id] ?? openAtStart,
    setOpen: (id, value) => setOpenMap((m) => (m[id] === value ? m : { ...m, [id]: value })),
  };
}

export interface SettingsCardProps {
  id: string;
  title: string;
  description?: string;
  badge?: string;
  /** Closed until the user opens it. */
  collapsed?: boolean;
  /** The content is built only once the card was first opened. */
  lazy?: boolean;
  children: ReactNode;
}

/** A collapsible section of the settings page; its toggle carries the card's anchor id. */
export function SettingsCard({ id, title, description, badge, collapsed = false, lazy = false, children }: SettingsCardProps) {
  const cards = useContext(CardStateContext);
  const [ownOpen, setOwnOpen] = useState(!collapsed);
  const open = cards ? cards.isOpen(id, !collapsed) : ownOpen;
  const [built, setBuilt] = useState(open);
  useEffect(() => {
    if (open) setBuilt(true);
  }, [open]);
  const toggle = () => (cards ? cards.setOpen(id, !open) : setOwnOpen(!open));
  return (
    <section className="settings-card" data-settings-card={id} data-open={open} data-testid={`settings-card-${id}`}>
      <button
        type="button"
        id={id}
        className="settings-card__toggle"
        aria-expanded={open}
        aria-controls={`${id}-content`}
        title={description}
        data-settings-anchor={title}
        onClick={toggle}
      >
        <Icon name={open ? 'chevron-down' : 'chevron-right'} size={16} />
        <span className="settings-card__title">{title}</span>
        {badge && <StatusBadge tone="info" label={badge} showDot={false} size="sm" />}
      </button>
      <div id={`${id}-content`} className="settings-card__content" hidden={!open}>
        {(!lazy || built || open) && children}
      </div>
    </section>
  );
}

/** One labelled setting; its id is the setting's anchor. */
export function SettingsRow({ id, label, description, children }: { id: string; label: string; description?: string; children: ReactNode }) {
  return (
    <div className="settings-row" id={id} data-testid={id}>
      <div className="settings-row__text">
        <label className="settings-row__label" htmlFor={`${id}-input`}>
          {label}
        </label>
        {description && <p className="settings-row__description">{description}</p>}
      </div>
      <div className="settings-row__control">{children}</div>
    </div>
  );
}
