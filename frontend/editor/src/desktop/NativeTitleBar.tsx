import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { invoke } from './bridge/invoke';
import { getDesktopOs, guessOsFromUserAgent, type DesktopOs } from './desktopOs';
import './titleBar.css';

function useDesktopOs(): DesktopOs {
  const [os, setOs] = useState<DesktopOs>(() => guessOsFromUserAgent());
  useEffect(() => {
    let live = true;
    void getDesktopOs().then((answer) => live && setOs(answer));
    return () => {
      live = false;
    };
  }, []);
  return os;
}

const ICON_PATHS: Record<'minus' | 'square' | 'copy' | 'x', ReactNode> = {
  minus: <path d="M5 12h14" />,
  square: <rect x="5" y="5" width="14" height="14" rx="1" />,
  copy: (
    <>
      <rect x="8" y="8" width="12" height="12" rx="1" />
      <path d="M16 8V5a1 1 0 0 0-1-1H5a1 1 0 0 0-1 1v10a1 1 0 0 0 1 1h3" />
    </>
  ),
  x: <path d="M6 6l12 12M18 6L6 18" />,
};

function TitleBarButton({
  icon,
  label,
  danger,
  onClick,
}: {
  icon: keyof typeof ICON_PATHS;
  label: string;
  danger?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`native-titlebar__button${danger ? ' native-titlebar__button--danger' : ''}`}
      aria-label={label}
      title={label}
      onClick={onClick}
    >
      <svg viewBox="0 0 24 24" width="14" height="14" fill="none" stroke="currentColor" strokeWidth="1.75" aria-hidden="true">
        {ICON_PATHS[icon]}
      </svg>
    </button>
  );
}

function WindowControls() {
  const { t } = useTranslation();
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let live = true;
    const read = () =>
      invoke<boolean>('plugin:window|is_maximized')
        .then((value) => live && setMaximized(value === true))
        .catch(() => {});
    read();
    window.addEventListener('resize', read);
    return () => {
      live = false;
      window.removeEventListener('resize', read);
    };
  }, []);
  const run = (command: string) => () => void invoke(command).catch(() => {});
  return (
    <div className="native-titlebar__controls">
      <TitleBarButton icon="minus" label={t('desktop.titleBar.minimize', 'Minimize')} onClick={run('plugin:window|minimize')} />
      <TitleBarButton
        icon={maximized ? 'copy' : 'square'}
        label={maximized ? t('desktop.titleBar.restore', 'Restore') : t('desktop.titleBar.maximize', 'Maximize')}
        onClick={run('plugin:window|toggle_maximize')}
      />
      <TitleBarButton icon="x" danger label={t('desktop.titleBar.close', 'Close')} onClick={run('plugin:window|close')} />
    </div>
  );
}

/** Wraps the screen in the window's own title strip where the system expects the page to draw one. */
export function NativeTitleBar({ children }: { children?: ReactNode }) {
  const os = useDesktopOs();
  if (os !== 'macos' && os !== 'windows') return <>{children}</>;
  return (
    <div className="native-shell">
      <div className={`native-titlebar native-titlebar--${os}`} data-velun-drag-region="">
        {os === 'windows' && <WindowControls />}
      </div>
      <div className="native-shell__body">{children}</div>
    </div>
  );
}
