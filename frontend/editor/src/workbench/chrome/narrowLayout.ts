// Decisions of the narrow-screen workbench: two panels side by side ("tools" and "workspace") in a
// horizontally scrolling strip, and which of them comes forward after a user action.

export type NarrowPanel = 'tools' | 'workspace';

/** Screens at most this wide get the two-panel arrangement. */
export const NARROW_SCREEN_QUERY = '(max-width: 768px)';

/** The strip's panels, in order from the start edge. */
export const NARROW_PANELS: readonly NarrowPanel[] = ['tools', 'workspace'];

/** What the rule needs of a tool's registry entry. */
export interface NarrowToolFacts {
  workbench?: string;
  component: unknown;
  notBuilt?: boolean;
}

/** Tools whose work happens in the workspace, wherever they are chosen from. */
const WORKSPACE_TOOLS: readonly string[] = ['multiTool', 'pdfTextEditor'];

/**
 * The panel to bring forward after a tool was selected, or null to leave the strip where it is.
 * The page-editing and text-editing tools always show the workspace; a tool chosen from the tools panel
 * that works in a view but has no settings panel of its own (reading, for example) shows the workspace too,
 * since the tools panel would be empty. A tool whose panel is only missing from this build stays on the
 * tools panel, where the panel explains that.
 */
export function panelForToolSelection(toolId: string | null, tool: NarrowToolFacts | null, shown: NarrowPanel): NarrowPanel | null {
  if (!toolId) return null;
  if (WORKSPACE_TOOLS.includes(toolId)) return 'workspace';
  if (shown === 'tools' && tool?.workbench && !tool.component && !tool.notBuilt) return 'workspace';
  return null;
}

/** Files added to the workbench bring the workspace forward; closing files moves nothing. */
export function panelForFileCount(previous: number, next: number): NarrowPanel | null {
  return next > previous ? 'workspace' : null;
}

/**
 * The panel shown once scrolling stopped: whichever is more than half in view. The distance is taken as an
 * absolute value, since right-to-left pages scroll to negative offsets. Exactly half way keeps the current one.
 */
export function panelAfterScroll(scrollOffset: number, panelWidth: number, current: NarrowPanel): NarrowPanel {
  if (!(panelWidth > 0)) return current;
  const workspaceShare = Math.min(Math.abs(scrollOffset), panelWidth) / panelWidth;
  if (workspaceShare > 0.5) return 'workspace';
  if (workspaceShare < 0.5) return 'tools';
  return current;
}

/** The scroll offset (from the start edge) at which a panel fills the strip. */
export function scrollOffsetOf(panel: NarrowPanel, panelWidth: number, rightToLeft = false): number {
  const offset = NARROW_PANELS.indexOf(panel) * panelWidth;
  return rightToLeft ? -offset : offset;
}

export type NarrowBarItem = 'sign' | 'tools' | 'automate' | 'files' | 'config';

/** The bottom bar's items; Automate is left out while it cannot be used. */
export function narrowBarItems(automateUsable: boolean): NarrowBarItem[] {
  return automateUsable ? ['sign', 'tools', 'automate', 'files', 'config'] : ['sign', 'tools', 'files', 'config'];
}
