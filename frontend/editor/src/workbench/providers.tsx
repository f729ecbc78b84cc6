import { seam } from '../app/seam';

// Seams of the workbench in the provider tree and frame; each is replaced by its real component.
export { ToolRegistryProvider } from './toolRegistry/ToolRegistryProvider';
export const NavigationProvider = seam('NavigationProvider');
export const FilesModalProvider = seam('FilesModalProvider');
export const ToolWorkflowProvider = seam('ToolWorkflowProvider');
export const HotkeyProvider = seam('HotkeyProvider');
export { SidebarProvider } from './chrome/SidebarProvider';
export { WorkbenchBarProvider } from './chrome/WorkbenchBarProvider';
/** The quick-navigation rail at the frame's edge. */
export { QuickAccessRail } from './chrome/QuickAccessRail';
/** The dialog asking about unsaved changes before navigating away. */
export const NavigationWarningDialog = seam('NavigationWarningDialog');
