import { chromium, type Browser as PlaywrightBrowser, type BrowserServer, type LaunchOptions } from 'playwright-core';
// @ts-expect-error Playwright's own server module, shipped without types
import { server as playwrightServer } from 'playwright-core/lib/coreBundle';
import { createServer } from 'node:http';
import { inject } from 'vitest';

declare module 'vitest' {
  export interface ProvidedContext {
    /** Where a test file asks for its worker's browser (see `startBrowserPool`). */
    browserPool: string;
  }
}

/**
 * Features of the browser's own interface that no test uses but that cost processor time on every page: each new
 * window loads the address bar's popups as hidden WebUI pages, in renderers of their own.
 */
const UNUSED_FEATURES = ['WebUIOmniboxPopup', 'WebUIOmniboxAimPopup'];

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * How Debian's Chromium is launched. Chromium honours only the last `--disable-features` switch and Playwright passes
 * one of its own, so ours carries Playwright's list (read from Playwright itself) with our features added.
 */
async function launchOptions(): Promise<LaunchOptions> {
  const options: LaunchOptions = { executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS };
  let defaults: string[] = [];
  try {
    const playwright = playwrightServer.createPlaywright({ sdkLanguage: 'javascript' });
    defaults = await playwright.chromium.defaultArgs({ headless: true, args: [] }, false, '');
  } catch {
    // An older or newer Playwright without this module: its defaults stand as they are.
  }
  const own = defaults.find((arg) => arg.startsWith('--disable-features='));
  if (!own) return options;
  return { ...options, ignoreDefaultArgs: [own], args: [...CHROMIUM_ARGS, `${own},${UNUSED_FEATURES.join(',')}`] };
}

/**
 * Starts one Chromium per test worker, on demand: a test file asks `<url>/<worker>` for the address of its worker's
 * browser and opens its own contexts there, instead of paying for a browser launch of its own. A browser that has
 * died (a test took it down) is replaced on the next request.
 */
export async function startBrowserPool(): Promise<{ url: string; close(): Promise<void> }> {
  const options = await launchOptions();
  const browsers = new Map<string, Promise<BrowserServer>>();
  const browserFor = (worker: string): Promise<BrowserServer> => {
    const known = browsers.get(worker);
    if (known) return known;
    const launching = chromium.launchServer(options);
    browsers.set(worker, launching);
    const forget = () => {
      if (browsers.get(worker) === launching) browsers.delete(worker);
    };
    launching.then((server) => server.process().once('exit', forget), forget);
    return launching;
  };
  const http = createServer((req, res) => {
    const worker = decodeURIComponent((req.url ?? '/').slice(1));
    if (!/^\d+$/.test(worker)) return res.writeHead(404).end();
    browserFor(worker).then(
      (server) => res.writeHead(200, { 'content-type': 'text/plain' }).end(server.wsEndpoint()),
      (error: unknown) => res.writeHead(500, { 'content-type': 'text/plain' }).end(String(error)),
    );
  });
  await new Promise<void>((resolve) => http.listen(0, '127.0.0.1', resolve));
  const address = http.address();
  if (!address || typeof address === 'string') throw new Error('no browser pool address');
  return {
    url: `http://127.0.0.1:${address.port}`,
    close: async () => {
      await new Promise((resolve) => http.close(resolve));
      const launched = await Promise.allSettled(browsers.values());
      await Promise.all(launched.map((l) => (l.status === 'fulfilled' ? l.value.close() : undefined)));
    },
  };
}

let connected: Promise<PlaywrightBrowser> | undefined;

/** This worker's Chromium from the pool, connected once per test file process. */
export function workerBrowser(): Promise<PlaywrightBrowser> {
  if (connected) return connected;
  const connecting = (async () => {
    const worker = process.env.VITEST_POOL_ID ?? '1';
    const response = await fetch(`${inject('browserPool')}/${worker}`);
    if (!response.ok) throw new Error(`no browser for worker ${worker}: ${await response.text()}`);
    const browser = await chromium.connect(await response.text(), { timeout: 60_000 });
    browser.once('disconnected', () => {
      if (connected === connecting) connected = undefined;
    });
    return browser;
  })();
  connected = connecting;
  connecting.catch(() => {
    if (connected === connecting) connected = undefined;
  });
  return connecting;
}
