// A tool run on the processing server, described once: its configuration for the runner and Automate,
// its parameters hook, its operation hook with the tool's failure text, and the common panel around
// its settings.
import { useEffect, useId, useMemo, useState, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { extractErrorMessage, type ResponseHandler } from '../../services/http';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import {
  multiFile,
  singleFile,
  standardMultiFileForm,
  standardSingleFileForm,
  type EndpointSpec,
  type ToolOperationConfig,
} from '../operation/toolOperationConfig';
import { useToolOperation, type ToolOperationHook } from '../operation/useToolOperation';
import { expandReplyArchive } from '../operation/useToolResources';
import { useToolParameters, type ToolParametersHook } from '../operation/useToolParameters';
import { createToolFlow, type ToolFlowStep } from './createToolFlow';
import { useBaseTool, type BaseTool, type BaseToolOptions } from './useBaseTool';
import './serverTool.css';

export interface ServerToolDefinition<P> {
  /** The tool id: names the run in version history and lineage. */
  id: string;
  endpoint: EndpointSpec<P>;
  /** Every path the tool may post to, when it depends on the parameters. */
  endpoints?: string[];
  /** The availability name of the endpoint, or how the parameters choose it. */
  endpointName: string | ((parameters: P) => string);
  defaultParameters: P;
  toApiParams: (parameters: P) => Record<string, unknown>;
  validate?: (parameters: P) => boolean;
  /** All inputs in one request, under this file field. */
  multiFileField?: string;
  /** A request body built by hand. */
  buildSingle?: (parameters: P, file: File) => FormData;
  buildMulti?: (parameters: P, files: File[]) => FormData;
  filePrefix?: string;
  preserveBackendFilename?: boolean;
  /** The reply is a ZIP, expanded with the user's preferences ("result.zip" when it is not expanded). */
  zipReply?: boolean;
  /** Reads the reply itself (instead of the ZIP expansion or the runner's default). */
  responseHandler?: ResponseHandler;
  /** A reply header whose value the tool shows after a run. */
  reportHeader?: string;
  /** The tool's fallback failure text (a literal translation call). */
  errorText: (t: TFunction) => string;
}

export interface ServerTool<P> {
  definition: ServerToolDefinition<P>;
  config: ToolOperationConfig<P>;
  useParameters: () => ToolParametersHook<P>;
  useOperation: () => ToolOperationHook<P>;
}

export function defineServerTool<P>(definition: ServerToolDefinition<P>): ServerTool<P> {
  const common = {
    operationType: definition.id,
    endpoint: definition.endpoint,
    endpoints: definition.endpoints,
    toApiParams: definition.toApiParams,
    defaultParameters: definition.defaultParameters,
    validateParams: definition.validate,
    filePrefix: definition.filePrefix,
    preserveBackendFilename: definition.preserveBackendFilename,
    reportHeader: definition.reportHeader,
    responseHandler: definition.responseHandler ?? (definition.zipReply ? (blob: Blob) => expandReplyArchive(blob, 'result.zip') : undefined),
  };
  const config: ToolOperationConfig<P> =
    definition.multiFileField !== undefined || definition.buildMulti
      ? multiFile<P>({ ...common, buildFormData: definition.buildMulti ?? standardMultiFileForm(definition.toApiParams, definition.multiFileField) })
      : singleFile<P>({ ...common, buildFormData: definition.buildSingle ?? standardSingleFileForm(definition.toApiParams) });
  const useParameters = () =>
    useToolParameters<P>({ defaultParameters: definition.defaultParameters, endpointName: definition.endpointName, validateFn: definition.validate });
  const useOperation = () => {
    const { t } = useTranslation();
    return useToolOperation<P>({ ...config, getErrorMessage: (error) => extractErrorMessage(error, definition.errorText(t)) });
  };
  return { definition, config, useParameters, useOperation };
}

/** What every settings component takes (the panel and the Automate pane both use it). */
export interface ToolSettingsProps<P> {
  parameters: P;
  onParameterChange: <K extends keyof P>(key: K, value: P[K]) => void;
  disabled?: boolean;
  /** The files the tool will run on, for settings that look at them. */
  selectedFiles?: File[];
}

export interface ServerToolPanelProps<P> {
  tool: ServerTool<P>;
  panelProps: ToolPanelProps;
  Settings: ComponentType<ToolSettingsProps<P>>;
  texts: { submit: string; results: string; settings?: string; settingsTooltip?: ReactNode };
  options?: BaseToolOptions;
  /** Steps shown before the settings step. */
  stepsBefore?: (base: BaseTool<P>) => ToolFlowStep[];
  /** Shown above the run button while the tool has files and no results. */
  preview?: (base: BaseTool<P>) => ReactNode;
  belowSettings?: (base: BaseTool<P>) => ReactNode;
  /** Overrides the run button's reason (e.g. "viewerMode"). */
  disabledReason?: (base: BaseTool<P>) => 'viewerMode' | null;
  hideSettings?: boolean;
}

/** The common panel: files, the settings step, the run button and the review of the results. */
export function ServerToolPanel<P>({ tool, panelProps, Settings, texts, options, stepsBefore, preview, belowSettings, disabledReason, hideSettings }: ServerToolPanelProps<P>) {
  const { t } = useTranslation();
  const base = useBaseTool(tool.definition.id, tool.useParameters, tool.useOperation, panelProps, options);
  const { params, operation } = base;
  const id = tool.definition.id;
  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults, minFiles: base.minFiles },
    steps: [
      ...(stepsBefore?.(base) ?? []),
      {
        title: texts.settings ?? t('pageTools.settings', 'Settings'),
        tooltip: texts.settingsTooltip,
        isVisible: !hideSettings,
        isCollapsed: base.settingsCollapsed,
        onCollapsedClick: base.hasResults ? base.handleSettingsReset : undefined,
        content: (
          <div className="tool-step__content" data-testid={`${id}-settings`}>
            <Settings parameters={params.parameters} onParameterChange={params.updateParameter} disabled={operation.isLoading} selectedFiles={base.selectedFiles} />
            {belowSettings?.(base)}
          </div>
        ),
      },
    ],
    preview: preview?.(base),
    executeButton: {
      text: texts.submit,
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      disabledReason: disabledReason?.(base) ?? null,
      testId: `${id}-run`,
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: texts.results,
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId: id,
    },
  });
}

