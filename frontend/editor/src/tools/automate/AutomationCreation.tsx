// Creating and editing an automation: its name, icon, description and the chain of configured tool steps.
import { Suspense, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Icon, Modal, TextInput } from '../../app/kit';
import type { ToolRegistry, ToolRegistryEntry } from '../../workbench/toolRegistry/buildToolRegistry';
import { exportAutomation, exportForFolderScanning } from './automationFormats';
import { AUTOMATION_ICONS, DEFAULT_ICON_KEY, DEFAULT_TOOL_COUNT, MIN_TOOL_COUNT, type AutomationConfig, type AutomationOperation, type NewAutomation } from './automationTypes';

export type CreationMode = 'create' | 'edit' | 'suggested';

export interface EditableStep {
  id: string;
  operation: string;
  name: string;
  configured: boolean;
  parameters: Record<string, unknown>;
  secretParameters?: string[];
}

let stepCounter = 0;
const emptyStep = (): EditableStep => ({ id: `step-${++stepCounter}`, operation: '', name: '', configured: false, parameters: {} });

/** The tools a step may use: those with a run configuration that Automate may chain. */
export function automatableTools(tools: ToolRegistry, available: (id: string) => boolean = () => true): ToolRegistryEntry[] {
  return Object.values(tools).filter((entry) => entry.id !== 'automate' && !!entry.operationConfig && entry.supportsAutomate && available(entry.id));
}

const defaultsOf = (entry: ToolRegistryEntry | undefined): Record<string, unknown> => ({ ...((entry?.operationConfig?.defaultParameters as Record<string, unknown>) ?? {}) });

export function stepsFrom(operations: AutomationOperation[], tools: ToolRegistry, mode: CreationMode): EditableStep[] {
  return operations.map((op) => {
    const entry = tools[op.operation];
    return {
      ...emptyStep(),
      operation: op.operation,
      name: entry?.name ?? op.operation,
      configured: mode === 'edit' || !entry?.automationSettings,
      parameters: { ...defaultsOf(entry), ...op.parameters },
      secretParameters: op.secretParameters,
    };
  });
}

export interface AutomationDraft {
  name: string;
  description: string;
  icon: string;
  steps: EditableStep[];
}

export const draftIsComplete = (draft: AutomationDraft): boolean =>
  draft.name.trim() !== '' && draft.steps.length > 0 && draft.steps.every((step) => step.operation !== '' && step.configured);

/** Editing keeps the record only while the name stays; a new name (or a new automation) saves a new record. */
export function recordToUpdate(mode: CreationMode, existing: AutomationConfig | undefined, name: string): AutomationConfig | undefined {
  return mode === 'edit' && existing && existing.name === name.trim() ? existing : undefined;
}

export const draftToAutomation = (draft: AutomationDraft): NewAutomation => ({
  name: draft.name.trim(),
  description: draft.description,
  icon: draft.icon,
  operations: draft.steps.map((step) => {
    const op: AutomationOperation = { operation: step.operation, parameters: step.parameters };
    if (step.secretParameters?.length) op.secretParameters = step.secretParameters;
    return op;
  }),
});

