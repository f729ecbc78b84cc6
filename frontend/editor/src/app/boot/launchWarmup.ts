import { ensureBackend } from '../../desktop/backendBootstrap';
import { invoke } from '../../desktop/bridge/invoke';
import { prestartViewerEngine, viewerEngineConfig } from '../../viewer/host/viewerEngine';
import { noteLaunchFiles } from './startupTimeline';

/**
 * A window started with files to show starts the viewer's engine at once, and loads the viewer's code and starts
 * the local server beside the sign-in check, instead of after it; it tells the start-up timeline so that background
 * work waits for the first page. The viewer's engine needs nothing of the server (its fonts are the app's own), so
 * the first page never waits for the server to start.
 */
export function warmUpForLaunchFiles(): void {
  const withFiles = invoke<string[]>('get_opened_files').then(
    (paths) => Array.isArray(paths) && paths.length > 0,
    () => false,
  );
  noteLaunchFiles(withFiles);
  void withFiles.then((yes) => {
    if (!yes) return;
    prestartViewerEngine(viewerEngineConfig());
    void import('../../viewer/host/EmbedPdfViewer').catch(() => undefined);
    void import('../../viewer/host/Viewer').catch(() => undefined);
    void ensureBackend().catch(() => undefined);
  });
}