// ---- small fields the settings are made of

/** A setting with its label above the control the label names. */
function Labelled({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="tool-setting">
      <label className="tool-setting__label" htmlFor={id}>
        {label}
      </label>
      {children(id)}
      {hint && <span className="tool-setting__hint">{hint}</span>}
    </div>
  );
}

/** A labelled text field that reports every change. */
export function TextField({ label, value, onChange, disabled, placeholder, testId, invalid, hint }: {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  placeholder?: string;
  testId?: string;
  invalid?: boolean;
  hint?: ReactNode;
}) {
  return (
    <Labelled label={label} hint={hint}>
      {(id) => (
        <input
          id={id}
          className="tool-text"
          type="text"
          value={value}
          disabled={disabled}
          placeholder={placeholder}
          aria-invalid={invalid || undefined}
          data-testid={testId}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Labelled>
  );
}

/** A labelled number field; text that is not a number is kept in the field and not reported. */
export function NumberField({ label, value, onChange, min, max, step, disabled, testId }: {
  label: ReactNode;
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  testId?: string;
}) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText((current) => (Number(current) === value && current.trim() !== '' ? current : String(value)));
  }, [value]);
  return (
    <Labelled label={label}>
      {(id) => (
        <input
          id={id}
          className="tool-number tool-number--wide"
          type="number"
          value={text}
          min={min}
          max={max}
          step={step}
          disabled={disabled}
          data-testid={testId}
          onChange={(e) => {
            setText(e.target.value);
            const n = Number(e.target.value);
            if (e.target.value.trim() !== '' && Number.isFinite(n)) onChange(n);
          }}
        />
      )}
    </Labelled>
  );
}

/** A labelled drop-down of fixed choices. */
export function ChoiceField<V extends string | number>({ label, value, onChange, options, disabled, testId }: {
  label: ReactNode;
  value: V;
  onChange: (value: V) => void;
  options: readonly { value: V; label: string }[];
  disabled?: boolean;
  testId?: string;
}) {
  const byText = useMemo(() => new Map(options.map((o) => [String(o.value), o.value])), [options]);
  return (
    <Labelled label={label}>
      {(id) => (
        <select id={id} className="tool-choice" value={String(value)} disabled={disabled} data-testid={testId} onChange={(e) => onChange(byText.get(e.target.value) as V)}>
          {options.map((o) => (
            <option key={String(o.value)} value={String(o.value)}>
              {o.label}
            </option>
          ))}
        </select>
      )}
    </Labelled>
  );
}
