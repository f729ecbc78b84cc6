import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionIcon, Icon } from '../app/kit';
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

function TitleBarButton({
  icon,
  label,
  danger,
  onClick,
}: {
  icon: 'minus' | 'square' | 'copy' | 'x';
  label: string;
  danger?: boolean;
  onClick: () => void;
}) {
  return (
    <ActionIcon variant="quiet" size="sm" accent={danger ? 'danger' : 'default'} aria-label={label} title={label} onClick={onClick}>
      <Icon name={icon} size={14} />
    </ActionIcon>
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
