import type { MouseEvent as ReactMouseEvent } from 'react';
import { invoke } from './bridge/invoke';

const SAFE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/** The normalised URL when the text is a link we may hand to the system, else null. */
export function safeExternalUrl(text: string, base: string = window.location.href): string | null {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (!trimmed) return null;
  let url: URL;
  try {
    url = new URL(trimmed, base);
  } catch {
    return null;
  }
  return SAFE_SCHEMES.has(url.protocol) ? url.href : null;
}

/** Opens an outside link (http, https, mailto) in the system's browser or mail program. */
export function openExternalTab(text: string): void {
  const url = safeExternalUrl(text);
  if (url === null) {
    console.warn('[openExternalTab] Refused to open unsafe URL:', text);
    return;
  }
  invoke('plugin:shell|open', { path: url }).catch((error) => {
    console.warn('[openExternalTab] The system did not open the link:', error);
  });
}

/** A click handler for links: cancels the page's own navigation and opens the link outside. */
export function externalLinkHandler(text: string) {
  return (event: ReactMouseEvent | MouseEvent) => {
    event.preventDefault();
    openExternalTab(text);
  };
}
