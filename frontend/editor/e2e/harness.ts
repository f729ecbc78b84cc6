import { type BrowserContext, type Download, type Page } from 'playwright-core';
import { spawnSync } from 'node:child_process';
import { afterAll, beforeAll, inject } from 'vitest';
import { createServer, type Server, type ServerResponse } from 'node:http';
import { mkdtemp, open, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { PluginOption } from 'vite';
import { newWorkerContext } from './workerBrowser';
import { installFakeShell } from './fakeShell';
import { startProcessingServer, type ProcessingServer } from './processingServer';

export const distDir = fileURLToPath(new URL('../dist', import.meta.url));

const MIME: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.toml': 'application/toml; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
};

export interface StaticServer {
  url: string;
  /** Paths asked for, in order (for tests about what the page fetched). */
  requests: string[];
  close(): Promise<void>;
}

async function isFile(p: string): Promise<boolean> {
  try {
    return (await stat(p)).isFile();
  } catch {
    return false;
  }
}

/**
 * Serves a built app folder on 127.0.0.1 the way the desktop shell serves its embedded assets:
 * the path, then the path + ".html", then the path + "/index.html", then "/index.html". `routes` answer
 * chosen paths themselves (a processing-server path, for instance).
 */
export async function serveStatic(
  root = distDir,
  routes: Record<string, (res: ServerResponse) => void> = {},
): Promise<StaticServer> {
  const requests: string[] = [];
  const server: Server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const rel = decodeURIComponent(url.pathname);
    requests.push(rel);
    const route = routes[rel];
    if (route) return route(res);
    const candidates = [rel, `${rel}.html`, path.posix.join(rel, 'index.html'), '/index.html'];
    for (const c of candidates) {
      const abs = path.join(root, path.posix.normalize(c));
      if (!abs.startsWith(root)) break;
      if (await isFile(abs)) {
        const body = await readFile(abs);
        res.writeHead(200, { 'content-type': MIME[path.extname(abs)] ?? 'application/octet-stream' });
        res.end(body);
        return;
      }
    }
    res.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('no server address');
  return {
    url: `http://127.0.0.1:${address.port}`,
    requests,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export interface Browser {
  context: BrowserContext;
  /** Requests the page tried to make off the loopback interface (always aborted). */
  offline: string[];
  close(): Promise<void>;
}

/**
 * A fresh browser context in this worker's Chromium, as empty as a new profile; every request off loopback is refused
 * and recorded. Its pages start with the first-use onboarding already completed unless `firstStart` is set.
 */
export async function launchBrowser(
  options: {
    colorScheme?: 'light' | 'dark';
    locale?: string;
    firstStart?: boolean;
    /** A device to emulate (a phone's screen, agent and touch). */
    device?: { viewport: { width: number; height: number }; userAgent: string; isMobile?: boolean; hasTouch?: boolean; deviceScaleFactor?: number };
  } = {},
): Promise<Browser> {
  const context = await newWorkerContext({
    ...options.device,
    colorScheme: options.colorScheme ?? 'light',
    locale: options.locale,
    serviceWorkers: 'block',
  });
  if (!options.firstStart) {
    await context.addInitScript(() => {
      if (window !== window.top) return;
      try {
        if (localStorage.getItem('onboarding::completed') === null) localStorage.setItem('onboarding::completed', 'true');
      } catch {
        // a page without storage shows no onboarding either
      }
    });
  }
  const offline: string[] = [];
  await context.route('**/*', (route) => {
    const u = new URL(route.request().url());
    if (u.protocol === 'data:' || u.protocol === 'blob:' || u.hostname === '127.0.0.1') return route.continue();
    offline.push(u.href);
    return route.abort();
  });
  return {
    context,
    offline,
    close: () => context.close(),
  };
}

/** The processing server's readiness and configuration path, answered with a small configuration. */
export const appConfigRoute = {
  '/api/v1/config/app-config': (res: ServerResponse) => {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ appVersion: '3.3.0' }));
  },
};

/** Signs a seeded account in at the training-service stand-in from the test and answers its token. */
export async function standInToken(origin: string, email = 'ada@example.org', password = 'correct-horse-1'): Promise<string> {
  const response = await fetch(`${origin}/training/api/v1/auth-login.php`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password, device: 'e2e' }),
  });
  const body = (await response.json()) as { token?: string };
  if (!body.token) throw new Error(`the stand-in did not sign ${email} in`);
  return body.token;
}

