import { ensureBackend } from '../../desktop/backendBootstrap';
import { invoke } from '../../desktop/bridge/invoke';
import { noteLaunchFiles } from './startupTimeline';

/**
 * A window started with files to show loads the viewer's code and its engine's beside the sign-in check, instead
 * of after it, and tells the start-up timeline so that background work waits for the first page. Once the local
 * server answers (the viewer's fonts come from it), the viewer's engine is started too, unless a viewer already
 * runs one.
 */
export function warmUpForLaunchFiles(): void {
  const withFiles = invoke<string[]>('get_opened_files').then(
    (paths) => Array.isArray(paths) && paths.length > 0,
    () => false,
  );
  noteLaunchFiles(withFiles);
  void withFiles.then((yes) => {
    if (!yes) return;
    const viewer = import('../../viewer/host/EmbedPdfViewer');
    void import('../../viewer/host/Viewer').catch(() => undefined);
    void Promise.all([viewer, ensureBackend()]).then(
      ([module, base]) => module.prestartViewerEngineFor(base),
      () => undefined,
    );
  });
}