function ToolPicker({ index, step, tools, onChoose }: { index: number; step: EditableStep; tools: ToolRegistryEntry[]; onChoose: (entry: ToolRegistryEntry) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const needle = query.trim().toLowerCase();
  const matches = needle
    ? tools.filter((entry) => [entry.name, entry.description, entry.id].some((text) => text.toLowerCase().includes(needle)))
    : tools;
  return (
    <div className="automate-picker" data-testid={`automate-step-picker-${index}`}>
      {open ? (
        <>
          <TextInput
            autoFocus
            inputSize="sm"
            value={query}
            placeholder={t('automate.creation.tools.add', 'Add a tool...')}
            aria-label={t('automate.creation.tools.add', 'Add a tool...')}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape') setOpen(false);
            }}
            data-testid="automate-tool-search"
          />
          <ul className="automate-picker__list" role="listbox">
            {matches.map((entry) => (
              <li key={entry.id}>
                <button
                  type="button"
                  role="option"
                  aria-selected={entry.id === step.operation}
                  className="automate-picker__option"
                  data-testid="automate-tool-option"
                  data-tool-id={entry.id}
                  onClick={() => {
                    onChoose(entry);
                    setOpen(false);
                    setQuery('');
                  }}
                >
                  <Icon name={entry.icon} size={16} />
                  <span>{entry.name}</span>
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : (
        <button type="button" className="automate-picker__current" onClick={() => setOpen(true)} data-testid="automate-step-choose">
          {step.operation ? step.name : t('automate.creation.tools.add', 'Add a tool...')}
        </button>
      )}
    </div>
  );
}

function ConfigureStep({ step, entry, onSave, onClose }: { step: EditableStep; entry: ToolRegistryEntry; onSave: (parameters: Record<string, unknown>) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [parameters, setParameters] = useState<Record<string, unknown>>(() => ({ ...defaultsOf(entry), ...step.parameters }));
  const Settings = entry.automationSettings;
  return (
    <Modal
      open
      onClose={onClose}
      title={t('automate.config.title', 'Configure {{toolName}}', { toolName: entry.name })}
      footer={
        <Button variant="primary" onClick={() => onSave(parameters)} data-testid="automate-configure-save">
          {t('automate.config.save', 'Save Configuration')}
        </Button>
      }
    >
      <div className="automate-configure" data-testid="automate-configure">
        {Settings ? (
          <Suspense fallback={null}>
            <Settings parameters={parameters} onParameterChange={(key: string, value: unknown) => setParameters((p) => ({ ...p, [key]: value }))} />
          </Suspense>
        ) : (
          <p>{t('automate.config.noSettings', 'This tool does not have configurable settings.')}</p>
        )}
      </div>
    </Modal>
  );
}

/** A view's title with the way back to the list. */
export function AutomateHeader({ title, onBack }: { title: string; onBack: () => void }) {
  const { t } = useTranslation();
  return (
    <header className="automate-header">
      <Button variant="quiet" size="sm" onClick={onBack} data-testid="automate-back">
        {t('automate.back', 'Back')}
      </Button>
      <h3>{title}</h3>
    </header>
  );
}

export interface AutomationCreationProps {
  mode: CreationMode;
  initial: { name: string; description: string; icon?: string; operations: AutomationOperation[]; existing?: AutomationConfig } | null;
  tools: ToolRegistry;
  /** Whether this server can run a tool; steps offer only those it can. */
  available?: (id: string) => boolean;
  onSave: (automation: NewAutomation, existing: AutomationConfig | undefined) => Promise<void>;
  onBack: () => void;
}

export function AutomationCreation({ mode, initial, tools, available, onSave, onBack }: AutomationCreationProps) {
  const { t } = useTranslation();
  const offered = useMemo(() => automatableTools(tools, available), [tools, available]);
  const [draft, setDraft] = useState<AutomationDraft>(() => ({
    name: initial?.name ?? '',
    description: initial?.description ?? '',
    icon: initial?.icon ?? DEFAULT_ICON_KEY,
    steps: initial ? stepsFrom(initial.operations, tools, mode) : Array.from({ length: DEFAULT_TOOL_COUNT }, emptyStep),
  }));
  const start = useRef(JSON.stringify(draft));
  const [configuring, setConfiguring] = useState<number | null>(null);
  const [confirmBack, setConfirmBack] = useState(false);
  const [saving, setSaving] = useState(false);
  const complete = draftIsComplete(draft);
  const changed = JSON.stringify(draft) !== start.current;

  const setStep = (index: number, next: Partial<EditableStep>) =>
    setDraft((d) => ({ ...d, steps: d.steps.map((s, i) => (i === index ? { ...s, ...next } : s)) }));

  const choose = (index: number, entry: ToolRegistryEntry) =>
    setStep(index, { operation: entry.id, name: entry.name, parameters: defaultsOf(entry), configured: !entry.automationSettings, secretParameters: undefined });

  const back = () => (changed ? setConfirmBack(true) : onBack());
  const configuringEntry = configuring !== null ? tools[draft.steps[configuring]?.operation] : undefined;

  return (
    <div className="automate-creation" data-testid="automate-creation">
      <AutomateHeader title={mode === 'edit' ? t('automate.creation.editTitle', 'Edit Automation') : t('automate.creation.createTitle', 'Create Automation')} onBack={back} />
      <p className="automate-intro">
        {t('automate.creation.intro', 'Automations run tools sequentially. To get started, add tools in the order you want them to run.')}
      </p>
      <label className="tool-setting">
        <span className="tool-setting__label">{t('automate.creation.name.label', 'Automation Name')} *</span>
        <TextInput
          value={draft.name}
          required
          placeholder={t('automate.creation.name.placeholder', 'My Automation')}
          onChange={(e) => setDraft((d) => ({ ...d, name: e.target.value }))}
          data-testid="automate-name"
        />
      </label>
      <div className="tool-setting">
        <span className="tool-setting__label">{t('automate.creation.icon.label', 'Icon')}</span>
        <div className="automate-icons" role="radiogroup" aria-label={t('automate.creation.icon.label', 'Icon')}>
          {AUTOMATION_ICONS.map((entry, index) => (
            <button
              key={entry.key}
              type="button"
              role="radio"
              aria-checked={draft.icon === entry.key}
              aria-label={t('automate.creation.icon.option', 'Icon {{number}}', { number: index + 1 })}
              className={`automate-icons__option${draft.icon === entry.key ? ' is-selected' : ''}`}
              onClick={() => setDraft((d) => ({ ...d, icon: entry.key }))}
            >
              <Icon name={entry.icon} size={16} />
            </button>
          ))}
        </div>
      </div>
      <label className="tool-setting">
        <span className="tool-setting__label">{t('automate.creation.description.label', 'Description')}</span>
        <textarea
          className="automate-textarea"
          value={draft.description}
          placeholder={t('automate.creation.description.placeholder', 'Describe what this automation does...')}
          onChange={(e) => setDraft((d) => ({ ...d, description: e.target.value }))}
        />
      </label>
      <div className="tool-setting">
        <span className="tool-setting__label">
          {t('automate.creation.tools.selected', 'Selected Tools')} ({draft.steps.length})
        </span>
        <ol className="automate-steps">
          {draft.steps.map((step, index) => (
            <li key={step.id} className="automate-step" data-testid="automate-step" data-tool-id={step.operation}>
              <span className="tool-step__number">{index + 1}</span>
              <ToolPicker index={index} step={step} tools={offered} onChoose={(entry) => choose(index, entry)} />
              {step.operation && (
                <Button variant="quiet" size="sm" onClick={() => setConfiguring(index)} data-testid="automate-step-configure">
                  {t('automate.creation.configure', 'Configure')}
                </Button>
              )}
              {step.operation && !step.configured && (
                <span className="automate-step__warning" data-testid="automate-step-unconfigured">
                  {t('automate.creation.notConfigured', '! Not Configured')}
                </span>
              )}
              {draft.steps.length > MIN_TOOL_COUNT && index >= MIN_TOOL_COUNT && (
                <Button
                  variant="quiet"
                  size="sm"
                  aria-label={t('automate.creation.removeTool', 'Remove tool')}
                  onClick={() => setDraft((d) => ({ ...d, steps: d.steps.filter((_, i) => i !== index) }))}
                  data-testid="automate-step-remove"
                >
                  <Icon name="x" size={14} />
                </Button>
              )}
            </li>
          ))}
        </ol>
        <Button variant="secondary" size="sm" onClick={() => setDraft((d) => ({ ...d, steps: [...d.steps, emptyStep()] }))} data-testid="automate-add-tool">
          {t('automate.creation.tools.addTool', 'Add Tool')}
        </Button>
      </div>
      <div className="automate-actions">
        <Button
          variant="primary"
          disabled={!complete || saving}
          onClick={async () => {
            setSaving(true);
            try {
              await onSave(draftToAutomation(draft), recordToUpdate(mode, initial?.existing, draft.name));
            } catch (error) {
              console.error('Error saving automation:', error);
            } finally {
              setSaving(false);
            }
          }}
          data-testid="automate-save"
        >
          {t('automate.creation.save', 'Save Automation')}
        </Button>
        <Button variant="secondary" disabled={!complete} onClick={() => exportAutomation(draftToAutomation(draft))} data-testid="automate-draft-export">
          {t('automate.export', 'Export')}
        </Button>
        <Button variant="secondary" disabled={!complete} onClick={() => exportForFolderScanning(draftToAutomation(draft), tools)}>
          {t('automate.exportFolderScan', 'Export for Folder Scanning')}
        </Button>
      </div>
      {configuring !== null && configuringEntry && (
        <ConfigureStep
          step={draft.steps[configuring]}
          entry={configuringEntry}
          onClose={() => setConfiguring(null)}
          onSave={(parameters) => {
            setStep(configuring, { parameters, configured: true });
            setConfiguring(null);
          }}
        />
      )}
      <Modal
        open={confirmBack}
        onClose={() => setConfirmBack(false)}
        title={t('unsavedChangesTitle', 'Unsaved changes')}
        footer={
          <>
            <Button variant="secondary" onClick={() => setConfirmBack(false)}>
              {t('cancel', 'Cancel')}
            </Button>
            <Button variant="primary" onClick={onBack} data-testid="automate-confirm-back">
              {t('automate.creation.goBack', 'Go Back')}
            </Button>
          </>
        }
      >
        <p>{t('automate.creation.unsavedChanges', 'You have unsaved changes. Are you sure you want to go back? All changes will be lost.')}</p>
      </Modal>
    </div>
  );
}


