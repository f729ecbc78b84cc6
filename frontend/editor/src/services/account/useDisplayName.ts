import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { useAccountSession } from '../auth/useAccountSession';
import { accountService } from './accountService';

export interface DisplayNameResult {
  displayName: string;
  profilePictureUrl: null;
  isAnonymous: boolean;
  loading: boolean;
}

/**
 * The name to show for the signed-in user: the sign-in state's own name, else (on a server with accounts) the
 * account's user name, else "User".
 */
export function useDisplayName(): DisplayNameResult {
  const { t } = useTranslation();
  const { config, loading: configLoading } = useAppConfig();
  const session = useAccountSession();
  const loginEnabled = config?.enableLogin === true;
  const needsFetch = !session.loading && loginEnabled && !session.displayName;
  // undefined: not answered yet; null: answered without a name.
  const [fetched, setFetched] = useState<string | null | undefined>(undefined);

  useEffect(() => {
    setFetched(undefined);
    if (!needsFetch) return;
    let current = true;
    accountService
      .getAccountData()
      .then((data) => {
        if (current) setFetched(typeof data?.username === 'string' && data.username ? data.username : null);
      })
      .catch(() => {
        if (current) setFetched(null);
      });
    return () => {
      current = false;
    };
  }, [needsFetch, session.displayName, session.loading, loginEnabled]);

  const name = session.displayName || (needsFetch ? fetched : null) || null;
  return {
    displayName: name ?? t('auth.displayName.user', 'User'),
    profilePictureUrl: null,
    isAnonymous: session.isAnonymous,
    loading: session.loading || (!name && (configLoading || (loginEnabled && fetched === undefined))),
  };
}
