// The automatic form detection panel: sensitivity, the run, and what the run found.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Banner } from '../../app/kit';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { createToolFlow } from '../shared/createToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import AutoFormDetectionSettings from './AutoFormDetectionSettings';
import { autoFormDetectionTool, parseSummary, SUMMARY_EVENT, summaryChips, type DetectionSummary } from './autoFormDetectionTool';

export default function AutoFormDetectionPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool(autoFormDetectionTool.definition.id, autoFormDetectionTool.useParameters, autoFormDetectionTool.useOperation, props);
  const { params, operation } = base;
  const [summary, setSummary] = useState<DetectionSummary | null>(null);

  // The run's summary header is announced to the window; the panel shows what it hears.
  useEffect(() => {
    const listen = (event: Event) => setSummary((event as CustomEvent<DetectionSummary>).detail ?? null);
    window.addEventListener(SUMMARY_EVENT, listen);
    return () => window.removeEventListener(SUMMARY_EVENT, listen);
  }, []);
  const reports = operation.headerReports;
  useEffect(() => {
    if (!base.hasResults) {
      setSummary(null);
      return;
    }
    const found = parseSummary(reports.at(-1));
    if (found) window.dispatchEvent(new CustomEvent(SUMMARY_EVENT, { detail: found }));
    else console.warn('[AutoFormDetection] no X-Vantorel-Detected-Fields header; skipping the results summary');
  }, [reports, base.hasResults]);

  const typeLabel = (type: string): string =>
    ({
      text: t('autoFormDetection.types.text', 'Text fields'),
      checkbox: t('autoFormDetection.types.checkbox', 'Checkboxes'),
      radio: t('autoFormDetection.types.radio', 'Radio buttons'),
      signature: t('autoFormDetection.types.signature', 'Signatures'),
    })[type] ?? type;

  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults, minFiles: base.minFiles },
    steps: [
      {
        title: t('autoFormDetection.settings.title', 'Settings'),
        isCollapsed: base.settingsCollapsed,
        onCollapsedClick: base.hasResults ? base.handleSettingsReset : undefined,
        content: (
          <div className="tool-step__content" data-testid="autoFormDetection-settings">
            <AutoFormDetectionSettings parameters={params.parameters} onParameterChange={params.updateParameter} disabled={operation.isLoading} />
            {operation.isLoading && <p className="tool-setting__hint">{t('autoFormDetection.analyzing', 'Analyzing your document...')}</p>}
          </div>
        ),
      },
      {
        title: t('autoFormDetection.results.title', 'Detection results'),
        isVisible: summary !== null && base.hasResults,
        content: summary && (
          <div className="tool-step__content" data-testid="autoFormDetection-results">
            {summary.total === 0 ? (
              <Banner
                tone="warning"
                title={t('autoFormDetection.results.noneTitle', 'No form fields found')}
                description={t('autoFormDetection.results.noneBody', 'The document may not contain form-like areas. Undo, switch sensitivity to "Thorough", and run again to look harder.')}
              />
            ) : (
              <>
                <p data-testid="autoFormDetection-added">{t('autoFormDetection.results.added', '{{count}} fillable fields added', { count: summary.total })}</p>
                <div className="tool-chips">
                  {summaryChips(summary).map(([type, n]) => (
                    <span key={type} className="tool-chip" data-testid={`autoFormDetection-chip-${type}`}>
                      {typeLabel(type)}: {n}
                    </span>
                  ))}
                </div>
                {summary.pagesWithFields > 1 && <p>{t('autoFormDetection.results.pages', 'Across {{count}} pages.', { count: summary.pagesWithFields })}</p>}
              </>
            )}
          </div>
        ),
      },
    ],
    executeButton: {
      text: t('autoFormDetection.submit', 'Detect form fields'),
      loadingText: t('autoFormDetection.submitting', 'Detecting form fields...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: 'autoFormDetection-run',
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: t('autoFormDetection.review', 'Review fillable PDF'),
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId: 'autoFormDetection',
    },
  });
}
