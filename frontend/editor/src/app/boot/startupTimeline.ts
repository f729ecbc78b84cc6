/**
 * Moments of a window's start, kept as performance marks ("ludrin:<moment>") so the start-up benchmark and the
 * inspector can read how long each step took. Each moment is marked once per page: the first time counts.
 */
export type StartupMoment =
  | 'script-running'
  | 'interface-shown'
  | 'sign-in-known'
  | 'sign-in-submitted'
  | 'engine-ready'
  | 'viewer-engine'
  | 'file-bytes'
  | 'document-opened'
  | 'page-1-requested'
  | 'page-1-image'
  | 'page-1-drawn';

export const STARTUP_MARK_PREFIX = 'ludrin:';

const firstPageListeners = new Set<() => void>();

export function markStartup(moment: StartupMoment): void {
  if (typeof performance === 'undefined' || typeof performance.mark !== 'function') return;
  const name = STARTUP_MARK_PREFIX + moment;
  try {
    if (performance.getEntriesByName(name, 'mark').length > 0) return;
    performance.mark(name);
  } catch {
    /* marks are a measurement aid only */
  }
  if (moment === 'page-1-drawn') for (const listener of [...firstPageListeners]) listener();
}

/** The marked moments in page time (milliseconds since the page's time origin). */
export function startupMarks(): Partial<Record<StartupMoment, number>> {
  const out: Partial<Record<StartupMoment, number>> = {};
  if (typeof performance === 'undefined' || typeof performance.getEntriesByType !== 'function') return out;
  for (const entry of performance.getEntriesByType('mark')) {
    if (entry.name.startsWith(STARTUP_MARK_PREFIX))
      out[entry.name.slice(STARTUP_MARK_PREFIX.length) as StartupMoment] = entry.startTime;
  }
  return out;
}

/**
 * Marks "interface-shown" at the first frame after the root has content, and "page-1-drawn" when the first page
 * image of a loaded viewer has pixels. Answers the function that stops watching.
 */
export function watchStartupPaints(doc: Document = document): () => void {
  const win = doc.defaultView;
  let stopped = false;
  const root = doc.getElementById('root');
  let observer: MutationObserver | null = null;
  const shown = () => {
    if (!win || typeof win.requestAnimationFrame !== 'function') return markStartup('interface-shown');
    // The frame after the one that lays out the content is the first one that shows it.
    win.requestAnimationFrame(() => win.requestAnimationFrame(() => markStartup('interface-shown')));
  };
  if (root && root.childElementCount > 0) shown();
  else if (root && typeof MutationObserver !== 'undefined') {
    observer = new MutationObserver(() => {
      if (root.childElementCount === 0) return;
      observer?.disconnect();
      observer = null;
      shown();
    });
    observer.observe(root, { childList: true });
  }
  const onLoad = (event: Event) => {
    const img = event.target;
    if (!(img instanceof HTMLImageElement) || img.naturalWidth === 0) return;
    if (!img.closest('[data-testid="viewer-host"] .viewer-page[data-page-index="0"]')) return;
    markStartup('page-1-drawn');
    stop();
  };
  doc.addEventListener('load', onLoad, true);
  const stop = () => {
    if (stopped) return;
    stopped = true;
    observer?.disconnect();
    doc.removeEventListener('load', onLoad, true);
  };
  return stop;
}

let firstPageWait: Promise<void> | null = null;
let launchFiles: Promise<boolean> = Promise.resolve(false);

/** Tells the timeline whether this window was started with files to show (answered by the shell). */
export function noteLaunchFiles(pending: Promise<boolean>): void {
  launchFiles = pending.catch(() => false);
}

/**
 * How long background work on documents waits at most for the first page. The work it holds (every page's
 * metadata and thumbnails, read on the page's own thread) would hold up the drawing of page 1 on a slow or busy
 * machine, so the limit is well beyond the time page 1 normally takes; it only matters when page 1 is never drawn.
 */
export const FIRST_PAGE_HOLD_MS = 10_000;

/**
 * In a window started with files to show: resolves once its first page is drawn, or `limitMs` after the first
 * call, whichever comes first (later calls share that wait). Elsewhere it resolves at once. Background work on
 * documents waits on it so that it does not take the processor from the first page the window shows.
 */
export function firstPageOrTimeout(limitMs = FIRST_PAGE_HOLD_MS): Promise<void> {
  if (!firstPageWait) {
    const started = Date.now();
    firstPageWait = launchFiles.then(
      (withFiles) =>
        new Promise<void>((resolve) => {
          const drawn = performance.getEntriesByName(STARTUP_MARK_PREFIX + 'page-1-drawn', 'mark').length > 0;
          if (!withFiles || drawn) return resolve();
          const finish = () => {
            clearTimeout(timer);
            firstPageListeners.delete(finish);
            resolve();
          };
          const timer = setTimeout(finish, Math.max(0, limitMs - (Date.now() - started)));
          firstPageListeners.add(finish);
        }),
    );
  }
  return firstPageWait;
}

/** For tests: a fresh page. */
export function resetStartupTimelineForTests(): void {
  firstPageWait = null;
  launchFiles = Promise.resolve(false);
  firstPageListeners.clear();
}
