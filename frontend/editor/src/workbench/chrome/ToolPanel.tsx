import { Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { showToast } from '../../app/toast';
import { ErrorBoundary } from '../../app/ErrorBoundary';
import { useAllFiles } from '../../documents';
import type { ToolRegistryEntry } from '../toolRegistry/buildToolRegistry';
import { useNavigationState } from '../navigation/NavigationContext';
import { ToolPicker, ToolSearchField } from '../picker/ToolPicker';
import { useToolWorkflow, type LeftPanelView } from '../workflow/ToolWorkflowContext';
import { useSidebarContext } from './SidebarProvider';
import { buttonsOfSection } from './workbenchBarModel';
import { useWorkbenchBar } from './WorkbenchBarProvider';
import { BarButton } from './WorkbenchBar';

export type ToolPanelContent = 'picker' | 'tool' | 'nothing' | 'notBuilt' | 'notFound';

/** What the panel shows: the list, the selected tool's panel, nothing (the tool works in its view), or why not. */
export function toolPanelContent(leftPanelView: LeftPanelView, selectedToolKey: string | null, tool: ToolRegistryEntry | null): ToolPanelContent {
  if (leftPanelView !== 'toolContent' || !selectedToolKey) return 'picker';
  if (!tool) return 'notFound';
  if (tool.component) return 'tool';
  return tool.workbench ? 'nothing' : 'notBuilt';
}

/** The placeholder stands above the list while nothing is chosen and no file is open in the viewer or file editor. */
export const showsToolPlaceholder = (selectedToolKey: string | null, workbench: string, fileCount: number) =>
  !selectedToolKey && fileCount === 0 && (workbench === 'viewer' || workbench === 'fileEditor');

/** A run that failed outside the panel's own error display. */
const reportToolError = (message: string) => showToast({ alertType: 'error', title: message });

function PanelFailure({ error, retry }: { error: Error; retry: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="tool-left-panel__note content-error" role="alert" data-testid="tool-panel-failure">
      <p>{t('errorBoundary.title', 'Something went wrong')}</p>
      {error.message && <p className="ph-no-capture">{error.message}</p>}
      <button type="button" className="tool-link" onClick={retry}>
        {t('errorBoundary.tryAgain', 'Try Again')}
      </button>
    </div>
  );
}

function SelectedTool({ content }: { content: Exclude<ToolPanelContent, 'picker'> }) {
  const { t } = useTranslation();
  const { selectedTool, selectedToolKey, handleBackToTools, setPreviewFile } = useToolWorkflow();
  const Panel = selectedTool?.component;
  const name = selectedTool?.name;
  const loading = name ? t('toolLoading.named', 'Loading {{toolName}}...', { toolName: name }) : t('toolLoading.generic', 'Loading tool...');
  return (
    <div className="tool-left-panel" data-testid="tool-panel" data-tool-id={selectedToolKey}>
      <div className="tool-left-panel__header">
        <button type="button" className="tool-panel__back" data-testid="back-to-tools" onClick={handleBackToTools}>
          <Icon name="arrow-left" size={16} />
          <span>{t('toolPanel.backToAllTools', 'Back to all tools')}</span>
        </button>
        {name && <h2 className="tool-left-panel__title">{name}</h2>}
      </div>
      {content === 'tool' && Panel && (
        // A panel that fails to draw shows why in its own place; the rest of the interface goes on working.
        <ErrorBoundary key={selectedToolKey} fallback={(error, retry) => <PanelFailure error={error} retry={retry} />}>
          <Suspense fallback={<p className="tool-panel__loading" role="status">{loading}</p>}>
            <Panel onPreviewFile={setPreviewFile} onError={reportToolError} />
          </Suspense>
        </ErrorBoundary>
      )}
      {content === 'notBuilt' && <p className="tool-left-panel__note">{t('toolPanel.notBuilt', 'This tool is not available in this version yet.')}</p>}
      {content === 'notFound' && (
        <p className="tool-left-panel__note" role="alert">
          {t('toolRenderer.notFound', 'Tool not found: {{toolId}}', { toolId: selectedToolKey })}
        </p>
      )}
    </div>
  );
}

/** The tool panel of the workbench: the tool picker, or the selected tool's panel with a way back, under the
 *  buttons that views place in the panel's bar. */
export function ToolPanel() {
  const { t } = useTranslation();
  const sidebar = useSidebarContext();
  const bar = useWorkbenchBar();
  const { workbench } = useNavigationState();
  const { leftPanelView, selectedToolKey, selectedTool } = useToolWorkflow();
  const { fileIds } = useAllFiles();
  const toolPanelButtons = workbench === 'viewer' ? buttonsOfSection(bar.buttons, 'tool-panel') : [];
  const content = toolPanelContent(leftPanelView, selectedToolKey, selectedTool);
  return (
    <aside className="tool-panel" ref={sidebar.toolPanelRef} data-testid="tool-panel-frame">
      {toolPanelButtons.length > 0 && (
        <div className="tool-panel__bar">
          {toolPanelButtons.map((b) => (
            <BarButton key={b.id} button={b} />
          ))}
        </div>
      )}
      {content === 'picker' ? (
        <div className="tool-left-panel" data-testid="tool-list-panel">
          <h2 className="tool-left-panel__title">{t('toolPanel.toolsHeader', 'PDF Tools')}</h2>
          {showsToolPlaceholder(selectedToolKey, workbench, fileIds.length) && (
            <p className="tool-panel__placeholder" data-testid="tool-panel-placeholder">
              {t('toolPanel.placeholder', 'Choose a tool to get started')}
            </p>
          )}
          <ToolSearchField />
          <ToolPicker />
        </div>
      ) : (
        <SelectedTool content={content} />
      )}
    </aside>
  );
}
