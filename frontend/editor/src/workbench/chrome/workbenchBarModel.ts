import type { ReactNode } from 'react';

export type WorkbenchBarSection = 'bar' | 'bar-lead' | 'top' | 'middle' | 'bottom' | 'tool-panel';

export interface WorkbenchBarButtonRenderProps {
  id: string;
  disabled: boolean;
  allButtonsDisabled: boolean;
  action?: () => void;
  triggerAction: () => void;
  active: boolean;
}

export interface WorkbenchBarButton {
  id: string;
  section?: WorkbenchBarSection;
  order?: number;
  visible?: boolean;
  disabled?: boolean;
  active?: boolean;
  icon?: ReactNode;
  tooltip?: string;
  ariaLabel?: string;
  render?: (props: WorkbenchBarButtonRenderProps) => ReactNode;
}

const byOrderThenId = (a: WorkbenchBarButton, b: WorkbenchBarButton) =>
  (a.order ?? 0) - (b.order ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** Merges `incoming` into `current` by id and keeps the list sorted by order, then id. */
export function mergeButtons(current: readonly WorkbenchBarButton[], incoming: readonly WorkbenchBarButton[]): WorkbenchBarButton[] {
  const byId = new Map(current.map((b) => [b.id, b]));
  for (const button of incoming) byId.set(button.id, { ...byId.get(button.id), ...button });
  return [...byId.values()].sort(byOrderThenId);
}

export function removeButtons(current: readonly WorkbenchBarButton[], ids: readonly string[]): WorkbenchBarButton[] {
  const gone = new Set(ids);
  return current.filter((b) => !gone.has(b.id));
}

export const buttonsOfSection = (buttons: readonly WorkbenchBarButton[], section: WorkbenchBarSection) =>
  buttons.filter((b) => (b.section ?? 'bottom') === section && b.visible !== false);

/** What decides whether the bar stands above the workbench view. */
export interface BarVisibilityInput {
  workbench: string;
  readerMode: boolean;
  /** The shown custom view asks for the bar to be hidden. */
  customViewHidesBar: boolean;
  hasFiles: boolean;
  hasStoredFileIds: boolean;
}

/** The bar is hidden on the signing workspace, in reader mode and where a custom view hides it; otherwise it shows
 *  once there is something to act on (files, file ids still loading, the Files page or a custom view). */
export function shouldShowWorkbenchBar(input: BarVisibilityInput): boolean {
  const { workbench, readerMode, customViewHidesBar } = input;
  if (workbench === 'signing' || readerMode || customViewHidesBar) return false;
  return input.hasFiles || input.hasStoredFileIds || workbench === 'myFiles' || workbench.startsWith('custom:');
}

/** The base views of the switcher, in order; the viewer is left out while the text editor is selected. */
export function switcherBaseViews(selectedTool: string | null): Array<'viewer' | 'pageEditor' | 'fileEditor'> {
  return selectedTool === 'pdfTextEditor' ? ['pageEditor', 'fileEditor'] : ['viewer', 'pageEditor', 'fileEditor'];
}

export type DownloadLabel = 'download' | 'downloadSelected' | 'downloadAll';

export const downloadLabelOf = (workbench: string, selectedCount: number): DownloadLabel =>
  workbench === 'viewer' ? 'download' : selectedCount > 0 ? 'downloadSelected' : 'downloadAll';

/** Which file becomes active after `closedId` leaves the viewer: the next one, else the one before; null when none is left. */
export function activeAfterClose(ids: readonly string[], closedId: string): string | null {
  const at = ids.indexOf(closedId);
  const rest = ids.filter((id) => id !== closedId);
  if (rest.length === 0) return null;
  return rest[Math.min(Math.max(at, 0), rest.length - 1)];
}

/** A name cut to at most `max` characters, ending in an ellipsis when it was longer. */
export function shortenName(name: string, max = 48): string {
  const chars = Array.from(name);
  return chars.length <= max ? name : `${chars.slice(0, max - 1).join('')}…`;
}
