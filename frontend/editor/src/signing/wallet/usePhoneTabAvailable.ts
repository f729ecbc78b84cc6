import { useEffect, useState } from 'react';
import { useAppConfig } from '../../app/config/AppConfigProvider';

export const PHONE_TAB_MIN_WIDTH = 1024;

/** The wallet's phone tab: switched on by the server, and only on windows wider than 1024 px. */
export function usePhoneTabAvailable(): boolean {
  const { config } = useAppConfig();
  const [wide, setWide] = useState(() => window.innerWidth > PHONE_TAB_MIN_WIDTH);
  useEffect(() => {
    const on = () => setWide(window.innerWidth > PHONE_TAB_MIN_WIDTH);
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return wide && (config as Record<string, unknown> | null)?.enableMobileSignature === true;
}
