import { useTranslation } from 'react-i18next';
import { useAllFiles, useFileManagement, useFileSelection } from '../../documents';
import { useViewer } from '../../viewer/context';
import { useSidebarContext, type WorkbenchView } from './SidebarProvider';
import { buttonsOfSection, type WorkbenchBarButton } from './workbenchBarModel';
import { useWorkbenchBar } from './WorkbenchBarProvider';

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

function download(file: File) {
  const url = URL.createObjectURL(file);
  const a = document.createElement('a');
  a.href = url;
  a.download = file.name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** The bar above the workbench view: view switcher, registered buttons and file actions. */
export function WorkbenchBar() {
  const { t } = useTranslation();
  const sidebar = useSidebarContext();
  const bar = useWorkbenchBar();
  const viewer = useViewer();
  const { files } = useAllFiles();
  const { selectedFiles } = useFileSelection();
  const { removeFiles } = useFileManagement();
  const view = sidebar.workbench;
  const noFiles = files.length === 0;
  const actionsDisabled = noFiles || bar.allButtonsDisabled;

  const views: { id: WorkbenchView; label: string }[] = [
    ...(sidebar.selectedToolId === 'pdfTextEditor' ? [] : [{ id: 'viewer' as const, label: t('workbenchBar.viewer', 'Viewer') }]),
    { id: 'pageEditor', label: t('workbenchBar.pageEditor', 'Page Editor') },
    { id: 'fileEditor', label: t('workbenchBar.activeFiles', 'Active Files') },
  ];

  const activeFile = files.find((f) => f.fileId === viewer.activeFileId) ?? files[0];

  const onDownload = async () => {
    if (view === 'viewer' && activeFile) {
      const bytes = await viewer.exportActions.saveAsCopy();
      download(bytes ? new File([bytes as ArrayBuffer], activeFile.name, { type: 'application/pdf' }) : activeFile);
      return;
    }
    const fromView = bar.viewFileActions?.getExportFiles ? await bar.viewFileActions.getExportFiles() : undefined;
    if (fromView === null) return;
    for (const file of fromView ?? (selectedFiles.length ? selectedFiles : files)) {
      try {
        download(file);
      } catch (error) {
        console.error('[WorkbenchBar] Failed to export file:', error);
      }
    }
  };

  const onClose = () => {
    if (bar.viewFileActions?.onClose) return bar.viewFileActions.onClose();
    if (view === 'fileEditor' || view === 'pageEditor') return void removeFiles(files.map((f) => f.fileId), false);
    if (!activeFile) return;
    const rest = files.filter((f) => f.fileId !== activeFile.fileId);
    void removeFiles([activeFile.fileId], false);
    if (rest.length === 0) sidebar.setWorkbench('fileEditor');
    else viewer.setActiveFileId(rest[0].fileId);
  };

  const downloadLabel =
    view === 'viewer'
      ? t('workbenchBar.download', 'Download')
      : selectedFiles.length
        ? t('workbenchBar.downloadSelected', 'Download Selected')
        : t('workbenchBar.downloadAll', 'Download All');

  return (
    <div className="workbench-bar" data-testid="workbench-bar">
      <div className="workbench-bar__lead">
        {buttonsOfSection(bar.buttons, 'bar-lead').map((b) => (
          <BarButton key={b.id} button={b} />
        ))}
      </div>
      <div className="workbench-bar__views" role="tablist">
        {views.map((v) => (
          <button
            key={v.id}
            type="button"
            role="tab"
            aria-selected={view === v.id}
            data-view={v.id}
            onClick={() => sidebar.setWorkbench(v.id)}
          >
            {v.label}
          </button>
        ))}
      </div>
      <div className="workbench-bar__buttons">
        {buttonsOfSection(bar.buttons, 'bar').map((b) => (
          <BarButton key={b.id} button={b} />
        ))}
      </div>
      {view !== 'myFiles' && !view.startsWith('custom:') && (
        <div className="workbench-bar__files">
          <button type="button" disabled={actionsDisabled} onClick={() => void onDownload()}>
            {downloadLabel}
          </button>
          <button type="button" disabled={actionsDisabled || view !== 'viewer'} onClick={() => viewer.printActions.print()}>
            {t('workbenchBar.print', 'Print PDF')}
          </button>
          <button type="button" disabled={actionsDisabled} onClick={onClose}>
            {view === 'viewer' ? t('workbenchBar.closePdf', 'Close PDF') : t('workbenchBar.closeAll', 'Close All')}
          </button>
        </div>
      )}
    </div>
  );
}
