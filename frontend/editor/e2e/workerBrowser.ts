import { chromium, type Browser as PlaywrightBrowser, type BrowserContext, type LaunchOptions } from 'playwright-core';
// @ts-expect-error Playwright's own server module, shipped without types
import { server as playwrightServer } from 'playwright-core/lib/coreBundle';
import { existsSync } from 'node:fs';

/**
 * Debian's Chromium as a headless shell: the same engine without the browser's own interface, which the tests never
 * look at but which costs processor time on every page. Without that package, the full browser.
 */
const HEADLESS_SHELL = '/usr/bin/chromium-headless-shell';
const executablePath = existsSync(HEADLESS_SHELL) ? HEADLESS_SHELL : '/usr/bin/chromium';

/**
 * Features of the full browser's interface that no test uses: each new window loads the address bar's popups as
 * hidden WebUI pages, in renderers of their own.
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
  const options: LaunchOptions = { executablePath, headless: true, args: CHROMIUM_ARGS };
  let defaults: string[] = [];
  try {
    const playwright = playwrightServer.createPlaywright({ sdkLanguage: 'javascript' });
    defaults = await playwright.chromium.defaultArgs({ headless: true, args: [] }, false, '');
  } catch {
    // A Playwright without this module: its defaults stand as they are.
  }
  const own = defaults.find((arg) => arg.startsWith('--disable-features='));
  if (!own) return options;
  return { ...options, ignoreDefaultArgs: [own], args: [...CHROMIUM_ARGS, `${own},${UNUSED_FEATURES.join(',')}`] };
}

let launched: Promise<PlaywrightBrowser> | undefined;
const open = new Set<BrowserContext>();

/**
 * A new context in this worker's Chromium. The worker runs its test files one after another in one process and keeps
 * one browser for all of them, launched when first needed and again if it has died; a context is as empty as a new
 * profile (storage, cookies, permissions and cache of its own).
 */
export async function newWorkerContext(options: Parameters<PlaywrightBrowser['newContext']>[0]): Promise<BrowserContext> {
  if (!launched) {
    const launching = launchOptions().then((o) => chromium.launch(o));
    launched = launching;
    const forget = () => {
      if (launched === launching) launched = undefined;
    };
    launching.then((browser) => browser.once('disconnected', forget), forget);
  }
  const context = await (await launched).newContext(options);
  open.add(context);
  context.once('close', () => open.delete(context));
  return context;
}

/** Closes the contexts a test file left open (a test that failed before its own clean-up), so none outlives its file. */
export async function closeLeftContexts(): Promise<void> {
  await Promise.all([...open].map((context) => context.close().catch(() => {})));
}
