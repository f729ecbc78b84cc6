/// <reference types="vite/client" />

/** Device name the service records for sessions signed in from this app. */
export const DEVICE_NAME = 'ludrin-paper-desktop';
/** Time allowed to connect to the service. */
export const CONNECT_TIMEOUT_MS = 15_000;
/** Time allowed for a whole request, answer included, so nothing waits on the service forever. */
export const TOTAL_REQUEST_TIMEOUT_MS = 30_000;

/**
 * The service origin is fixed per build. It must be https; a plain http origin is accepted only on the
 * loopback interface (development and test builds against the local stand-in).
 */
export function normaliseServiceOrigin(raw: string | undefined | null): string | null {
  if (!raw) return null;
  let url: URL;
  try {
    url = new URL(raw.trim());
  } catch {
    return null;
  }
  const loopback = url.hostname === '127.0.0.1' || url.hostname === 'localhost' || url.hostname === '[::1]';
  if (url.protocol !== 'https:' && !(url.protocol === 'http:' && loopback)) return null;
  return url.origin;
}

let origin: string | null = normaliseServiceOrigin(import.meta.env.VITE_TRAINING_SERVICE_ORIGIN as string | undefined);

export function trainingServiceOrigin(): string | null {
  return origin;
}

/** For tests: point the client at another service. */
export function setTrainingServiceOriginForTests(value: string | null): void {
  origin = normaliseServiceOrigin(value);
}

export function trainingApiBase(): string | null {
  return origin ? `${origin}/training/api/v1/` : null;
}

export function termsPageUrl(): string | null {
  return origin ? `${origin}/training/terms-and-conditions.php` : null;
}

export function privacyPageUrl(): string | null {
  return origin ? `${origin}/training/privacy-policy.php` : null;
}
