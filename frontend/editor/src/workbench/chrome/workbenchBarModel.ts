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
