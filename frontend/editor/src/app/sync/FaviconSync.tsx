import { useEffect } from 'react';
import { getBasePath } from '../basePath';

/** Link relation to the asset it must point at, relative to the base path. */
export const FAVICON_LINKS: ReadonlyArray<[rel: string, path: string]> = [
  ['icon', '/modern-logo/favicon.ico'],
  ['shortcut icon', '/modern-logo/favicon.ico'],
  ['apple-touch-icon', '/modern-logo/logo192.png'],
  ['manifest', '/manifest.json'],
];

/** Points the page's icon and manifest links at the base path, touching only links that differ. */
export function syncFaviconLinks(base: string, doc: Document = document): void {
  for (const [rel, path] of FAVICON_LINKS) {
    const href = `${base}${path}`;
    doc.querySelectorAll<HTMLLinkElement>(`link[rel="${rel}"]`).forEach((link) => {
      if (link.getAttribute('href') !== href) link.setAttribute('href', href);
    });
  }
}

export function FaviconSync() {
  useEffect(() => syncFaviconLinks(getBasePath()), []);
  return null;
}
