import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Icon, Logo, Modal, Wordmark } from '../kit';

export interface SlideButton {
  id: string;
  label: string;
  kind: 'back' | 'primary' | 'quiet';
  disabled?: boolean;
  onClick: () => void;
}

export type SlideHero = 'rocket' | 'shield' | 'lock' | 'analytics' | 'diamond' | 'product';

const HERO_ICONS: Record<Exclude<SlideHero, 'product'>, string> = {
  rocket: 'sparkles',
  shield: 'shield-check',
  lock: 'lock',
  analytics: 'chart-bar',
  diamond: 'diamond',
};

/** One slide of the first-use flow: a modal that only its own buttons (and Escape, when allowed) close. */
export function OnboardingSlide({
  hero,
  title,
  badge,
  body,
  current,
  total,
  buttons,
  onDismiss,
  children,
}: {
  hero: SlideHero;
  title: ReactNode;
  badge?: string;
  body?: ReactNode;
  current: number;
  total: number;
  buttons: SlideButton[];
  /** Closing by the dialog's close button or Escape, which end the introduction; without it neither does anything. */
  onDismiss?: () => void;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  const back = buttons.filter((b) => b.kind === 'back');
  const rest = buttons.filter((b) => b.kind !== 'back');
  return (
    <Modal
      open
      onClose={() => onDismiss?.()}
      disableBackdropClose
      disableEscapeClose={!onDismiss}
      label={t('onboarding.dialogLabel', 'Onboarding')}
      width="md"
      zIndex={1300}
      className="onboarding-slide"
    >
      <div className="onboarding-slide__header">
        <Logo variant="iconOnly" />
        <Wordmark />
      </div>
      <div className="onboarding-slide__hero">
        {hero === 'product' ? (
          <Logo variant="iconOnly" iconHeight="3rem" />
        ) : (
          <span className="onboarding-slide__tile">
            <Icon name={HERO_ICONS[hero]} size={32} />
          </span>
        )}
      </div>
      <h2 className="onboarding-slide__title">
        {title}
        {badge && <span className="onboarding-slide__badge">{badge}</span>}
      </h2>
      {body && <div className="onboarding-slide__body">{body}</div>}
      {children}
      {total > 1 && (
        <div className="onboarding-slide__progress">
          <span>{t('onboarding.stepOf', 'Step {{current}} of {{total}}', { current, total })}</span>
          <div className="onboarding-slide__track">
            {Array.from({ length: total }, (_, i) => (
              <span key={i} className={i < current ? 'is-done' : undefined} />
            ))}
          </div>
        </div>
      )}
      <div className="onboarding-slide__footer">
        <div>
          {back.map((b) => (
            <Button key={b.id} variant="quiet" leftSection={<Icon name="chevron-left" size={16} />} onClick={b.onClick}>
              {b.label}
            </Button>
          ))}
        </div>
        <div className="onboarding-slide__actions">
          {rest.map((b) => (
            <Button key={b.id} variant={b.kind === 'primary' ? 'primary' : 'quiet'} disabled={b.disabled} onClick={b.onClick}>
              {b.label}
            </Button>
          ))}
        </div>
      </div>
    </Modal>
  );
}
