import type { WorkbenchView } from './SidebarProvider';

/** Whether the tool panel and the bar show beside and above the given view. */
export function chromeVisibility({
  workbench,
  readerMode,
  hasFiles,
  customView,
}: {
  workbench: WorkbenchView;
  readerMode: boolean;
  hasFiles: boolean;
  customView?: { hideToolPanel?: boolean; hideTopControls?: boolean };
}) {
  const custom = workbench.startsWith('custom:');
  return {
    toolPanel: !readerMode && workbench !== 'myFiles' && workbench !== 'signing' && !(custom && customView?.hideToolPanel),
    bar:
      !readerMode &&
      workbench !== 'signing' &&
      !(custom && customView?.hideTopControls) &&
      (hasFiles || workbench === 'myFiles' || custom),
  };
}