/** A browser whose pages get the fake shell with a signed-in account; the processing server answers on `server`. */
export async function launchSignedInBrowser(
  server: StaticServer,
  trainingOrigin: string,
  account?: { email: string; password: string },
): Promise<Browser> {
  const browser = await launchBrowser();
  const token = await standInToken(trainingOrigin, account?.email, account?.password);
  await installFakeShell(browser.context, { token, backendPort: Number(new URL(server.url).port) });
  return browser;
}

/**
 * Registers the hooks of a test file that drives the built app, signed in (as Ada unless `account` names another
 * seeded account): one server and browser for the file.
 */
export function useSignedInApp(account?: { email: string; password: string }): { server: () => StaticServer; browser: () => Browser } {
  let server: StaticServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await serveStatic(undefined, appConfigRoute);
    browser = await launchSignedInBrowser(server, inject('trainingOrigin'), account);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return { server: () => server!, browser: () => browser! };
}

/** The built app, signed in, talking to our processing server from `jar`, with a scratch folder for downloads. */
export interface AppWithProcessingServer {
  server: () => StaticServer;
  browser: () => Browser;
  processing: () => ProcessingServer;
  workDir: () => string;
}

/** Registers the hooks of a test file (or describe block) that drives the built app against the processing server. */
export function useAppWithProcessingServer(jar: string, scratchPrefix: string, settings: Record<string, string> = {}, env: Record<string, string> = {}): AppWithProcessingServer {
  let server: StaticServer | undefined;
  let processing: ProcessingServer | undefined;
  let browser: Browser | undefined;
  let workDir: string | undefined;
  beforeAll(async () => {
    workDir = await mkdtemp(path.join(tmpdir(), scratchPrefix));
    server = await serveStatic();
    processing = await startProcessingServer(jar, server.url, settings, env);
    browser = await launchBrowser();
    const token = await standInToken(inject('trainingOrigin'));
    await installFakeShell(browser.context, { token, backendPort: Number(new URL(processing.url).port) });
  });
  afterAll(async () => {
    await browser?.close();
    await processing?.stop();
    await server?.close();
    if (workDir) await rm(workDir, { recursive: true, force: true });
  });
  return { server: () => server!, browser: () => browser!, processing: () => processing!, workDir: () => workDir! };
}

/**
 * A new page of the app at `path`, collecting the page's uncaught errors in `errors` and the errors and warnings it
 * logs in `logged`; `beforeLoad` runs before it loads.
 */
export async function openAppPage(
  app: { server: () => StaticServer; browser: () => Browser },
  path: string,
  { viewport, beforeLoad }: { viewport?: { width: number; height: number }; beforeLoad?: (page: Page) => Promise<unknown> } = {},
): Promise<{ page: Page; errors: string[]; logged: string[] }> {
  const page = await app.browser().context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const errors: string[] = [];
  const logged: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => (m.type() === 'error' || m.type() === 'warning') && logged.push(m.text()));
  await beforeLoad?.(page);
  await page.goto(app.server().url + path);
  return { page, errors, logged };
}

/** Logged lines of the viewer's engine asked about a document it no longer has (one a new version replaced). */
export const askedForClosedDocument = (logged: string[]) => logged.filter((line) => /state not found for document/i.test(line));

/**
 * A fresh page of the workbench with `files` added (as PDFs unless a file names its type) through the landing view's
 * "Upload from computer" (the system file chooser); page errors are collected in `errors`, logged errors and warnings
 * in `logged`. `beforeLoad` prepares the page before the app loads (init scripts, for one).
 */
export async function openWorkbenchWithFiles(
  app: { server: () => StaticServer; browser: () => Browser },
  files: { name: string; buffer: Buffer; mimeType?: string }[],
  beforeLoad?: (page: Page) => Promise<unknown>,
): Promise<{ page: Page; errors: string[]; logged: string[] }> {
  const { page, errors, logged } = await openAppPage(app, '/', { beforeLoad });
  await page.getByTestId('workbench-landing').waitFor();
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Upload from computer', exact: true }).click();
  await (await chooser).setFiles(files.map((f) => ({ mimeType: 'application/pdf', ...f })));
  return { page, errors, logged };
}

