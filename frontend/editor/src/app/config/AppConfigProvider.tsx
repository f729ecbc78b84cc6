import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { errorStatus } from '../queryClient';
import { requestAppConfig } from '../../services/api/appConfigRequest';
import { useAskAgainWhenServerUp } from '../../desktop/useBackendStatus';

/** The processing server's application configuration; a missing flag means off. */
export interface AppConfig {
  enableLogin?: boolean;
  languages?: string[];
  defaultLocale?: string;
  defaultHideUnavailableTools?: boolean;
  defaultHideUnavailableConversions?: boolean;
  appVersion?: string;
  shouldShowUpdate?: boolean;
  [key: string]: unknown;
}

export interface AppConfigContextValue {
  config: AppConfig | null;
  loading: boolean;
  error: string | null;
  refetch: () => Promise<unknown>;
}

export interface AppConfigRetryOptions {
  maxRetries?: number;
  initialDelay?: number;
}

export const APP_CONFIG_QUERY_KEY = ['editor', 'appConfig'] as const;
const LOGIN_ONLY: AppConfig = { enableLogin: true };
const AUTH_PAGE_MARKERS = ['/login', '/signup', '/auth/callback', '/invite/'];

export function isAuthenticationPage(pathname: string): boolean {
  return AUTH_PAGE_MARKERS.some((marker) => pathname.includes(marker));
}

/** Retry only when the server did not answer or failed on its side. */
export function shouldRetryAppConfig(failureCount: number, error: unknown, maxRetries: number): boolean {
  const status = errorStatus(error);
  return failureCount < maxRetries && (status === undefined || status >= 500);
}

export function errorMessageOf(error: unknown): string | null {
  const data = (error as { data?: { message?: unknown }; response?: { data?: { message?: unknown } } } | null);
  const message = data?.data?.message ?? data?.response?.data?.message;
  if (typeof message === 'string' && message) return message;
  if (error instanceof Error && error.message) return error.message;
  return null;
}

const AppConfigContext = createContext<AppConfigContextValue | null>(null);

export function AppConfigProvider({
  children,
  initialConfig = null,
  retryOptions = {},
}: {
  children: ReactNode;
  initialConfig?: AppConfig | null;
  retryOptions?: AppConfigRetryOptions;
}) {
  const { t } = useTranslation();
  const { maxRetries = 0, initialDelay = 1_000 } = retryOptions;
  const onAuthPage = isAuthenticationPage(window.location.pathname);

  const query = useQuery({
    queryKey: APP_CONFIG_QUERY_KEY,
    enabled: !onAuthPage,
    staleTime: Infinity,
    retry: (failureCount, error) => shouldRetryAppConfig(failureCount, error, maxRetries),
    retryDelay: (attempt) => initialDelay * 2 ** attempt,
    queryFn: async ({ signal }): Promise<AppConfig> => {
      try {
        return (await requestAppConfig({ suppressErrorToast: true, skipAuthRedirect: true }, signal)) as AppConfig;
      } catch (error) {
        if (errorStatus(error) === 401) return LOGIN_ONLY;
        console.error('[AppConfig] Failed to fetch app config:', error);
        throw error;
      }
    },
  });

  // Not the login-only stand-in for the rest of the page when the first request found no server.
  useAskAgainWhenServerUp(query);

  const value = useMemo<AppConfigContextValue>(() => {
    const failed = query.isError;
    const config = query.data ?? initialConfig ?? (onAuthPage || failed ? LOGIN_ONLY : null);
    return {
      config,
      loading: query.isLoading,
      error: failed ? (errorMessageOf(query.error) ?? t('error.unknown', 'Unknown error occurred')) : null,
      refetch: query.refetch,
    };
  }, [query.data, query.error, query.isError, query.isLoading, query.refetch, initialConfig, onAuthPage, t]);

  return <AppConfigContext.Provider value={value}>{children}</AppConfigContext.Provider>;
}

export function useAppConfig(): AppConfigContextValue {
  const value = useContext(AppConfigContext);
  if (!value) throw new Error('useAppConfig must be used within AppConfigProvider');
  return value;
}
