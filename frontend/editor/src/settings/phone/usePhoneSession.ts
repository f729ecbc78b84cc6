import { useEffect, useState } from 'react';
import { validateSession } from './phoneApi';

export type PhoneSessionState = { state: 'checking' } | { state: 'valid' } | { state: 'invalid'; message: string };

export interface PhoneSessionMessages {
  missing: string;
  expired: string;
  notFound: string;
  failed: string;
}

/** Checks the session named in the page's address once, when the page opens. */
export function usePhoneSession(sessionId: string | null, messages: PhoneSessionMessages): PhoneSessionState {
  const [state, setState] = useState<PhoneSessionState>(sessionId ? { state: 'checking' } : { state: 'invalid', message: messages.missing });
  const { expired, notFound, failed } = messages;
  useEffect(() => {
    if (!sessionId) return;
    let live = true;
    validateSession(sessionId).then(
      (answer) => {
        if (!live) return;
        if (!answer.ok) setState({ state: 'invalid', message: notFound });
        else setState(answer.valid ? { state: 'valid' } : { state: 'invalid', message: expired });
      },
      (cause: unknown) => {
        console.error('Failed to validate session:', cause);
        if (live) setState({ state: 'invalid', message: failed });
      },
    );
    return () => {
      live = false;
    };
  }, [sessionId, expired, notFound, failed]);
  return state;
}
