// The common layout of every tool panel: files step, numbered settings steps, run button, review step.
import { useContext, useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { FileViewScopeContext, useFileManagement, useFileState } from '../../documents';
import { ensureBackend } from '../../desktop/backendBootstrap';
import { useBackendStatus } from '../../desktop/useBackendStatus';
import { backendHint, runButtonLabel, runButtonReason, runButtonReasonText, scopeHint, stepNumbers, type RunButtonReason } from './runButtonRules';
import { ReviewStep, type ReviewStepProps } from './ReviewStep';
import './toolPanel.css';

export interface ToolFlowStep {
  title: ReactNode;
  isVisible?: boolean;
  isCollapsed?: boolean;
  onCollapsedClick?: () => void;
  tooltip?: ReactNode;
  content: ReactNode;
}

export interface ToolFlowConfig {
  title?: { title: ReactNode; tooltip?: ReactNode; description?: ReactNode };
  files: { selectedFiles: File[]; isCollapsed?: boolean; minFiles?: number; onCollapsedClick?: () => void; isVisible?: boolean };
  steps: ToolFlowStep[];
  preview?: ReactNode;
  executeButton: {
    text?: string;
    loadingText?: string;
    onClick: () => void;
    isVisible?: boolean;
    disabled?: boolean;
    disabledReason?: RunButtonReason | null;
    endpointEnabled?: boolean | null;
    paramsValid?: boolean;
    disableScopeHints?: boolean;
    testId?: string;
    /** The tool works in the page: the processing server's state does not hold it back. */
    runsInBrowser?: boolean;
  };
  belowExecuteButton?: ReactNode;
  review: ReviewStepProps;
  forceStepNumbers?: boolean;
}

function Step({ number, title, isCollapsed, onCollapsedClick, tooltip, children, testId }: {
  number: number | null;
  title: ReactNode;
  isCollapsed?: boolean;
  onCollapsedClick?: () => void;
  tooltip?: ReactNode;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <section className={`tool-step${isCollapsed ? ' is-collapsed' : ''}`} data-testid={testId}>
      <button type="button" className="tool-step__header" title={typeof tooltip === 'string' ? tooltip : undefined} onClick={isCollapsed ? onCollapsedClick : undefined} aria-expanded={!isCollapsed}>
        {number !== null && <span className="tool-step__number">{number}</span>}
        <span className="tool-step__title">{title}</span>
        {isCollapsed && <span aria-hidden="true">›</span>}
      </button>
      {!isCollapsed && <div className="tool-step__content">{children}</div>}
    </section>
  );
}

/** Opens the system file chooser for PDFs and adds the chosen files to the workbench. */
function UploadLink() {
  const { t } = useTranslation();
  const { addFiles } = useFileManagement();
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className="tool-link" data-testid="tool-upload" onClick={() => input.current?.click()}>
        {t('files.upload', 'Upload')}
      </button>
      <input
        ref={input}
        type="file"
        accept=".pdf,application/pdf"
        multiple
        hidden
        data-testid="tool-upload-input"
        onChange={(event) => {
          const chosen = [...(event.target.files ?? [])];
          event.target.value = '';
          if (chosen.length > 0) void addFiles(chosen);
        }}
      />
    </>
  );
}

function FilesSummary({ selectedFiles, minFiles }: { selectedFiles: File[]; minFiles: number }) {
  const { t } = useTranslation();
  if (selectedFiles.length === 0 || selectedFiles.length < minFiles) {
    const lead =
      minFiles > 1
        ? t('files.addAtLeast', 'Add at least {{count}} files to the workbench or ', { count: minFiles })
        : t('files.addFiles', 'Add files to the workbench or ');
    return (
      <div>
        {lead}
        <UploadLink />
      </div>
    );
  }
  return (
    <div data-testid="tool-files-summary">
      {'✓ '}
      {selectedFiles.length === 1 ? (
        <span className="ph-no-capture">{selectedFiles[0].name}</span>
      ) : (
        t('files.count', '{{count}} files', { count: selectedFiles.length })
      )}
    </div>
  );
}

