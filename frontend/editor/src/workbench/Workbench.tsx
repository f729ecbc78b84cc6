import { ToolLeftPanel } from './picker/ToolPicker';
import { WorkbenchEffects } from './WorkbenchEffects';

/** The workbench screen: the tool panel beside the workbench area. The views and chrome fill the area. */
export default function Workbench() {
  return (
    <main className="workbench" data-testid="workbench" style={{ display: 'flex', height: '100%' }}>
      <WorkbenchEffects />
      <ToolLeftPanel />
      <section className="workbench__area" style={{ flex: 1, minWidth: 0 }} />
    </main>
  );
}
