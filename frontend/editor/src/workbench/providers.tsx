import { seam } from '../app/seam';

// Providers of the workbench in the provider tree and frame; seams are replaced by their real components.
export { ToolRegistryProvider } from './toolRegistry/ToolRegistryProvider';
export { NavigationProvider } from './navigation/NavigationContext';
export { NavigationWarningDialog } from './navigation/NavigationWarningDialog';
export { ToolWorkflowProvider } from './workflow/ToolWorkflowContext';
export { HotkeyProvider } from './workflow/HotkeyProvider';
export const FilesModalProvider = seam('FilesModalProvider');
export const SidebarProvider = seam('SidebarProvider');
export const WorkbenchBarProvider = seam('WorkbenchBarProvider');
/** The quick-navigation rail at the frame's edge. */
export const QuickAccessRail = seam('QuickAccessRail');
