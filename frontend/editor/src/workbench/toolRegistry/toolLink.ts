import { ensureBackend, getBackendBaseUrl } from '../../desktop/backendBootstrap';

/** A link tool's address: paths of the local server (starting with "/") are put under its base address once known. */
export function toolLinkHref(link: string, base: string | null = getBackendBaseUrl()): string {
  if (!link.startsWith('/') || base === null) return link;
  return base.replace(/\/+$/, '') + link;
}

/** Opens a link tool in a new tab, waiting for the local server's address when it is not known yet. */
export function openToolLink(link: string): void {
  const open = (href: string) => window.open(href, '_blank', 'noopener,noreferrer');
  if (!link.startsWith('/') || getBackendBaseUrl() !== null) {
    open(toolLinkHref(link));
    return;
  }
  ensureBackend().then(
    (base) => open(toolLinkHref(link, base)),
    () => undefined,
  );
}
