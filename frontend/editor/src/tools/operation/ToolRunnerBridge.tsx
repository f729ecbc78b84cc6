// What the tool runner reaches in the running app: show the new version, switch views, expand and pack archives.
// Mounted in the provider tree inside the workbench's navigation and the viewer.
import { useEffect, useRef } from 'react';
import { zipService } from '../../documents';
import { isZipResponse } from '../../documents/intake/zipService';
import { useViewer } from '../../viewer/context';
import { reachableView } from '../../workbench/navigation/autoSwitch';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import { installToolRunnerIntegrations, type ToolZipService } from './runnerIntegrations';

/** The archive service as the tool runner uses it. */
export const runnerZip: ToolZipService = {
  isZipResponse,
  extractWithPreferences: (blob, preferences) => zipService.extractWithPreferences(blob, preferences),
  createZipFromFiles: async (files, archiveName) => (await zipService.createZipFromFiles(files, archiveName)).zipFile,
};

/** Installs the runner's integrations while mounted; draws nothing. */
export function ToolRunnerBridge() {
  const { setWorkbench } = useNavigationActions();
  const { setActiveFileId } = useViewer();
  const latest = useRef({ setWorkbench, setActiveFileId });
  latest.current = { setWorkbench, setActiveFileId };
  useEffect(() => {
    installToolRunnerIntegrations({
      setActiveFileId: (id) => latest.current.setActiveFileId(id),
      setWorkbenchView: (view) => latest.current.setWorkbench(reachableView(view)),
      zip: runnerZip,
    });
  }, []);
  return null;
}
