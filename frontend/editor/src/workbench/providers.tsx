import { seam } from '../app/seam';

// Seams of the workbench in the provider tree and frame; each is replaced by its real component.
export { ToolRegistryProvider } from './toolRegistry/ToolRegistryProvider';
export const NavigationProvider = seam('NavigationProvider');
export const FilesModalProvider = seam('FilesModalProvider');
export const ToolWorkflowProvider = seam('ToolWorkflowProvider');
export const HotkeyProvider = seam('HotkeyProvider');
export { SidebarProvider } from './chrome/SidebarProvider';
export { WorkbenchBarProvider } from './chrome/WorkbenchBarProvider';
/** The frame's slot for the rail. The frame sits outside the providers the rail reads, so the workbench page draws it. */
export const QuickAccessRail = seam('QuickAccessRail');
/** The dialog asking about unsaved changes before navigating away. */
export const NavigationWarningDialog = seam('NavigationWarningDialog');
