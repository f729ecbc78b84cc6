/**
 * The path the app is served under, from the page's base element: "./", "." and "/" mean the root
 * (the empty text); "/app/" gives "/app". The build placeholder or a missing element count as "./".
 */
export function readBasePath(doc: Document = document): string {
  const href = doc.querySelector('base')?.getAttribute('href');
  const raw = !href || href === '%BASE_URL%' ? './' : href;
  const trimmed = raw.endsWith('/') ? raw.slice(0, -1) : raw;
  return trimmed === '.' || trimmed === '/' || trimmed === '' ? '' : trimmed;
}

let cached: string | null = null;

export function getBasePath(): string {
  if (cached === null) cached = typeof document === 'undefined' ? '' : readBasePath();
  return cached;
}

/** Forget the cached base path (tests change the base element). */
export function resetBasePathCache(): void {
  cached = null;
}

/** base + path, with a leading "/" added to the path when missing. */
export function withBasePath(path: string, base: string = getBasePath()): string {
  return base + (path.startsWith('/') ? path : `/${path}`);
}

/** origin + base + path. */
export function absoluteWithBasePath(path: string, base: string = getBasePath(), origin = window.location.origin): string {
  return origin + withBasePath(path, base);
}

/** The path without the base prefix; the base itself becomes "/". */
export function stripBasePath(pathname: string, base: string = getBasePath()): string {
  if (!base) return pathname || '/';
  if (pathname === base) return '/';
  if (pathname.startsWith(`${base}/`)) return pathname.slice(base.length);
  return pathname;
}
