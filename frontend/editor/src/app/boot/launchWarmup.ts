import { ensureBackend } from '../../desktop/backendBootstrap';
import { invoke } from '../../desktop/bridge/invoke';
import { readLaunchFileAhead } from '../../desktop/nativeFileIntake';
import { prestartViewerEngine, viewerEngineConfig } from '../../viewer/host/viewerEngine';
import { firstPageOrTimeout, noteLaunchFiles } from './startupTimeline';

/**
 * Whether the shell opened this page as the first page of a window started with files (it says so in a script that
 * runs before the page's own; the files themselves come from the shell's answer).
 */
export function openedWithLaunchFiles(win: Window = window): boolean {
  return (win as Window & { __LUDRIN_LAUNCH_FILES__?: unknown }).__LUDRIN_LAUNCH_FILES__ === true;
}

let viewerStarted = false;

/**
 * The viewer's engine and code, started once: for a window started with files, and when the user is about to add
 * files (dragging them over the window, choosing them). The intake of those files uses that engine too.
 */
export function startViewerAhead(): void {
  if (viewerStarted) return;
  viewerStarted = true;
  prestartViewerEngine(viewerEngineConfig());
  void import('../../viewer/host/EmbedPdfViewer').catch(() => undefined);
  void import('../../viewer/host/Viewer').catch(() => undefined);
}

/** For tests: a fresh page. */
export function resetLaunchWarmupForTests(): void {
  viewerStarted = false;
}

/**
 * A window started with files to show starts the viewer's engine at once (from the entry script, before the
 * interface's scripts load; when the shell said so ahead, before its answer too, so that the engine's code is asked
 * for ahead of the interface's) and loads the viewer's code beside the sign-in check, instead of after it; it tells
 * the start-up timeline so that background work waits for the first page. The first launch PDF is read and opened in
 * that engine at once, beside the sign-in check and the workbench's own intake of the file. The local server, a
 * second runtime that would take processor time from all of that, is started once the first page is drawn (a tool
 * used before then starts it itself); the viewer's engine needs nothing of it (its fonts are the app's own).
 */
export function warmUpForLaunchFiles(): void {
  if (openedWithLaunchFiles()) startViewerAhead();
  const paths = invoke<string[]>('get_opened_files').then(
    (found) => (Array.isArray(found) ? found : []),
    () => [],
  );
  noteLaunchFiles(paths.then((found) => found.length > 0));
  void paths.then((found) => {
    if (found.length === 0) return;
    startViewerAhead();
    readLaunchFileAhead(found);
    void firstPageOrTimeout()
      .then(() => ensureBackend())
      .catch(() => undefined);
  });
}
