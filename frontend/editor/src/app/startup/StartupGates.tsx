import type { ReactNode } from 'react';
import { StartupRequirements } from './StartupRequirements';
import { LoginAgreement } from './LoginAgreement';
import { CookieConsentGate } from './CookieConsentGate';

/** The three gates before the workbench, one inside the other, in their order. */
export function StartupGates({ children }: { children: ReactNode }) {
  return (
    <StartupRequirements>
      <LoginAgreement>
        <CookieConsentGate>{children}</CookieConsentGate>
      </LoginAgreement>
    </StartupRequirements>
  );
}
