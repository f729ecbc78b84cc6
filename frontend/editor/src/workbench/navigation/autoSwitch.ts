import type { WorkbenchId } from './navigationState';

export interface FileCountSwitch {
  workbench: WorkbenchId;
  /** Position of the file the viewer should show, when it should change. */
  activeIndex?: number;
}

/**
 * The view the workbench switches to by itself when the number of active files changes, or null.
 * From no files: one file opens the viewer on it, several the file editor; more files while the viewer or a tool's
 * view is shown move the viewer to the last one. The page editing tools and the Files and signing pages stay put.
 */
export function switchForFileCount(
  previous: number,
  next: number,
  workbench: WorkbenchId,
  selectedTool: string | null,
  restoring = false,
): FileCountSwitch | null {
  if (previous === next || restoring) return null;
  if (selectedTool === 'pdfTextEditor' || selectedTool === 'multiTool') return null;
  if (workbench === 'myFiles' || workbench === 'signing') return null;
  if (previous === 0 && next === 1) return { workbench: 'viewer', activeIndex: 0 };
  if (previous === 0 && next > 1) return { workbench: 'fileEditor' };
  // A file opened while the viewer or a tool's own view (a report, say) shows becomes the file on screen, and so the
  // file the open tool acts on.
  if (previous > 0 && next > previous && (workbench === 'viewer' || workbench.startsWith('custom:')))
    return { workbench: 'viewer', activeIndex: next - 1 };
  return null;
}

/**
 * The switch for an open file brought forward again (handed over once more): the viewer, or a tool's own view,
 * shows it; the page views keep their place but their active file becomes it; the Files and signing pages stay put.
 */
export function switchForShownFile(index: number, workbench: WorkbenchId, selectedTool: string | null): FileCountSwitch | null {
  if (index < 0 || workbench === 'myFiles' || workbench === 'signing') return null;
  if (selectedTool === 'pdfTextEditor' || selectedTool === 'multiTool') return { workbench, activeIndex: index };
  if (workbench === 'viewer' || workbench.startsWith('custom:')) return { workbench: 'viewer', activeIndex: index };
  return { workbench, activeIndex: index };
}

/** Whether the file editor's view is part of this build; until it is, the workbench does not lead there by itself. */
export const FILE_EDITOR_BUILT = true;

/** The view a switch the workbench makes by itself lands on: the viewer stands in for a file editor not built yet. */
export function reachableView(view: WorkbenchId): WorkbenchId {
  return view === 'fileEditor' && !FILE_EDITOR_BUILT ? 'viewer' : view;
}

export type AddressSwitch = { workbench: WorkbenchId; clearTool?: boolean } | null;

/** The view an address asks for: "/files…" the Files page, "/shared-sign" the signing workspace. */
export function switchForAddress(pathname: string, workbench: WorkbenchId, activeFiles: number): AddressSwitch {
  if (pathname.startsWith('/files')) return workbench === 'myFiles' ? null : { workbench: 'myFiles' };
  if (pathname.startsWith('/shared-sign')) return workbench === 'signing' ? null : { workbench: 'signing', clearTool: true };
  if (workbench === 'myFiles' || workbench === 'signing') return { workbench: activeFiles > 1 ? 'fileEditor' : 'viewer' };
  return null;
}
