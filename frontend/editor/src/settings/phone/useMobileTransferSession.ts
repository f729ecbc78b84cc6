import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { configuredAddress, mobileAddress, newSessionId, sessionCalls, type SessionInfo } from './transferSession';

export const POLL_INTERVAL_MS = 2_000;
export const COUNTDOWN_INTERVAL_MS = 1_000;
export const EXPIRY_WARNING_MS = 60_000;

export interface MobileTransferOptions {
  active: boolean;
  routePath: string;
  onFileReceived: (file: File) => void | Promise<void>;
  sessionCreateErrorMessage: string;
  pollingErrorMessage: string;
}

export interface MobileTransferSession {
  mobileUrl: string;
  sessionInfo: SessionInfo | null;
  filesReceived: number;
  error: string | null;
  timeRemaining: number | null;
  showExpiryWarning: boolean;
  regenerateSession: () => void;
}

/**
 * A phone hand-over session while `active`: opens it on the server, polls it for the phone's files and
 * hands each one on once, renews it at its expiry and ends it when it is left. The session stays open
 * while the desktop listens (received files do not end it); polls never overlap; the owner key that
 * reads the session lives only in this hook's memory.
 */
export function useMobileTransferSession({
  active,
  routePath,
  onFileReceived,
  sessionCreateErrorMessage,
  pollingErrorMessage,
}: MobileTransferOptions): MobileTransferSession {
  const { config } = useAppConfig();
  const [sessionId, setSessionId] = useState(() => newSessionId());
  const [sessionInfo, setSessionInfo] = useState<SessionInfo | null>(null);
  const [filesReceived, setFilesReceived] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [timeRemaining, setTimeRemaining] = useState<number | null>(null);
  const [showExpiryWarning, setShowExpiryWarning] = useState(false);

  const downloaded = useRef(new Set<string>());
  const ownerKeys = useRef(new Map<string, string | null>());
  const currentId = useRef(sessionId);
  currentId.current = sessionId;
  // Opening and ending one id run in order, so an end never overtakes its own opening.
  const lifecycle = useRef<Promise<unknown>>(Promise.resolve());
  const polling = useRef(false);
  const onFile = useRef(onFileReceived);
  onFile.current = onFileReceived;
  const messages = useRef({ sessionCreateErrorMessage, pollingErrorMessage });
  messages.current = { sessionCreateErrorMessage, pollingErrorMessage };

  const enqueue = useCallback((work: () => Promise<unknown>) => {
    lifecycle.current = lifecycle.current.then(work, work);
    return lifecycle.current;
  }, []);

  // Open on becoming active and for every new id; end when left or before the id changes.
  useEffect(() => {
    if (!active) return;
    const id = sessionId;
    let live = true;
    setSessionInfo(null);
    setFilesReceived(0);
    setError(null);
    setShowExpiryWarning(false);
    setTimeRemaining(null);
    downloaded.current = new Set();
    void enqueue(async () => {
      try {
        const { info, ownerKey } = await sessionCalls.create(id);
        ownerKeys.current.set(id, ownerKey);
        if (live) setSessionInfo(info);
      } catch (cause) {
        console.error('[useMobileTransferSession] create failed:', cause);
        if (live) setError(messages.current.sessionCreateErrorMessage);
      }
    });
    return () => {
      live = false;
      void enqueue(async () => {
        if (!ownerKeys.current.has(id)) return;
        const key = ownerKeys.current.get(id) ?? null;
        ownerKeys.current.delete(id);
        try {
          await sessionCalls.end(id, key);
        } catch (cause) {
          console.error('[useMobileTransferSession] cleanup failed:', cause);
        }
      });
    };
  }, [active, sessionId, enqueue]);

  const poll = useCallback(async (id: string) => {
    // A poll still at work (a slow download) is not joined by another.
    if (polling.current) return;
    polling.current = true;
    try {
      const key = ownerKeys.current.get(id) ?? null;
      let entries;
      try {
        entries = await sessionCalls.list(id, key);
      } catch (cause) {
        console.error('[useMobileTransferSession] polling failed:', cause);
        if (currentId.current === id) setError(messages.current.pollingErrorMessage);
        return;
      }
      const fresh = entries.filter((entry) => entry && typeof entry.filename === 'string' && !downloaded.current.has(entry.filename));
      for (const entry of fresh) {
        if (currentId.current !== id) return;
        try {
          const blob = await sessionCalls.fetchOne(id, entry.filename, key);
          if (!blob || currentId.current !== id || downloaded.current.has(entry.filename)) continue;
          const file = new File([blob], entry.filename, { type: entry.contentType || 'image/jpeg' });
          downloaded.current.add(entry.filename);
          setFilesReceived((count) => count + 1);
          await onFile.current(file);
        } catch (cause) {
          console.error('[useMobileTransferSession] download failed:', entry.filename, cause);
        }
      }
    } finally {
      polling.current = false;
    }
  }, []);

  // Poll at once and then on schedule while the session is known.
  useEffect(() => {
    if (!active || !sessionInfo) return;
    const id = sessionId;
    void poll(id);
    const timer = setInterval(() => void poll(id), POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [active, sessionInfo, sessionId, poll]);

  const regenerateSession = useCallback(() => {
    setShowExpiryWarning(false);
    setFilesReceived(0);
    downloaded.current = new Set();
    setSessionId(newSessionId());
  }, []);

  // The countdown to expiry: a warning in the last minute, a new session at the end.
  useEffect(() => {
    if (!active || !sessionInfo) return;
    let warned = false;
    const tick = () => {
      const remaining = sessionInfo.expiresAt - Date.now();
      if (remaining <= 0) {
        setShowExpiryWarning(false);
        setTimeRemaining(0);
        regenerateSession();
        return;
      }
      if (remaining <= EXPIRY_WARNING_MS && !warned) {
        warned = true;
        setShowExpiryWarning(true);
      }
      setTimeRemaining(Math.max(0, remaining));
    };
    tick();
    const timer = setInterval(tick, COUNTDOWN_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [active, sessionInfo, regenerateSession]);

  const frontendUrl = (config as Record<string, unknown> | null)?.frontendUrl;
  const mobileUrl = useMemo(() => mobileAddress(routePath, sessionId, configuredAddress(frontendUrl)), [routePath, sessionId, frontendUrl]);

  return { mobileUrl, sessionInfo, filesReceived, error, timeRemaining, showExpiryWarning, regenerateSession };
}
