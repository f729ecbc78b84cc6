import { lazy, useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { useNavigationActions, useNavigationState } from '../../workbench/navigation/NavigationContext';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';

// The text editor takes over the work area with a view of its own; choosing the tool switches to it once.

export const EDITOR_VIEW_ID = 'pdfTextEditorWorkbench';
export const EDITOR_WORKBENCH = 'custom:pdfTextEditor' as const;
const TOOL = 'pdfTextEditor';

const PdfTextEditorView = lazy(() => import('./PdfTextEditorView'));

export function usePdfTextEditorView(): void {
  const { t } = useTranslation();
  const { registerCustomWorkbenchView, setCustomWorkbenchViewData, selectedToolKey } = useToolWorkflow();
  const nav = useNavigationActions();
  const { workbench } = useNavigationState();
  const label = t('pdfTextEditor.workbenchLabel', 'Editor');

  useEffect(() => {
    registerCustomWorkbenchView({
      id: EDITOR_VIEW_ID,
      workbenchId: EDITOR_WORKBENCH,
      label,
      icon: <Icon name="file-text" />,
      component: PdfTextEditorView,
      hideToolPanel: true,
      hideTopControls: true,
    });
  }, [registerCustomWorkbenchView, label]);

  const previous = useRef<string | null>(null);
  useEffect(() => {
    const chosen = selectedToolKey === TOOL && previous.current !== TOOL;
    previous.current = selectedToolKey;
    if (!chosen) return;
    setCustomWorkbenchViewData(EDITOR_VIEW_ID, { kind: TOOL });
    if (workbench !== EDITOR_WORKBENCH) nav.setWorkbench(EDITOR_WORKBENCH);
  }, [selectedToolKey, workbench, nav, setCustomWorkbenchViewData]);
}
