import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

// The licence list of the About page and the third-party notice file are generated from the packages this build
// actually bundles: the runtime dependencies of package.json and, through their own package files, everything they
// pull in. Nothing is written by hand, so the list cannot drift from what ships.

import type { PackageLicense } from '../src/settings/aboutModel.ts';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const VIRTUAL_ID = 'virtual:frontend-licenses';
const RESOLVED_ID = '\0' + VIRTUAL_ID;
export const NOTICES_FILE = 'THIRD_PARTY_NOTICES.txt';

interface PackageJson {
  name?: string;
  version?: string;
  license?: unknown;
  licenses?: unknown;
  homepage?: unknown;
  repository?: unknown;
  dependencies?: Record<string, string>;
}

function readPackage(dir: string): PackageJson | null {
  try {
    return JSON.parse(readFileSync(path.join(dir, 'package.json'), 'utf8')) as PackageJson;
  } catch {
    return null;
  }
}

/** Finds a dependency the way Node does: in the nearest node_modules folder upwards from the one that needs it. */
function locate(name: string, from: string, root: string): string | null {
  let dir = from;
  for (;;) {
    const candidate = path.join(dir, 'node_modules', name);
    if (existsSync(path.join(candidate, 'package.json'))) return candidate;
    if (dir === root || dir === path.dirname(dir)) return null;
    dir = path.dirname(dir);
  }
}

const httpUrl = (value: string | undefined) => {
  if (!value) return undefined;
  const url = value.replace(/^git\+/, '').replace(/^git:\/\//, 'https://').replace(/\.git$/, '');
  return /^https?:\/\//i.test(url) ? url : undefined;
};

function licenseText(pkg: PackageJson): string | undefined {
  if (typeof pkg.license === 'string') return pkg.license;
  if (pkg.license && typeof pkg.license === 'object' && typeof (pkg.license as { type?: unknown }).type === 'string') {
    return (pkg.license as { type: string }).type;
  }
  if (Array.isArray(pkg.licenses)) {
    const types = pkg.licenses.map((l) => (l && typeof l === 'object' ? (l as { type?: unknown }).type : l)).filter((l) => typeof l === 'string');
    return types.length ? types.join(' OR ') : undefined;
  }
  return undefined;
}

const LICENSE_FILE = /^(licen[cs]e|copying)(\.(md|txt))?$/i;

/**
 * Packages of which only one standalone browser file is shipped: their own dependencies serve their Node
 * build (a native canvas binding, a DOM emulation) and never reach the bundle.
 */
const STANDALONE_BROWSER_FILES = new Set(['jscanify']);

interface Bundled {
  entry: PackageLicense;
  dir: string;
}

/** Every package the runtime dependencies bring along, each name and version once, sorted by name. */
export function bundledPackages(root = ROOT): Bundled[] {
  const top = readPackage(root);
  const seen = new Map<string, Bundled>();
  const queue: Array<[string, string]> = Object.keys(top?.dependencies ?? {}).map((name) => [name, root]);
  while (queue.length > 0) {
    const [name, from] = queue.shift()!;
    const dir = locate(name, from, root);
    const pkg = dir ? readPackage(dir) : null;
    if (!dir || !pkg) continue;
    const key = `${pkg.name ?? name}@${pkg.version ?? ''}`;
    if (seen.has(key)) continue;
    const repository = typeof pkg.repository === 'string' ? pkg.repository : (pkg.repository as { url?: string } | undefined)?.url;
    const moduleUrl = httpUrl(typeof pkg.homepage === 'string' ? pkg.homepage : undefined) ?? httpUrl(repository);
    const licenseFile = readdirSync(dir).find((f) => LICENSE_FILE.test(f));
    seen.set(key, {
      dir,
      entry: {
        moduleName: pkg.name ?? name,
        moduleVersion: pkg.version,
        moduleUrl,
        moduleLicense: licenseText(pkg),
        moduleLicenseUrl: moduleUrl && licenseFile && moduleUrl.startsWith('https://github.com/') ? `${moduleUrl}/blob/HEAD/${licenseFile}` : undefined,
      },
    });
    if (STANDALONE_BROWSER_FILES.has(pkg.name ?? name)) continue;
    for (const child of Object.keys(pkg.dependencies ?? {})) queue.push([child, dir]);
  }
  return [...seen.values()].sort((a, b) => (a.entry.moduleName ?? '').localeCompare(b.entry.moduleName ?? ''));
}

/** The notice file: each bundled package with its licence text, as the package ships it. */
export function noticesText(packages: Bundled[]): string {
  const parts = packages.map(({ entry, dir }) => {
    const file = readdirSync(dir).find((f) => LICENSE_FILE.test(f));
    const text = file ? readFileSync(path.join(dir, file), 'utf8').trim() : `License: ${entry.moduleLicense ?? 'unknown'}`;
    return `${entry.moduleName} ${entry.moduleVersion ?? ''}\n${'-'.repeat(72)}\n${text}\n`;
  });
  return `Third-party software bundled with the web interface\n${'='.repeat(72)}\n\n${parts.join('\n')}`;
}

export function frontendLicenses(): Plugin {
  let packages: Bundled[] | null = null;
  const load = () => (packages ??= bundledPackages());
  return {
    name: 'frontend-licenses',
    resolveId: (id) => (id === VIRTUAL_ID ? RESOLVED_ID : null),
    load(id) {
      if (id !== RESOLVED_ID) return null;
      return `export default ${JSON.stringify(load().map((p) => p.entry))};`;
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (req.url?.split('?')[0] !== `/${NOTICES_FILE}`) return next();
        res.setHeader('content-type', 'text/plain; charset=utf-8');
        res.end(noticesText(load()));
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: NOTICES_FILE, source: noticesText(load()) });
    },
  };
}
