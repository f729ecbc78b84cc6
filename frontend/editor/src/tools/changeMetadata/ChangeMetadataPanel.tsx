// The metadata tool's panel and its automation settings: the fields are filled from the selected PDF first.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import type { ToolParametersHook } from '../operation/useToolParameters';
import { createToolFlow } from '../shared/createToolFlow';
import { ChoiceField, TextField, type ToolSettingsProps } from '../shared/serverTool';
import { useBaseTool } from '../shared/useBaseTool';
import { ToggleSwitch } from '../shared/widgets/settingWidgets';
import { extractPdfMetadata } from './extractPdfMetadata';
import { changeMetadataTool, newCustomEntry, TEXT_FIELDS, type ChangeMetadataParameters, type Trapped } from './metadataTool';

/** Fills the parameters from the first selected file once per non-empty selection. */
export function useMetadataExtraction(params: Pick<ToolParametersHook<ChangeMetadataParameters>, 'setParameters'>, selectedFiles: File[]) {
  const [isExtractingMetadata, setExtracting] = useState(false);
  const [hasExtractedMetadata, setExtracted] = useState(false);
  const started = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const first = selectedFiles[0];
  // The same file may come back as a new object: a started reading is not given up for that.
  useEffect(() => {
    if (!first) {
      started.current = false;
      setExtracted(false);
      return;
    }
    if (started.current) return;
    started.current = true;
    setExtracting(true);
    void extractPdfMetadata(first).then((result) => {
      if (!mounted.current) return;
      setExtracting(false);
      if (!result.success) {
        console.warn('Failed to extract metadata:', result.error);
        return;
      }
      const m = result.metadata;
      params.setParameters({
        ...m,
        creationDate: m.creationDate || null,
        modificationDate: m.modificationDate || null,
        deleteAll: false,
      });
      setExtracted(true);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [first]);
  return { isExtractingMetadata, hasExtractedMetadata };
}

/** "yyyy/MM/dd HH:mm:ss" to the date-time field's "yyyy-MM-ddTHH:mm:ss" and back. */
export const toPickerValue = (v: string | null) => (v ? v.replace(/\//g, '-').replace(' ', 'T') : '');
export const fromPickerValue = (v: string): string | null => {
  if (!v) return null;
  const [date, time = '00:00:00'] = v.split('T');
  const full = time.length === 5 ? `${time}:00` : time;
  return `${date.replace(/-/g, '/')} ${full}`;
};

function DateField({ label, value, onChange, disabled, testId }: { label: string; value: string | null; onChange: (v: string | null) => void; disabled?: boolean; testId: string }) {
  const { t } = useTranslation();
  return (
    <label className="tool-setting">
      <span className="tool-setting__label">{label}</span>
      <span className="metadata-date">
        <input className="tool-text" type="datetime-local" step={1} value={toPickerValue(value)} disabled={disabled} data-testid={testId} onChange={(e) => onChange(fromPickerValue(e.target.value))} />
        {value && (
          <button type="button" className="metadata-clear" disabled={disabled} aria-label={t('changeMetadata.dates.clear', 'Clear')} onClick={() => onChange(null)}>
            ×
          </button>
        )}
      </span>
    </label>
  );
}

export function StandardFields({ parameters, onParameterChange, disabled }: ToolSettingsProps<ChangeMetadataParameters>) {
  const { t } = useTranslation();
  const labels: Record<(typeof TEXT_FIELDS)[number], [string, string]> = {
    title: [t('changeMetadata.title.label', 'Title'), t('changeMetadata.title.placeholder', 'Document title')],
    author: [t('changeMetadata.author.label', 'Author'), t('changeMetadata.author.placeholder', 'Document author')],
    subject: [t('changeMetadata.subject.label', 'Subject'), t('changeMetadata.subject.placeholder', 'Document subject')],
    keywords: [t('changeMetadata.keywords.label', 'Keywords'), t('changeMetadata.keywords.placeholder', 'Document keywords')],
    creator: [t('changeMetadata.creator.label', 'Creator'), t('changeMetadata.creator.placeholder', 'Document creator')],
    producer: [t('changeMetadata.producer.label', 'Producer'), t('changeMetadata.producer.placeholder', 'Document producer')],
  };
  return (
    <div className="ph-no-capture">
      {TEXT_FIELDS.map((k) => (
        <TextField key={k} label={labels[k][0]} placeholder={labels[k][1]} value={parameters[k]} disabled={disabled} testId={`metadata-${k}`} onChange={(v) => onParameterChange(k, v)} />
      ))}
    </div>
  );
}

export function DateFields({ parameters, onParameterChange, disabled }: ToolSettingsProps<ChangeMetadataParameters>) {
  const { t } = useTranslation();
  return (
    <>
      <DateField label={t('changeMetadata.dates.creationDate', 'Creation Date')} value={parameters.creationDate} disabled={disabled} testId="metadata-creationDate" onChange={(v) => onParameterChange('creationDate', v)} />
      <DateField label={t('changeMetadata.dates.modificationDate', 'Modification Date')} value={parameters.modificationDate} disabled={disabled} testId="metadata-modificationDate" onChange={(v) => onParameterChange('modificationDate', v)} />
    </>
  );
}

export function AdvancedFields({ parameters, onParameterChange, disabled }: ToolSettingsProps<ChangeMetadataParameters>) {
  const { t } = useTranslation();
  const entries = parameters.customMetadata;
  const update = (id: string, patch: Partial<{ key: string; value: string }>) =>
    onParameterChange('customMetadata', entries.map((e) => (e.id === id ? { ...e, ...patch } : e)));
  return (
    <>
      <ChoiceField<Trapped>
        label={t('changeMetadata.trapped.label', 'Trapped Status')}
        value={parameters.trapped}
        disabled={disabled || parameters.deleteAll}
        onChange={(v) => onParameterChange('trapped', v)}
        options={[
          { value: 'Unknown', label: t('changeMetadata.trapped.unknown', 'Unknown') },
          { value: 'True', label: t('changeMetadata.trapped.true', 'True') },
          { value: 'False', label: t('changeMetadata.trapped.false', 'False') },
        ]}
      />
      <div className="tool-setting" data-testid="metadata-custom">
        <span className="tool-setting__label">{t('changeMetadata.customFields.title', 'Custom Metadata')}</span>
        {entries.length > 0 && <span className="tool-setting__hint">{t('changeMetadata.customFields.description', 'Add custom metadata fields to the document')}</span>}
        {entries.map((e) => (
          <div key={e.id} className="metadata-custom ph-no-capture">
            <input className="tool-text" type="text" value={e.key} disabled={disabled} placeholder={t('changeMetadata.customFields.key', 'Custom key')} aria-label={t('changeMetadata.customFields.key', 'Custom key')} onChange={(ev) => update(e.id, { key: ev.target.value })} />
            <input className="tool-text" type="text" value={e.value} disabled={disabled} placeholder={t('changeMetadata.customFields.value', 'Custom value')} aria-label={t('changeMetadata.customFields.value', 'Custom value')} onChange={(ev) => update(e.id, { value: ev.target.value })} />
            <Button variant="quiet" disabled={disabled} onClick={() => onParameterChange('customMetadata', entries.filter((x) => x.id !== e.id))}>
              {t('common.remove', 'Remove')}
            </Button>
          </div>
        ))}
        <Button variant="secondary" disabled={disabled} data-testid="metadata-custom-add" onClick={() => onParameterChange('customMetadata', [...entries, newCustomEntry()])}>
          {t('changeMetadata.customFields.add', 'Add Field')}
        </Button>
      </div>
    </>
  );
}

function DeleteAll({ parameters, onParameterChange, disabled }: ToolSettingsProps<ChangeMetadataParameters>) {
  const { t } = useTranslation();
  return (
    <ToggleSwitch
      checked={parameters.deleteAll}
      disabled={disabled}
      testId="metadata-deleteAll"
      onChange={(v) => onParameterChange('deleteAll', v)}
      label={t('changeMetadata.deleteAll.checkbox', 'Delete all metadata')}
    />
  );
}

type StepId = 'deleteAll' | 'standard' | 'dates' | 'advanced';

export default function ChangeMetadataPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('changeMetadata', changeMetadataTool.useParameters, changeMetadataTool.useOperation, props);
  const { params, operation } = base;
  const { isExtractingMetadata } = useMetadataExtraction(params, base.selectedFiles);
  const [open, setOpen] = useState<StepId>('deleteAll');
  useEffect(() => {
    if (base.hasResults) setOpen('deleteAll');
  }, [base.hasResults]);
  const disabled = operation.isLoading || isExtractingMetadata;
  const settings: ToolSettingsProps<ChangeMetadataParameters> = { parameters: params.parameters, onParameterChange: params.updateParameter, disabled };
  const step = (id: StepId, title: string, tooltip: string, content: ReactNode, visible = true) => ({
    title,
    tooltip,
    isVisible: visible,
    isCollapsed: base.hasResults || open !== id,
    onCollapsedClick: () => {
      if (base.hasResults) base.handleSettingsReset();
      setOpen(id);
    },
    content: <div className="tool-step__content" data-testid={`metadata-step-${id}`}>{content}</div>,
  });
  const others = !params.parameters.deleteAll;
  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults, minFiles: base.minFiles },
    steps: [
      step('deleteAll', t('changeMetadata.deleteAll.label', 'Remove Existing Metadata'), t('changeMetadata.deleteAll.tooltip', 'Remove every entry of the document information and the XMP metadata.'), <DeleteAll {...settings} />),
      step('standard', t('changeMetadata.standardFields.title', 'Standard Fields'), t('changeMetadata.standardFields.tooltip', 'The common fields that PDF readers show as document properties.'), <StandardFields {...settings} />, others),
      step('dates', t('changeMetadata.dates.title', 'Date Fields'), t('changeMetadata.dates.tooltip', 'When the document was created and last changed, in local time.'), <DateFields {...settings} />, others),
      step('advanced', t('changeMetadata.advanced.title', 'Advanced Options'), t('changeMetadata.advanced.tooltip', 'The trapping status and entries of your own.'), <AdvancedFields {...settings} />, others),
    ],
    executeButton: {
      text: t('changeMetadata.submit', 'Update Metadata'),
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: 'changeMetadata-run',
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: t('changeMetadata.results.title', 'Updated PDFs'),
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId: 'changeMetadata',
    },
  });
}

/** The metadata step of an automation. */
export function ChangeMetadataSettings({ parameters, onParameterChange, disabled, selectedFiles = [] }: ToolSettingsProps<ChangeMetadataParameters>) {
  const { t } = useTranslation();
  const setParameters = (next: ChangeMetadataParameters) => (Object.keys(next) as (keyof ChangeMetadataParameters)[]).forEach((k) => onParameterChange(k, next[k]));
  const { isExtractingMetadata } = useMetadataExtraction({ setParameters: setParameters as never }, selectedFiles);
  const settings = { parameters, onParameterChange, disabled: disabled || isExtractingMetadata };
  const off = { ...settings, disabled: settings.disabled || parameters.deleteAll };
  return (
    <div className="tool-step__content">
      <span className="tool-setting__label">{t('changeMetadata.automation.deleteAll', 'Delete All Metadata')}</span>
      <DeleteAll {...settings} />
      <span className="tool-setting__label">{t('changeMetadata.automation.standard', 'Standard Metadata')}</span>
      <StandardFields {...off} />
      <span className="tool-setting__label">{t('changeMetadata.automation.dates', 'Document Dates')}</span>
      <DateFields {...off} />
      <span className="tool-setting__label">{t('changeMetadata.advanced.title', 'Advanced Options')}</span>
      <AdvancedFields {...off} />
    </div>
  );
}
