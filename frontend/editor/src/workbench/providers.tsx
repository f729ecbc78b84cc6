import { seam } from '../app/seam';

// Providers of the workbench in the provider tree and frame; seams are replaced by their real components.
export { ToolRegistryProvider } from './toolRegistry/ToolRegistryProvider';
export { NavigationProvider } from './navigation/NavigationContext';
export { NavigationWarningDialog } from './navigation/NavigationWarningDialog';
export { ToolWorkflowProvider } from './workflow/ToolWorkflowContext';
export { HotkeyProvider } from './workflow/HotkeyProvider';
export { WorkbenchBridges } from './WorkbenchBridges';
export { FilesModalProvider } from './chooser/FilesModalProvider';
/** Server file storage and sharing, for the file screens. */
export { ServerStorageProvider } from './storage/ServerStorageProvider';
export { SidebarProvider } from './chrome/SidebarProvider';
export { WorkbenchBarProvider } from './chrome/WorkbenchBarProvider';
/** The frame's slot for the rail. The frame sits outside the providers the rail reads, so each page draws it. */
export const QuickAccessRail = seam('QuickAccessRail');
