import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';

export interface BannerContextValue {
  /** The banner shown above the page content, if any. */
  banner: ReactNode | null;
  setBanner: (banner: ReactNode | null) => void;
}

const BannerContext = createContext<BannerContextValue | null>(null);

export function BannerProvider({ children }: { children: ReactNode }) {
  const [banner, setBanner] = useState<ReactNode | null>(null);
  const value = useMemo(() => ({ banner, setBanner }), [banner]);
  return <BannerContext.Provider value={value}>{children}</BannerContext.Provider>;
}

export function useBanner(): BannerContextValue {
  const value = useContext(BannerContext);
  if (!value) throw new Error('useBanner must be used within BannerProvider');
  return value;
}
