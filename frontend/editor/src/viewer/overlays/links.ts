import { PdfActionType } from '@embedpdf/models';

const SAFE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/** The URL to open when `raw` is safe to hand to the system browser (http, https or mailto), else null. */
export function safeUrl(raw: string, base: string = typeof window !== 'undefined' ? window.location.href : 'http://localhost/'): string | null {
  const text = raw.trim();
  if (!text) return null;
  try {
    const url = new URL(text, base);
    return SAFE_SCHEMES.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

export type LinkDestination = { kind: 'page'; pageIndex: number } | { kind: 'url'; url: string } | { kind: 'blocked'; raw: string } | { kind: 'none' };

interface LinkTargetLike {
  type: 'action' | 'destination';
  destination?: { pageIndex: number };
  action?: { type: number; destination?: { pageIndex: number }; uri?: string; path?: string };
}

/** Where a link leads: a page of this document, a safe URL, or nowhere (blocked when it names something unsafe). */
export function linkDestination(target: LinkTargetLike | undefined, base?: string): LinkDestination {
  if (!target) return { kind: 'none' };
  if (target.type === 'destination' && target.destination) return { kind: 'page', pageIndex: target.destination.pageIndex };
  const action = target.action;
  if (!action) return { kind: 'none' };
  if ((action.type === PdfActionType.Goto || action.type === PdfActionType.RemoteGoto) && action.destination)
    return { kind: 'page', pageIndex: action.destination.pageIndex };
  if (action.type === PdfActionType.URI && action.uri !== undefined) {
    const url = safeUrl(action.uri, base);
    return url ? { kind: 'url', url } : { kind: 'blocked', raw: action.uri };
  }
  if (action.type === PdfActionType.LaunchAppOrOpenFile) return { kind: 'blocked', raw: action.path ?? '' };
  return { kind: 'none' };
}

/** The label of a link's button: its page, else host and path cut to 32 characters. */
export function linkLabel(destination: LinkDestination): { kind: 'page'; page: number } | { kind: 'url'; text: string } | { kind: 'none' } {
  if (destination.kind === 'page') return { kind: 'page', page: destination.pageIndex + 1 };
  if (destination.kind !== 'url') return { kind: 'none' };
  const url = new URL(destination.url);
  const text = url.protocol === 'mailto:' ? url.pathname : `${url.host}${url.pathname === '/' ? '' : url.pathname}`;
  return { kind: 'url', text: text.length > 32 ? `${text.slice(0, 32)}…` : text };
}
