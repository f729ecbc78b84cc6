import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllFiles } from '../documents';
import { FileDropFrame } from './chrome/FileDropFrame';
import { LandingView } from './chrome/LandingView';
import { QuickAccessRail } from './chrome/QuickAccessRail';
import { ReaderRail } from './chrome/ReaderRail';
import { useSidebarContext } from './chrome/SidebarProvider';
import { ToolPanel } from './chrome/ToolPanel';
import { WorkbenchBar } from './chrome/WorkbenchBar';
import { WorkbenchEffects } from './WorkbenchEffects';
import './chrome/chrome.css';

const Viewer = lazy(() => import('../viewer/host/Viewer'));

function WorkbenchView() {
  const { t } = useTranslation();
  const { workbench, selectedToolId } = useSidebarContext();
  const { fileIds } = useAllFiles();
  if (fileIds.length === 0) return <LandingView />;
  if (workbench === 'viewer')
    return (
      <Suspense fallback={<div className="viewer-message">{t('viewer.loadingEngine', 'Loading PDF Engine...')}</div>}>
        <Viewer selectedToolId={selectedToolId} />
      </Suspense>
    );
  return (
    <div className="viewer-message" data-testid="workbench-view" data-view={workbench}>
      {t('workbench.viewNotReady', 'This view is not available yet.')}
    </div>
  );
}

/** The workbench screen: tool panel beside the view, the bar on top, files dropped anywhere on it. */
export default function Workbench() {
  const { workbench, readerMode } = useSidebarContext();
  const showPanel = !readerMode && workbench !== 'myFiles' && workbench !== 'signing';
  return (
    <main className="workbench workbench-page" data-testid="workbench">
      <WorkbenchEffects />
      <QuickAccessRail />
      {readerMode && <ReaderRail />}
      {showPanel && <ToolPanel />}
      <div className="workbench-main">
        <WorkbenchBar />
        <FileDropFrame>
          <WorkbenchView />
        </FileDropFrame>
      </div>
    </main>
  );
}
