// The Automate tool: saved and suggested automations, creating and editing them, importing and exporting
// them, and running one over the files in scope as a single run of the common runner.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dropdown, Icon, ProgressBar, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { useToolRegistryWithRunConfigs } from '../../workbench/toolRegistry/ToolRegistryProvider';
import { isToolAvailable } from '../../workbench/toolRegistry/toolAvailability';
import { useToolAvailability } from '../../workbench/toolRegistry/useToolAvailability';
import { useToolWorkflowActionsOptional } from '../../workbench/workflow/ToolWorkflowContext';
import { custom } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';
import { createToolFlow } from '../shared/createToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { exportAutomation, exportForFolderScanning } from './automationFormats';
import { createAutomateOperationConfig, type AutomateParameters, type RunnableAutomation } from './automationRunner';
import { isSecretFile, secretSlot, secretsToAsk, withSecrets } from './automationSecrets';
import { automationStorage } from './automationStorage';
import { iconForKey, type AutomationConfig, type AutomationOperation, type NewAutomation } from './automationTypes';
import { AutomateHeader, AutomationCreation, type CreationMode } from './AutomationCreation';
import { ImportAutomationDialog } from './ImportAutomationDialog';
import { suggestedAutomations, type SuggestedAutomation } from './suggestedAutomations';
import { useSavedAutomations } from './useSavedAutomations';
import './automate.css';

type View = 'selection' | 'creation' | 'run';
type StepStatus = { status: 'pending' | 'running' | 'completed' | 'error'; error?: string };

interface Runnable extends RunnableAutomation {
  name: string;
  operations: AutomationOperation[];
}

const AUTOMATE_DEFAULTS: AutomateParameters = { automationConfig: null };

function StepNames({ operations, toolName }: { operations: AutomationOperation[]; toolName: (id: string) => string }) {
  return <span className="automate-card__steps">{operations.map((op) => toolName(op.operation)).join(' → ')}</span>;
}

type MenuItem = { label: string; onSelect: () => void; testId?: string };

/** The "more actions" menu of an entry in the lists. */
function CardMenu({ items, testId = 'automate-card-menu' }: { items: MenuItem[]; testId?: string }) {
  const { t } = useTranslation();
  return (
    <Dropdown.Root>
      <Dropdown.Trigger>
        <button type="button" className="automate-card__menu" aria-label={t('automate.menu', 'More actions')} data-testid={testId}>
          <Icon name="dots-vertical" size={16} />
        </button>
      </Dropdown.Trigger>
      <Dropdown.Menu label={t('automate.menu', 'More actions')}>
        {items.map((item) => (
          <Dropdown.Item key={item.label} onSelect={item.onSelect}>
            <span data-testid={item.testId}>{item.label}</span>
          </Dropdown.Item>
        ))}
      </Dropdown.Menu>
    </Dropdown.Root>
  );
}

function AutomationCard({ name, description, icon, operations, toolName, onRun, menu, testId, id }: {
  name: string;
  description?: string;
  icon: string;
  operations: AutomationOperation[];
  toolName: (id: string) => string;
  onRun: () => void;
  menu: MenuItem[];
  testId: string;
  id: string;
}) {
  const { t } = useTranslation();
  return (
    <li className="automate-card" data-testid={testId} data-automation-id={id}>
      <button type="button" className="automate-card__main" onClick={onRun} data-testid="automate-card-run">
        <Icon name={icon} size={18} />
        <span className="automate-card__text">
          <span className="automate-card__name ph-no-capture">{name}</span>
          {description && <span className="automate-card__desc">{description}</span>}
          <StepNames operations={operations} toolName={toolName} />
        </span>
      </button>
      <CardMenu items={menu} />
    </li>
  );
}

