import { usePdfTextEditorView } from '../text-editor/screen/registration';
import { useWorkbenchAutoSwitch } from './navigation/useWorkbenchAutoSwitch';
import { useToolWorkflow } from './workflow/ToolWorkflowContext';
import { useWorkbenchPageEffects } from './workflow/useWorkbenchPageEffects';

/** What the workbench page keeps in step with the address, the files and the document title. */
export function WorkbenchEffects() {
  const { readerMode } = useToolWorkflow();
  useWorkbenchAutoSwitch({ readerMode });
  useWorkbenchPageEffects();
  usePdfTextEditorView();
  return null;
}