function RunButton({ config, minFiles, selectedFiles, loading }: { config: ToolFlowConfig['executeButton']; minFiles: number; selectedFiles: File[]; loading: boolean }) {
  const { t } = useTranslation();
  const backend = useBackendStatus();
  const scope = useContext(FileViewScopeContext);
  const { state, selectors } = useFileState();
  const total = state.files.ids.length;
  const loaded = selectors.getFiles().length;
  useEffect(() => {
    if (backend.status === 'starting') void ensureBackend().catch(() => undefined);
  }, [backend.status]);

  if (total > loaded) {
    const missing = total - loaded;
    return (
      <div className="tool-run" data-testid="tool-files-loading" aria-busy="true">
        <progress max={total} value={missing === 1 ? undefined : loaded} />
        <span className="tool-run__hint">{t('tool.filesLoadingCount', '{{loaded}} / {{total}} files loading...', { loaded, total })}</span>
      </div>
    );
  }
  const reason = runButtonReason({
    disabledReason: config.disabledReason,
    endpointEnabled: config.endpointEnabled,
    selectedCount: selectedFiles.length,
    minFiles,
    paramsValid: config.paramsValid,
  });
  const serverHint = config.runsInBrowser ? null : backendHint(backend.status, t);
  const hint = serverHint ?? (reason ? runButtonReasonText(reason, t) : null);
  const scopeInput = { inViewer: scope.inViewer, openCount: total, selectedCount: selectedFiles.length };
  const text = config.text ?? t('submit', 'Submit');
  const label = loading ? (config.loadingText ?? text) : config.disableScopeHints ? text : runButtonLabel(text, scopeInput, t);
  const below = config.disableScopeHints ? null : scopeHint(scopeInput, selectedFiles[0]?.name, t);
  const disabled = !!config.disabled || reason !== null || serverHint !== null || loading;
  return (
    <div className="tool-run">
      <Button variant="primary" fullWidth disabled={disabled} loading={loading} onClick={config.onClick} data-testid={config.testId ?? 'tool-run'} title={hint ?? undefined}>
        {label}
      </Button>
      {hint && disabled && (
        <span className="tool-run__hint" data-testid="tool-run-hint">
          {hint}
        </span>
      )}
      {below && <span className="tool-run__hint ph-no-capture">{below}</span>}
    </div>
  );
}


/** Lays out a tool panel from its configuration. */
export function createToolFlow(config: ToolFlowConfig) {
  return <ToolFlow config={config} />;
}

function ToolFlow({ config }: { config: ToolFlowConfig }) {
  const { t } = useTranslation();
  const files = config.files;
  const minFiles = files.minFiles ?? 1;
  const filesVisible = files.isVisible !== false;
  const visibleSteps = config.steps.filter((step) => step.isVisible !== false);
  const numbers = stepNumbers([filesVisible, ...visibleSteps.map(() => true)], config.forceStepNumbers);
  const review = config.review;
  const showRun = config.executeButton.isVisible !== false && !review.isVisible;
  return (
    <div className="tool-flow" data-testid="tool-flow">
      {config.title && (
        <header className="tool-flow__title">
          <h2 title={typeof config.title.tooltip === 'string' ? config.title.tooltip : undefined}>{config.title.title}</h2>
          {config.title.description && <p>{config.title.description}</p>}
        </header>
      )}
      {filesVisible && (
        <Step number={numbers[0]} title={t('files.title', 'Files')} isCollapsed={files.isCollapsed} onCollapsedClick={files.onCollapsedClick} testId="tool-step-files">
          <FilesSummary selectedFiles={files.selectedFiles} minFiles={minFiles} />
        </Step>
      )}
      {visibleSteps.map((step, index) => (
        <Step
          key={index}
          number={numbers[index + 1]}
          title={step.title}
          isCollapsed={step.isCollapsed}
          onCollapsedClick={step.onCollapsedClick}
          tooltip={step.tooltip}
          testId={`tool-step-${index + 1}`}
        >
          {step.content}
        </Step>
      ))}
      {!review.isVisible && files.selectedFiles.length > 0 && config.preview}
      {showRun && <RunButton config={config.executeButton} minFiles={minFiles} selectedFiles={files.selectedFiles} loading={review.operation.isLoading} />}
      {showRun && config.belowExecuteButton}
      <ReviewStep {...review} />
    </div>
  );
}
