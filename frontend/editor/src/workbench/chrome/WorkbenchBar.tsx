import { useCallback, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Dropdown, Icon } from '../../app/kit';
import { fileStorage, isVantorelFile, useAllFiles, useFileManagement, useFileSelection, useFileSelectors, type VantorelFileStub } from '../../documents';
import { useViewer } from '../../viewer/context';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import type { WorkbenchId } from '../navigation/navigationState';
import { useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { downloadFile } from './downloadFile';
import {
  activeAfterClose,
  buttonsOfSection,
  downloadLabelOf,
  shouldShowWorkbenchBar,
  switcherBaseViews,
  type WorkbenchBarButton,
  type WorkbenchBarSection,
} from './workbenchBarModel';
import { useWorkbenchBar } from './WorkbenchBarProvider';
import { ShareButton } from '../storage/ShareButton';

/** One registered button, drawn by its own `render` when it has one. */
export function BarButton({ button }: { button: WorkbenchBarButton }) {
  const { actions, allButtonsDisabled } = useWorkbenchBar();
  const action = actions[button.id];
  const disabled = !!button.disabled || allButtonsDisabled;
  const triggerAction = () => {
    if (!disabled) action?.();
  };
  if (button.render)
    return <>{button.render({ id: button.id, disabled, allButtonsDisabled, action, triggerAction, active: !!button.active })}</>;
  return (
    <button
      type="button"
      className="workbench-bar__button"
      data-button-id={button.id}
      disabled={disabled || !action}
      aria-pressed={button.active}
      aria-label={button.ariaLabel ?? button.tooltip}
      title={button.tooltip}
      onClick={triggerAction}
    >
      {button.icon}
    </button>
  );
}

function Section({ section, className }: { section: WorkbenchBarSection; className: string }) {
  const { buttons } = useWorkbenchBar();
  const shown = buttonsOfSection(buttons, section);
  if (shown.length === 0) return null;
  return (
    <div className={className} data-section={section}>
      {shown.map((b) => (
        <BarButton key={b.id} button={b} />
      ))}
    </div>
  );
}

/** The stub of a workbench file, by the file's id. */
const stubOf = (stubs: readonly VantorelFileStub[], file: File) =>
  isVantorelFile(file) ? stubs.find((s) => s.id === file.fileId) : undefined;

/**
 * Closing the file shown in the viewer: the active file (else the first) leaves the workbench but stays in browser
 * storage; the next file becomes active, or the file editor shows when it was the last one.
 */
export function useCloseViewerFile() {
  const viewer = useViewer();
  const { fileIds } = useAllFiles();
  const { removeFiles } = useFileManagement();
  const nav = useNavigationActions();
  return useCallback(() => {
    const closing = viewer.activeFileId && fileIds.includes(viewer.activeFileId) ? viewer.activeFileId : fileIds[0];
    if (!closing) return;
    const next = activeAfterClose(fileIds, closing);
    void removeFiles([closing], false);
    if (next === null) nav.restoreWorkbench('fileEditor');
    else viewer.setActiveFileId(next);
  }, [viewer, fileIds, removeFiles, nav]);
}

/** Download and Save As of the workbench bar. */
function useFileExport() {
  const viewer = useViewer();
  const bar = useWorkbenchBar();
  const { workbench } = useNavigationState();
  const { files } = useAllFiles();
  const { selectedFiles } = useFileSelection();
  const { updateVantorelFileStub } = useFileManagement();
  // Read when the download runs: saving pending edits first makes a version this render has not seen.
  const selectors = useFileSelectors();

  const saveOne = async (data: Blob, name: string, stub: VantorelFileStub | undefined, saveAs: boolean) => {
    // Save As always makes a new copy: it neither goes to the file's disk path nor counts as saving it.
    const saved = await downloadFile(data, name, saveAs ? null : (stub?.localFilePath ?? null));
    if (!saved || saveAs || !stub) return;
    updateVantorelFileStub(stub.id, { isDirty: false });
    void fileStorage.updateFileMetadata(stub.id, { isDirty: false });
  };

  return async (saveAs: boolean) => {
    if (workbench === 'viewer') {
      try {
        // The stored version, with the viewer's pending edits saved into one first; the viewer's engine is never asked
        // for a copy of an unchanged file (its copy is a rewrite that would break a signature).
        const fromViewer = await viewer.storedVersionForDownload();
        if (fromViewer === null) return;
        const file = fromViewer ?? files.find((f) => f.fileId === viewer.activeFileId) ?? files[0];
        if (!file) return;
        await saveOne(file, file.name, stubOf(selectors.getVantorelFileStubs(), file), saveAs);
      } catch (error) {
        console.error('[WorkbenchBar] Failed to export file:', error);
      }
      return;
    }
    const getExportFiles = bar.viewFileActions?.getExportFiles;
    const fromView = getExportFiles ? await getExportFiles() : undefined;
    if (fromView === null) return;
    const chosen = fromView ?? (selectedFiles.length > 0 ? selectedFiles : files);
    for (const file of chosen) {
      try {
        await saveOne(file, file.name, stubOf(selectors.getVantorelFileStubs(), file), saveAs);
      } catch (error) {
        console.error('[WorkbenchBar] Failed to export file:', error);
      }
    }
  };
}

function FileAction({ icon, label, disabled, onClick }: { icon: string; label: string; disabled: boolean; onClick: () => void }) {
  return (
    <button type="button" className="workbench-bar__file-action" disabled={disabled} aria-label={label} title={label} onClick={onClick}>
      <Icon name={icon} size={18} />
      <span className="workbench-bar__button-label">{label}</span>
    </button>
  );
}

/** The bar above the workbench view: registered buttons, view switcher and file actions. */
export function WorkbenchBar() {
  const { t } = useTranslation();
  const { workbench: view, selectedTool } = useNavigationState();
  const nav = useNavigationActions();
  const { customWorkbenchViews, readerMode, toolPanelMode, leftPanelView } = useToolWorkflow();
  const bar = useWorkbenchBar();
  const viewer = useViewer();
  const { files, fileIds } = useAllFiles();
  const { selectedFiles } = useFileSelection();
  const { removeFiles } = useFileManagement();
  const closeViewerFile = useCloseViewerFile();
  const exportFiles = useFileExport();
  const [toolbarHidden, setToolbarHidden] = useState(false);

  const shownCustom = customWorkbenchViews.find((v) => v.workbenchId === view);
  const visible = shouldShowWorkbenchBar({
    workbench: view,
    readerMode,
    customViewHidesBar: !!shownCustom?.hideTopControls,
    hasFiles: files.length > 0,
    hasStoredFileIds: fileIds.length > 0,
  });
  if (!visible) return null;

  const inCustomView = view.startsWith('custom:');
  const fullScreenToolList = toolPanelMode === 'fullscreen' && leftPanelView === 'toolPicker' && !readerMode;
  const actionsDisabled = files.length === 0 || bar.allButtonsDisabled || fullScreenToolList;

  const baseLabels: Record<string, string> = {
    viewer: t('workbenchBar.viewer', 'Viewer'),
    pageEditor: t('workbenchBar.pageEditor', 'Page Editor'),
    fileEditor: t('workbenchBar.activeFiles', 'Active Files'),
  };
  const views: Array<{ id: WorkbenchId; label: string; icon?: ReactNode }> = [
    ...switcherBaseViews(selectedTool).map((id) => ({ id, label: baseLabels[id] })),
    ...customWorkbenchViews.filter((v) => v.data != null).map((v) => ({ id: v.workbenchId, label: v.label, icon: v.icon })),
  ];

  const downloadLabel = {
    download: t('workbenchBar.download', 'Download'),
    downloadSelected: t('workbenchBar.downloadSelected', 'Download Selected'),
    downloadAll: t('workbenchBar.downloadAll', 'Download All'),
  }[downloadLabelOf(view, selectedFiles.length)];
  const closesAll = view === 'fileEditor' || view === 'pageEditor';
  const closeLabel = closesAll ? t('workbenchBar.closeAll', 'Close All') : t('workbenchBar.closePdf', 'Close PDF');

  const onClose = () => {
    const onViewClose = bar.viewFileActions?.onClose;
    if (onViewClose) return onViewClose();
    if (closesAll) return void removeFiles(fileIds, false);
    closeViewerFile();
  };

  const showViewButtons = !(view === 'viewer' && toolbarHidden);
  return (
    <div className="workbench-bar" data-testid="workbench-bar" role="toolbar" aria-label={t('workbenchBar.label', 'Workbench')}>
      <Section section="bar-lead" className="workbench-bar__lead" />
      <div className="workbench-bar__views" role="tablist" aria-label={t('workbenchBar.views', 'Views')}>
        {views.map((v) => (
          <button
            key={v.id}
            type="button"
            role="tab"
            aria-selected={view === v.id}
            data-view={v.id}
            onClick={() => nav.setWorkbench(v.id)}
          >
            {v.icon}
            <span>{v.label}</span>
          </button>
        ))}
      </div>
      <Section section="bar" className="workbench-bar__buttons" />
      {showViewButtons && (
        <>
          <Section section="top" className="workbench-bar__buttons" />
          <Section section="middle" className="workbench-bar__buttons" />
          <Section section="bottom" className="workbench-bar__buttons" />
        </>
      )}
      {!inCustomView && view !== 'myFiles' && (
        <div className="workbench-bar__files" data-testid="workbench-bar-files">
          <FileAction icon="download" label={downloadLabel} disabled={actionsDisabled} onClick={() => void exportFiles(false)} />
          <FileAction icon="x" label={closeLabel} disabled={actionsDisabled} onClick={onClose} />
          {view === 'viewer' && <ShareButton render={(props) => <FileAction icon="share" {...props} />} />}
          <Dropdown.Root>
            <Dropdown.Trigger>
              <button
                type="button"
                className="workbench-bar__file-action"
                disabled={actionsDisabled}
                aria-label={t('workbenchBar.moreActions', 'More actions')}
                title={t('workbenchBar.moreActions', 'More actions')}
              >
                <Icon name="dots-vertical" size={18} />
              </button>
            </Dropdown.Trigger>
            <Dropdown.Menu label={t('workbenchBar.moreActions', 'More actions')}>
              <Dropdown.Item leading={<Icon name="device-floppy" size={16} />} onSelect={() => void exportFiles(true)}>
                {t('workbenchBar.saveAs', 'Save As')}
              </Dropdown.Item>
              {view === 'viewer' && (
                <>
                  <Dropdown.Item leading={<Icon name="printer" size={16} />} onSelect={() => viewer.printActions.print()}>
                    {t('workbenchBar.print', 'Print PDF')}
                  </Dropdown.Item>
                  <Dropdown.Item leading={<Icon name={toolbarHidden ? 'eye' : 'eye-off'} size={16} />} onSelect={() => setToolbarHidden((h) => !h)}>
                    {toolbarHidden ? t('workbenchBar.showToolbar', 'Show toolbar') : t('workbenchBar.hideToolbar', 'Hide toolbar')}
                  </Dropdown.Item>
                </>
              )}
            </Dropdown.Menu>
          </Dropdown.Root>
        </div>
      )}
    </div>
  );
}
