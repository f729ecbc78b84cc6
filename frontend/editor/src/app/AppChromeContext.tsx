import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';

export interface ChromeAccount {
  accountId: string | null;
  isAnonymous: boolean;
  identity: { displayName: string | null; profilePictureUrl: string | null };
  signingBadge: number;
  signingItems: unknown[];
  portalAccess: boolean;
}

export interface ChromeView {
  appMounted: boolean;
  readerMode: boolean;
  fileLibrary: boolean;
  activeTool: string | null;
  notificationsOpen: boolean;
  toolReasons: Record<string, string>;
  hasOpenFromComputer: boolean;
}

export type ChromeActions = Record<string, (...args: never[]) => unknown>;

export interface AppChromeState {
  account: ChromeAccount;
  view: ChromeView;
  chromeless: boolean;
  actions: ChromeActions;
}

export const INITIAL_CHROME_STATE: AppChromeState = {
  account: {
    accountId: null,
    isAnonymous: true,
    identity: { displayName: null, profilePictureUrl: null },
    signingBadge: 0,
    signingItems: [],
    portalAccess: false,
  },
  view: {
    appMounted: false,
    readerMode: false,
    fileLibrary: false,
    activeTool: null,
    notificationsOpen: false,
    toolReasons: {},
    hasOpenFromComputer: false,
  },
  chromeless: false,
  actions: {},
};

/** Merges a partial update; answers the same object when nothing changes. */
export function mergeShallow<T extends object>(current: T, update: Partial<T>): T {
  const keys = Object.keys(update) as (keyof T)[];
  return keys.some((k) => !Object.is(current[k], update[k])) ? { ...current, ...update } : current;
}

export interface AppChromeContextValue extends AppChromeState {
  updateAccount: (update: Partial<ChromeAccount>) => void;
  updateView: (update: Partial<ChromeView>) => void;
  setChromeless: (chromeless: boolean) => void;
  registerActions: (actions: ChromeActions) => void;
}

const Context = createContext<AppChromeContextValue | null>(null);

export function AppChromeProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState(INITIAL_CHROME_STATE);
  const apply = useCallback((change: (s: AppChromeState) => Partial<AppChromeState>) => {
    setState((s) => mergeShallow(s, change(s)));
  }, []);
  const updateAccount = useCallback(
    (u: Partial<ChromeAccount>) => apply((s) => ({ account: mergeShallow(s.account, u) })),
    [apply],
  );
  const updateView = useCallback((u: Partial<ChromeView>) => apply((s) => ({ view: mergeShallow(s.view, u) })), [apply]);
  const setChromeless = useCallback((chromeless: boolean) => apply(() => ({ chromeless })), [apply]);
  const registerActions = useCallback(
    (a: ChromeActions) => apply((s) => ({ actions: mergeShallow(s.actions, a) })),
    [apply],
  );
  const value = useMemo(
    () => ({ ...state, updateAccount, updateView, setChromeless, registerActions }),
    [state, updateAccount, updateView, setChromeless, registerActions],
  );
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useAppChrome(): AppChromeContextValue {
  const value = useContext(Context);
  if (!value) throw new Error('useAppChrome must be used within AppChromeProvider');
  return value;
}
