export const BROWSER_ID_KEY = 'vantorel_browser_id';

/**
 * The id this browser profile sends with every server request: made once and kept in localStorage.
 * Without usable localStorage every call gets a new session id.
 */
export function getBrowserId(): string {
  try {
    const stored = localStorage.getItem(BROWSER_ID_KEY);
    if (stored) return stored;
    const id = crypto.randomUUID();
    localStorage.setItem(BROWSER_ID_KEY, id);
    return id;
  } catch {
    console.warn('localStorage unavailable, using session-based ID');
    return `session_${crypto.randomUUID()}`;
  }
}
