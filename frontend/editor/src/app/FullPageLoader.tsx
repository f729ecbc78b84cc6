import { useTranslation } from 'react-i18next';

export function FullPageLoader() {
  const { t } = useTranslation();
  return (
    <div
      role="status"
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        minHeight: '100dvh',
        background: 'var(--c-bg)',
        color: 'var(--c-text)',
      }}
    >
      {t('loading', 'Loading...')}
    </div>
  );
}