/**
 * Builds the test-only page in `e2e/<name>/` with Vite and serves it on loopback; closing the server also removes the
 * build. `withPublic` serves the app's public folder (translations, fonts) beside the page.
 */
export async function serveTestPage(
  name: string,
  {
    plugins,
    withPublic = false,
    base = '/',
    define,
    routes,
  }: {
    plugins?: PluginOption[];
    withPublic?: boolean;
    base?: string;
    define?: Record<string, string>;
    routes?: Record<string, (res: ServerResponse) => void>;
  } = {},
): Promise<StaticServer> {
  // Vite and its plugins are loaded here, by the few files that build a page of their own, not by every file.
  const [{ build }, { default: react }, { frontendLicenses }] = await Promise.all([
    import('vite'),
    import('@vitejs/plugin-react'),
    import('../scripts/frontendLicenses'),
  ]);
  const outDir = await mkdtemp(path.join(tmpdir(), `ludrin-${name}-`));
  try {
    await build({
      root: fileURLToPath(new URL(`./${name}`, import.meta.url)),
      publicDir: withPublic ? fileURLToPath(new URL('../public', import.meta.url)) : false,
      configFile: false,
      plugins: plugins ?? [react(), frontendLicenses()],
      logLevel: 'warn',
      base,
      define,
      build: { outDir, emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 8000 },
    });
    const server = await serveStatic(outDir, routes);
    return {
      ...server,
      close: async () => {
        await server.close();
        await rm(outDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await rm(outDir, { recursive: true, force: true });
    throw error;
  }
}

/**
 * What qpdf and poppler say against a PDF we wrote: qpdf --check must find no error (warnings pass) and poppler must
 * read and draw its first page without a syntax error. Answers null when the file is sound, else the complaint.
 * An encrypted file is checked with `password` when one is given, else only opened by qpdf.
 */
export function pdfComplaint(file: string, password?: string): string | null {
  const run = (command: string, args: string[]) => spawnSync(command, args, { encoding: 'utf8', timeout: 60_000, maxBuffer: 256 << 20 });
  const locked = run('qpdf', ['--requires-password', file]).status === 0;
  if (locked && password === undefined) return null;
  const pass = password === undefined ? [] : [`--password=${password}`];
  const check = run('qpdf', ['--check', ...pass, file]);
  // qpdf: 0 sound, 3 warnings only, 2 errors.
  if (check.status !== 0 && check.status !== 3) return `qpdf --check: ${check.stdout}${check.stderr}`;
  const popplerPass = password === undefined ? [] : ['-upw', password];
  for (const [command, args] of [
    ['pdfinfo', [...popplerPass, file]],
    ['pdftoppm', [...popplerPass, '-r', '20', '-f', '1', '-l', '1', file]],
  ] as const) {
    const read = run(command, [...args]);
    if (read.status !== 0 || /Syntax Error/.test(read.stderr)) return `${command}: ${read.stderr}`;
  }
  return null;
}

async function startsWithPdfHeader(file: string): Promise<boolean> {
  const handle = await open(file, 'r');
  try {
    const { buffer, bytesRead } = await handle.read(Buffer.alloc(1024), 0, 1024, 0);
    return buffer.subarray(0, bytesRead).includes('%PDF-');
  } finally {
    await handle.close();
  }
}

/**
 * Saves the download that `trigger` starts to `file` and answers it. Every PDF a test downloads is checked as any
 * file the app writes must be: sound to qpdf and read by poppler without a syntax error (`password` for an
 * encrypted one).
 */
export async function saveDownload(page: Page, trigger: () => Promise<unknown>, file: string, { password }: { password?: string } = {}): Promise<Download> {
  const [download] = await Promise.all([page.waitForEvent('download'), trigger()]);
  await download.saveAs(file);
  if (await startsWithPdfHeader(file)) {
    const complaint = pdfComplaint(file, password);
    if (complaint) throw new Error(`The downloaded ${download.suggestedFilename()} is not a sound PDF: ${complaint}`);
  }
  return download;
}
