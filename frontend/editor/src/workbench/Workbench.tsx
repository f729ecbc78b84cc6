import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllFiles, useFileManagement } from '../documents';
import { useMobileUploadDialog } from '../settings/phone/useMobileUploadDialog';
import { FileDropFrame } from './chrome/FileDropFrame';
import { FileSidebar } from './chrome/FileSidebar';
import { LandingView } from './chrome/LandingView';
import { NarrowWorkbench } from './chrome/NarrowWorkbench';
import { QuickAccessRail } from './chrome/QuickAccessRail';
import { chromeVisibility } from './chrome/chromeVisibility';
import { ReaderRail } from './chrome/ReaderRail';
import { useSidebarContext } from './chrome/SidebarProvider';
import { ToolPanel } from './chrome/ToolPanel';
import { FullscreenToolPicker, showsFullscreenPicker } from './picker/ToolPicker';
import { WorkbenchBar } from './chrome/WorkbenchBar';
import { useNarrowScreen } from './chrome/useNarrowScreen';
import { WorkbenchEffects } from './WorkbenchEffects';
import { SuperSearch } from './search/SuperSearch';
import { useToolWorkflow } from './workflow/ToolWorkflowContext';
import { useNavigationActions } from './navigation/NavigationContext';
import { reachableView } from './navigation/autoSwitch';
import { PREVIOUS_MODE_KEY } from './navigation/navigationState';
import { useFilesModalContext } from './chooser/FilesModalProvider';
import { useDriveImport } from '../services/googleDrive/useDriveImport';
import './chrome/chrome.css';

export { chromeVisibility };

const Viewer = lazy(() => import('../viewer/host/Viewer'));
const PageEditor = lazy(() => import('../viewer/pageEditor/PageEditor'));
const FilesPage = lazy(() => import('./files/FilesPage'));
const FileEditor = lazy(() => import('./fileEditor/FileEditor'));
const SigningWorkspace = lazy(() => import('../signing/shared/SigningWorkspace'));

/** The tools whose panel a closed preview returns to. */
const PREVIEW_RETURN_TOOLS = ['split', 'compress', 'convert'];

/** Closing a previewed result: back to the tool the preview came from, else to the open files. */
function useClosePreview() {
  const { setPreviewFile, handleToolSelect } = useToolWorkflow();
  const nav = useNavigationActions();
  return () => {
    setPreviewFile(null);
    const previous = sessionStorage.getItem(PREVIOUS_MODE_KEY);
    if (previous && PREVIEW_RETURN_TOOLS.includes(previous)) {
      sessionStorage.removeItem(PREVIOUS_MODE_KEY);
      handleToolSelect(previous);
    } else nav.setWorkbench(reachableView('fileEditor'));
  };
}

/** The workbench view, with the phone upload dialog kept open across the switch from the landing view. */
function WorkbenchView() {
  const { addFiles } = useFileManagement();
  const phone = useMobileUploadDialog((files) => addFiles(files, { selectFiles: true }).then(() => undefined));
  return (
    <>
      <WorkbenchViewContent onMobileUpload={phone.openMobileUpload} />
      {phone.mobileUploadModal}
    </>
  );
}

function WorkbenchViewContent({ onMobileUpload }: { onMobileUpload: () => void }) {
  const { t } = useTranslation();
  const { workbench, selectedToolId } = useSidebarContext();
  const { previewFile, customWorkbenchViews } = useToolWorkflow();
  const closePreview = useClosePreview();
  const { fileIds } = useAllFiles();
  const { openFilesModal } = useFilesModalContext();
  if (workbench === 'myFiles')
    return (
      <Suspense fallback={null}>
        <FilesPage />
      </Suspense>
    );
  if (workbench === 'signing')
    return (
      <Suspense fallback={null}>
        <SigningWorkspace />
      </Suspense>
    );
  if (fileIds.length === 0) return <LandingView onAddFiles={() => openFilesModal()} onMobileUpload={onMobileUpload} />;
  if (workbench === 'fileEditor')
    return (
      <Suspense fallback={null}>
        <FileEditor />
      </Suspense>
    );
  if (workbench === 'viewer')
    return (
      <Suspense fallback={<div className="viewer-message">{t('viewer.loadingEngine', 'Loading PDF Engine...')}</div>}>
        <Viewer selectedToolId={selectedToolId} previewFile={previewFile} onClose={closePreview} />
      </Suspense>
    );
  // A tool's own view, shown while the tool has data for it.
  const customView = customWorkbenchViews.find((v) => v.workbenchId === workbench);
  if (customView && customView.data != null) {
    const CustomView = customView.component;
    return (
      <Suspense fallback={null}>
        <CustomView data={customView.data} />
      </Suspense>
    );
  }
  if (workbench === 'pageEditor')
    return (
      <Suspense fallback={<div className="viewer-message">{t('viewer.loadingEngine', 'Loading PDF Engine...')}</div>}>
        <PageEditor />
      </Suspense>
    );
  return (
    <div className="viewer-message" data-testid="workbench-view" data-view={workbench}>
      {t('workbench.viewNotReady', 'This view is not available yet.')}
    </div>
  );
}

/** Wide screens, left to right: rail, file sidebar, tool panel, and the workbench with the bar on top. */
export function WideWorkbenchLayout() {
  const { fileIds } = useAllFiles();
  const { workbench, readerMode } = useSidebarContext();
  const { customWorkbenchViews, toolPanelMode, leftPanelView } = useToolWorkflow();
  const customView = customWorkbenchViews.find((v) => v.workbenchId === workbench);
  const show = chromeVisibility({ workbench, readerMode, hasFiles: fileIds.length > 0, customView });
  // The full-screen tool list stands over the workbench in place of the panel's own list.
  const fullscreenPicker = showsFullscreenPicker({ toolPanelMode, leftPanelView, readerMode, narrow: false });
  const openGoogleDrive = useDriveImport();
  return (
    <main className="workbench workbench-page" data-testid="workbench" data-layout="wide">
      <WorkbenchEffects />
      <QuickAccessRail />
      {readerMode && <ReaderRail />}
      <FileSidebar onOpenGoogleDrive={openGoogleDrive} />
      {show.toolPanel && !fullscreenPicker && <ToolPanel />}
      <div className="workbench-main">
        {fullscreenPicker && <FullscreenToolPicker />}
        <SuperSearch />
        {show.bar && <WorkbenchBar />}
        <FileDropFrame>
          <WorkbenchView />
        </FileDropFrame>
      </div>
    </main>
  );
}

/** The workbench screen: files dropped anywhere on the view. */
export default function Workbench() {
  if (useNarrowScreen()) return <NarrowWorkbench view={<WorkbenchView />} />;
  return <WideWorkbenchLayout />;
}
