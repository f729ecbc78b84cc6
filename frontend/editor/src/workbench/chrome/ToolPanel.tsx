import { ToolLeftPanel } from '../picker/ToolPicker';
import { useSidebarContext } from './SidebarProvider';
import { buttonsOfSection } from './workbenchBarModel';
import { useWorkbenchBar } from './WorkbenchBarProvider';
import { BarButton } from './WorkbenchBar';

/** The tool panel of the workbench: the tool picker, or the selected tool's panel with a way back, under the
 *  buttons that views place in the panel's bar. */
export function ToolPanel() {
  const sidebar = useSidebarContext();
  const bar = useWorkbenchBar();
  const toolPanelButtons = sidebar.workbench === 'viewer' ? buttonsOfSection(bar.buttons, 'tool-panel') : [];
  return (
    <aside className="tool-panel" ref={sidebar.toolPanelRef} data-testid="tool-panel-frame">
      {toolPanelButtons.length > 0 && (
        <div className="tool-panel__bar">
          {toolPanelButtons.map((b) => (
            <BarButton key={b.id} button={b} />
          ))}
        </div>
      )}
      <ToolLeftPanel />
    </aside>
  );
}