export default function AutomatePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const { allTools, regularTools } = useToolRegistryWithRunConfigs();
  const { toolAvailability } = useToolAvailability();
  const available = useCallback((id: string) => isToolAvailable(toolAvailability, id), [toolAvailability]);
  const toolsRef = useRef(allTools);
  toolsRef.current = allTools;
  const toolName = useCallback((id: string) => allTools[id]?.name ?? id, [allTools]);
  const saved = useSavedAutomations();
  const suggestions = useMemo(() => suggestedAutomations(t), [t]);

  const [view, setView] = useState<View>('selection');
  const [creation, setCreation] = useState<{ mode: CreationMode; initial: Parameters<typeof AutomationCreation>[0]['initial'] } | null>(null);
  const [importOpen, setImportOpen] = useState(false);
  const [statuses, setStatuses] = useState<StepStatus[]>([]);
  const [secrets, setSecrets] = useState<Record<string, string | File>>({});
  const secretsRef = useRef(secrets);
  secretsRef.current = secrets;

  // The chain runs as one custom run; the secrets typed for this run and the step callbacks are added here
  // and never enter the panel's parameters.
  const config = useMemo(() => {
    const automate = createAutomateOperationConfig(() => toolsRef.current);
    return custom<AutomateParameters>({
      ...automate,
      customProcessor: (parameters, files) => {
        const chain = parameters.automationConfig;
        return automate.customProcessor(
          {
            automationConfig: chain && { ...chain, operations: withSecrets(chain.operations, secretsRef.current) },
            onStepStart: (index) => setStatuses((s) => s.map((x, i) => (i === index ? { status: 'running' } : x))),
            onStepComplete: (index) => setStatuses((s) => s.map((x, i) => (i === index ? { status: 'completed' } : x))),
            onStepError: (index, error) => setStatuses((s) => s.map((x, i) => (i === index ? { status: 'error', error } : x))),
          },
          files,
        );
      },
    });
  }, []);
  const useParameters = () => useToolParameters<AutomateParameters>({ defaultParameters: AUTOMATE_DEFAULTS, endpointName: '' });
  const useOperation = () => useToolOperation<AutomateParameters>(config);
  const base = useBaseTool('automate', useParameters, useOperation, props, { skipResetParamsOnFirstFiles: true, ignoreViewerScope: false });
  const { params, operation } = base;
  const running = params.parameters.automationConfig as Runnable | null;

  const toSelection = useCallback(() => {
    base.operation.resetResults();
    base.operation.clearError();
    params.setParameters(AUTOMATE_DEFAULTS);
    setSecrets({});
    setStatuses([]);
    setView('selection');
    props.onPreviewFile?.(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [base.operation.resetResults, base.operation.clearError, params.setParameters, props.onPreviewFile]);

  const workflow = useToolWorkflowActionsOptional();
  useEffect(() => {
    workflow?.registerToolReset('automate', toSelection);
  }, [workflow, toSelection]);

  const runAutomation = (automation: Runnable) => {
    operation.resetResults();
    operation.clearError();
    setSecrets({});
    setStatuses(automation.operations.map(() => ({ status: 'pending' })));
    params.setParameters({ automationConfig: { name: automation.name, operations: automation.operations } });
    setView('run');
  };

  const suggestionAsRunnable = (s: SuggestedAutomation): Runnable => ({ name: s.name, operations: s.operations });

  const openCreation = (mode: CreationMode, initial: Parameters<typeof AutomationCreation>[0]['initial']) => {
    setCreation({ mode, initial });
    setView('creation');
  };

  const save = async (automation: NewAutomation, existing: AutomationConfig | undefined) => {
    if (existing) await automationStorage.updateAutomation({ ...existing, ...automation });
    else await automationStorage.saveAutomation(automation);
    await saved.refreshAutomations();
    setView('selection');
  };

  if (view === 'creation' && creation) {
    return (
      <div className="automate-panel">
        <AutomationCreation mode={creation.mode} initial={creation.initial} tools={allTools} available={available} onSave={save} onBack={() => setView('selection')} />
      </div>
    );
  }

  if (view === 'run' && running) {
    const asks = secretsToAsk(running.operations);
    const secretsReady = asks.every((ask) => (secrets[secretSlot(ask.step, ask.key)] ?? '') !== '');
    const done = statuses.filter((s) => s.status === 'completed').length;
    const current = statuses.findIndex((s) => s.status === 'running');
    return (
      <div className="automate-panel" data-testid="automate-run-view">
        <AutomateHeader title={t('automate.run.title', 'Run Automation')} onBack={toSelection} />
        <p className="automate-run__name ph-no-capture">{running.name || t('automate.run.unnamed', 'Unnamed Automation')}</p>
        <p>{t('automate.run.stepCount', '{{count}} steps', { count: running.operations.length })}</p>
        <ol className="automate-steps">
          {running.operations.map((op, index) => {
            const status = statuses[index]?.status ?? 'pending';
            return (
              <li key={index} className={`automate-run-step is-${status}`} data-testid="automate-run-step" data-status={status}>
                <span className="tool-step__number">{index + 1}</span>
                <span>{toolName(op.operation)}</span>
                <span className="automate-run-step__mark" aria-hidden="true">
                  {status === 'completed' ? '✓' : status === 'error' ? '✗' : status === 'running' ? '…' : ''}
                </span>
                {statuses[index]?.error && <span className="automate-error">{statuses[index].error}</span>}
              </li>
            );
          })}
        </ol>
        {asks.length > 0 && !base.hasResults && (
          <div className="automate-secrets" data-testid="automate-secrets">
            <p>{t('automate.run.secretsIntro', 'Secret settings are never saved. Enter them for this run:')}</p>
            {asks.map((ask) => (
              <label key={secretSlot(ask.step, ask.key)} className="tool-setting">
                <span className="tool-setting__label">
                  {t('automate.run.secretLabel', 'Step {{step}} ({{tool}}): {{field}}', { step: ask.step + 1, tool: toolName(ask.operation), field: ask.key })}
                </span>
                {isSecretFile(ask.key) ? (
                  <input
                    type="file"
                    onChange={(e) => {
                      const file = e.target.files?.[0];
                      setSecrets((s) => ({ ...s, [secretSlot(ask.step, ask.key)]: file ?? '' }));
                    }}
                    data-testid="automate-secret-file"
                  />
                ) : (
                  <TextInput
                    type="password"
                    autoComplete="new-password"
                    value={(secrets[secretSlot(ask.step, ask.key)] as string | undefined) ?? ''}
                    onChange={(e) => setSecrets((s) => ({ ...s, [secretSlot(ask.step, ask.key)]: e.target.value }))}
                    data-testid="automate-secret"
                  />
                )}
              </label>
            ))}
          </div>
        )}
        {operation.isLoading && (
          <div className="automate-progress" data-testid="automate-progress">
            <span>{t('automate.run.progress', 'Progress: {{current}}/{{total}}', { current: Math.max(current + 1, done), total: running.operations.length })}</span>
            <ProgressBar value={done / running.operations.length} />
          </div>
        )}
        {createToolFlow({
          files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults },
          steps: [],
          executeButton: {
            text: t('automate.run.title', 'Run Automation'),
            loadingText: t('automate.run.running', 'Running Automation...'),
            onClick: () => void base.handleExecute(),
            isVisible: !base.hasResults,
            disabled: !secretsReady,
            endpointEnabled: base.endpointEnabled,
            paramsValid: running.operations.length > 0,
            disableScopeHints: true,
            testId: 'automate-run',
          },
          review: {
            isVisible: base.hasResults,
            operation,
            title: t('automate.results', 'Automation Results'),
            onFileClick: base.handleThumbnailClick,
            onUndo: base.handleUndo,
            toolId: 'automate',
          },
        })}
        {base.hasResults && (
          <Button variant="secondary" onClick={toSelection} data-testid="automate-finish">
            {t('automate.finish', 'Finish')}
          </Button>
        )}
      </div>
    );
  }

  return (
    <div className="automate-panel" data-testid="automate-selection">
      <h3>{t('automate.selection.title', 'Automation Selection')}</h3>
      <section>
        <h4>{t('automate.selection.saved', 'Saved')}</h4>
        {saved.error && <p className="automate-error">{saved.error}</p>}
        <ul className="automate-cards">
          <li className="automate-card">
            <button type="button" className="automate-card__main" onClick={() => openCreation('create', null)} data-testid="automate-create">
              <Icon name="plus" size={18} />
              <span className="automate-card__name">{t('automate.selection.createNew', 'Create New Automation')}</span>
            </button>
            <CardMenu testId="automate-create-menu" items={[{ label: t('automate.import.submit', 'Import'), onSelect: () => setImportOpen(true), testId: 'automate-import' }]} />
          </li>
          {saved.savedAutomations.map((automation) => (
            <AutomationCard
              key={automation.id}
              id={automation.id}
              testId="automate-saved"
              name={automation.name}
              description={automation.description}
              icon={iconForKey(automation.icon)}
              operations={automation.operations}
              toolName={toolName}
              onRun={() => runAutomation(automation)}
              menu={[
                { label: t('automate.edit', 'Edit'), onSelect: () => openCreation('edit', { ...automation, existing: automation }), testId: 'automate-edit' },
                { label: t('automate.export', 'Export'), onSelect: () => exportAutomation(automation), testId: 'automate-export' },
                { label: t('automate.exportFolderScan', 'Export for Folder Scanning'), onSelect: () => exportForFolderScanning(automation, regularTools) },
                {
                  label: t('automate.delete', 'Delete'),
                  testId: 'automate-delete',
                  onSelect: () =>
                    void saved.deleteAutomation(automation.id).catch(() =>
                      showToast({ alertType: 'error', title: t('automate.deleteFailed', 'Failed to delete automation: {{name}}', { name: automation.name }) }),
                    ),
                },
              ]}
            />
          ))}
        </ul>
      </section>
      <section>
        <h4>{t('automate.selection.suggested', 'Suggested')}</h4>
        <ul className="automate-cards">
          {suggestions.map((s) => (
            <AutomationCard
              key={s.id}
              id={s.id}
              testId="automate-suggested"
              name={s.name}
              description={s.description}
              icon={s.icon}
              operations={s.operations}
              toolName={toolName}
              onRun={() => runAutomation(suggestionAsRunnable(s))}
              menu={[
                {
                  label: t('automate.copyToSaved', 'Copy to Saved'),
                  onSelect: () =>
                    void saved
                      .copyFromSuggested(s)
                      .catch(() => showToast({ alertType: 'error', title: t('automate.copyFailed', 'Failed to copy automation: {{name}}', { name: s.name }) })),
                },
              ]}
            />
          ))}
        </ul>
      </section>
      <ImportAutomationDialog open={importOpen} tools={regularTools} onClose={() => setImportOpen(false)} onImport={saved.importAutomation} />
    </div>
  );
}
