// The form editor beside the viewer: fill the fields of the shown PDF, draw new fields, or change and delete fields.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { isApiError } from '../../services/http';
import { applyFilledPdf, downloadBlob } from '../../signing/forms/applyFilledPdf';
import { PENDING_PREFIX, useAllFormValues, useFieldValue, useFormFill, type DesignMode, type FormFillValue } from '../../signing/forms/FormFillProvider';
import { checkboxOn, isFillable, isFilled, widgetBox, type FormFieldDescriptor, type FormFieldType, type PendingField } from '../../signing/forms/formModel';
import { exportValues } from '../../signing/forms/formProviders';
import { useViewer } from '../../viewer/context';
import { useNavigationGuard } from '../../workbench/navigation/useNavigationGuard';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import './formFill.css';

const TYPES: FormFieldType[] = ['text', 'checkbox', 'combobox', 'listbox', 'radio', 'button', 'signature'];

/** The text of a failed save: the server's own words, the size hint, the error, else the fallback. */
export function saveErrorText(error: unknown, fallback: string): string {
  if (isApiError(error) && error.response) {
    const body = error.response.bodyText ?? '';
    try {
      const parsed = JSON.parse(body) as Record<string, unknown>;
      for (const key of ['detail', 'message', 'error', 'title']) if (typeof parsed[key] === 'string' && (parsed[key] as string).trim()) return parsed[key] as string;
    } catch {
      if (body.trim()) return body;
    }
    if (error.response.status === 413) return 'File too large. Try reducing the PDF size first.';
  }
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

/** The record a copied field pastes as: a pending field's own, or an existing field's kind and first rectangle. */
export function copyOfField(selected: string, form: Pick<FormFillValue, 'pendingFields' | 'state'>): Omit<PendingField, 'id'> | null {
  if (selected.startsWith(PENDING_PREFIX)) {
    const p = form.pendingFields.find((f) => PENDING_PREFIX + f.id === selected);
    if (!p) return null;
    const { id: _id, ...rest } = p;
    return rest;
  }
  const f = form.state.fields.find((x) => x.name === selected);
  const w = f?.widgets[0];
  if (!f || !w) return null;
  return {
    name: f.name,
    type: f.type,
    pageIndex: w.pageIndex,
    x: w.x,
    y: w.y,
    width: w.width,
    height: w.height,
    options: f.options ?? undefined,
    required: f.required,
    multiline: f.multiline,
  };
}

function useTypeName() {
  const { t } = useTranslation();
  return (type: FormFieldType) =>
    ({
      text: t('formFill.fieldTypes.text', 'Text'),
      checkbox: t('formFill.fieldTypes.checkbox', 'Checkbox'),
      combobox: t('formFill.fieldTypes.combobox', 'Dropdown'),
      listbox: t('formFill.fieldTypes.listbox', 'List box'),
      radio: t('formFill.fieldTypes.radioGroup', 'Radio group'),
      button: t('formFill.fieldTypes.button', 'Button'),
      signature: t('formFill.fieldTypes.signature', 'Signature'),
    })[type];
}

function FieldInput({ field }: { field: FormFieldDescriptor }) {
  const { t } = useTranslation();
  const { setValue } = useFormFill();
  const value = useFieldValue(field.name);
  const set = (v: string) => setValue(field.name, v);
  const common = { disabled: field.readOnly, 'aria-label': field.label, 'data-testid': 'form-panel-input' };
  switch (field.type) {
    case 'checkbox': {
      const on = checkboxOn(field.widgets[0]);
      return <input type="checkbox" {...common} checked={value === on || isFilled(value)} onChange={(e) => set(e.target.checked ? on : 'Off')} />;
    }
    case 'radio':
      return (
        <div role="radiogroup" aria-label={field.label}>
          {field.widgets.map((w, i) => (
            <label key={i} className="form-panel__radio">
              <input type="radio" disabled={field.readOnly} name={`panel-${field.name}`} checked={value === String(i)} onChange={() => set(String(i))} />
              {field.options?.[i] ?? w.exportValue ?? String(i)}
            </label>
          ))}
        </div>
      );
    case 'combobox':
    case 'listbox': {
      const multi = field.type === 'listbox' && field.multiSelect;
      return (
        <select {...common} multiple={multi} value={multi ? value.split(',').filter(Boolean) : value} onChange={(e) => set(multi ? [...e.target.selectedOptions].map((o) => o.value).join(',') : e.target.value)}>
          {!multi && <option value="">{t('formFill.selectPlaceholder', 'Select {{label}}', { label: field.label })}</option>}
          {(field.options ?? []).map((o, i) => (
            <option key={`${o}-${i}`} value={o}>
              {field.displayOptions?.[i] ?? o}
            </option>
          ))}
        </select>
      );
    }
    default: {
      const placeholder = field.tooltip || t('formFill.enterPlaceholder', 'Enter {{label}}', { label: field.label });
      return field.multiline ? (
        <textarea {...common} rows={Math.min(5, Math.max(2, value.split('\n').length))} placeholder={placeholder} value={value} onChange={(e) => set(e.target.value)} />
      ) : (
        <input type="text" {...common} placeholder={placeholder} value={value} onChange={(e) => set(e.target.value)} />
      );
    }
  }
}

function FillMode({ flatten, setFlatten, onSave, busy }: { flatten: boolean; setFlatten: (v: boolean) => void; onSave: () => void; busy: boolean }) {
  const { t } = useTranslation();
  const form = useFormFill();
  const values = useAllFormValues();
  const { scrollActions } = useViewer();
  const typeName = useTypeName();
  const [exportError, setExportError] = useState<string | null>(null);
  const fillable = form.state.fields.filter(isFillable);
  const filled = fillable.filter((f) => isFilled(values[f.name])).length;
  const required = fillable.filter((f) => f.required);
  const requiredFilled = required.filter((f) => isFilled(values[f.name])).length;
  if (form.state.loading) return <p role="status">{t('formFill.analyzingFields', 'Analysing form fields...')}</p>;
  const exportAs = async (kind: 'csv' | 'xlsx') => {
    if (!form.forFile) return;
    setExportError(null);
    try {
      downloadBlob(await exportValues(form.forFile, form.store.getAll(), kind), `form-data-${Date.now()}.${kind}`);
    } catch (error) {
      console.error(kind === 'csv' ? '[FormFill] CSV extraction failed:' : '[FormFill] XLSX extraction failed:', error);
      setExportError(kind === 'csv' ? t('formFill.extractCsvError', 'Failed to extract CSV') : t('formFill.extractXlsxError', 'Failed to extract XLSX'));
    }
  };
  const exportJson = () => downloadBlob(new Blob([JSON.stringify(form.store.getAll(), null, 2)], { type: 'application/json' }), `form-data-${Date.now()}.json`);
  return (
    <>
      {form.state.error && <div className="form-panel__error" role="alert">{form.state.error}</div>}
      {exportError && <div className="form-panel__error" role="alert">{exportError}</div>}
      {fillable.length > 0 && (
        <div className="form-panel__progress" data-testid="form-panel-progress">
          <span>
            {filled} / {fillable.length}
            {required.length > 0 && ` (${requiredFilled}/${required.length} ${t('formFill.requiredAbbreviation', 'req')})`}
          </span>
          <progress value={filled} max={fillable.length} className={required.length > 0 && requiredFilled === required.length ? 'is-complete' : ''} />
        </div>
      )}
      <label className="form-panel__row">
        <input type="checkbox" checked={flatten} onChange={(e) => setFlatten(e.target.checked)} />
        {t('formFill.flattenAfterFilling', 'Flatten after filling')}
      </label>
      <div className="form-panel__row">
        <button type="button" data-testid="form-panel-save" disabled={busy || !(form.state.isDirty || flatten)} onClick={onSave}>
          {t('formFill.save', 'Save')}
        </button>
        <button type="button" disabled={busy || !form.forFile} onClick={() => form.forFile && void form.fetchFields(form.forFile, form.forFileId ?? undefined)}>
          {t('formFill.rescanFields', 'Re-scan fields')}
        </button>
      </div>
      <div className="form-panel__row">
        <button type="button" onClick={exportJson} disabled={fillable.length === 0}>JSON</button>
        <button type="button" onClick={() => void exportAs('csv')} disabled={fillable.length === 0}>CSV</button>
        <button type="button" onClick={() => void exportAs('xlsx')} disabled={fillable.length === 0}>XLSX</button>
      </div>
      {form.state.fields.length === 0 && !form.state.error && <p>{t('formFill.noFields', 'No fillable form fields found in this PDF.')}</p>}
      {[...form.fieldsByPage.entries()].map(([page, fields]) => (
        <section key={page} className="form-panel__page">
          <h4>{t('formFill.page', 'Page {{page}}', { page: page + 1 })}</h4>
          {fields.map((f) => (
            <div
              key={f.name}
              className={`form-panel__card${form.state.activeFieldName === f.name ? ' is-active' : ''}`}
              data-testid="form-panel-field"
              data-field-name={f.name}
              onClick={() => {
                form.setActiveField(f.name);
                scrollActions.scrollToPage(page + 1);
              }}
            >
              <div className="form-panel__label">
                <span className="form-panel__type">{typeName(f.type)}</span> {f.label}
                {f.required && <span className="form-panel__required">*</span>}
              </div>
              {isFillable(f) && <FieldInput field={f} />}
              {form.state.validationErrors[f.name] && <div className="form-panel__field-error">{form.state.validationErrors[f.name]}</div>}
              {f.tooltip && <div className="form-panel__hint">{f.tooltip}</div>}
            </div>
          ))}
        </section>
      ))}
    </>
  );
}

const CHANGEABLE_TYPES: FormFieldType[] = ['text', 'checkbox', 'combobox', 'listbox'];
const num = (v: string) => (v.trim() === '' || !Number.isFinite(Number(v)) ? undefined : Number(v));

/** The properties of the selected field: a drawn one's record, or the staged changes over an existing field. */
function PropertyEditor() {
  const { t } = useTranslation();
  const form = useFormFill();
  const typeName = useTypeName();
  const selected = form.selectedFieldName;
  if (!selected) return null;
  const pending = selected.startsWith(PENDING_PREFIX) ? form.pendingFields.find((p) => PENDING_PREFIX + p.id === selected) : undefined;
  const existing = pending ? undefined : form.state.fields.find((f) => f.name === selected);
  if (!pending && !existing) return null;
  const staged = existing ? form.modifiedFields[existing.name] ?? { targetName: existing.name } : undefined;
  const type = pending?.type ?? staged?.type ?? existing!.type;
  const update = (changes: Partial<PendingField>) => (pending ? form.updatePendingField(pending.id, changes) : form.stageModification(existing!.name, changes as never));
  const value = {
    name: pending?.name ?? staged?.name ?? existing!.name,
    tooltip: pending?.tooltip ?? staged?.tooltip ?? existing?.tooltip ?? '',
    required: pending?.required ?? staged?.required ?? existing?.required ?? false,
    multiline: pending?.multiline ?? staged?.multiline ?? existing?.multiline ?? false,
    options: pending?.options ?? staged?.options ?? existing?.options ?? [],
    defaultValue: pending?.defaultValue ?? staged?.defaultValue ?? '',
  };
  const first = existing?.widgets[0];
  const box = first ? widgetBox(first) : undefined;
  const rect = staged && staged.x !== undefined ? { left: staged.x, top: staged.y ?? 0, width: staged.width ?? 0, height: staged.height ?? 0 } : box;
  const fillable = type !== 'button' && type !== 'signature';
  const hasOptions = type === 'combobox' || type === 'listbox' || type === 'radio';
  return (
    <div className="form-panel__editor" data-testid="form-property-editor">
      <label>
        {t('formFill.editor.fieldName', 'Field name')}
        <input value={value.name} onChange={(e) => update({ name: e.target.value })} />
      </label>
      <label>
        {t('formFill.editor.type', 'Type')}
        <select
          value={type}
          disabled={!!pending || !CHANGEABLE_TYPES.includes(existing!.type)}
          onChange={(e) => update({ type: e.target.value as FormFieldType })}
        >
          {(pending || !CHANGEABLE_TYPES.includes(type) ? [type] : CHANGEABLE_TYPES).map((k) => (
            <option key={k} value={k}>
              {typeName(k)}
            </option>
          ))}
        </select>
      </label>
      {hasOptions && (
        <label>
          {t('formFill.editor.options', 'Options (one per line)')}
          <textarea rows={3} value={value.options.join('\n')} onChange={(e) => update({ options: e.target.value.split('\n') })} />
        </label>
      )}
      {fillable && (
        <label>
          {t('formFill.editor.defaultValue', 'Default value')}
          <input value={value.defaultValue} onChange={(e) => update({ defaultValue: e.target.value })} />
        </label>
      )}
      <label>
        {t('formFill.editor.tooltip', 'Tooltip')}
        <input value={value.tooltip} onChange={(e) => update({ tooltip: e.target.value })} />
      </label>
      {pending && type === 'button' && (
        <label>
          {t('formFill.editor.buttonAction', 'Button action')}
          <select
            value={(pending.buttonAction ?? 'none').split(':')[0]}
            onChange={(e) => update({ buttonAction: e.target.value === 'uri' || e.target.value === 'submit' ? `${e.target.value}:https://` : e.target.value })}
          >
            <option value="none">{t('formFill.editor.actionNone', 'None')}</option>
            <option value="reset">{t('formFill.editor.actionReset', 'Reset form')}</option>
            <option value="print">{t('formFill.editor.actionPrint', 'Print')}</option>
            <option value="uri">{t('formFill.editor.actionUri', 'Open URL')}</option>
            <option value="submit">{t('formFill.editor.actionSubmit', 'Submit to URL')}</option>
          </select>
        </label>
      )}
      {pending && type === 'button' && /^(uri|submit):/.test(pending.buttonAction ?? '') && (
        <label>
          {t('formFill.editor.url', 'URL')}
          <input
            value={(pending.buttonAction ?? '').replace(/^(uri|submit):/, '')}
            onChange={(e) => update({ buttonAction: `${(pending.buttonAction ?? 'uri').split(':')[0]}:${e.target.value}` })}
          />
        </label>
      )}
      {type === 'text' && (
        <label className="form-panel__row">
          <input type="checkbox" checked={value.multiline} onChange={(e) => update({ multiline: e.target.checked })} />
          {t('formFill.editor.multiline', 'Multi-line')}
        </label>
      )}
      {fillable && (
        <label className="form-panel__row">
          <input type="checkbox" checked={value.required} onChange={(e) => update({ required: e.target.checked })} />
          {t('formFill.editor.required', 'Required')}
        </label>
      )}
      {existing && (
        <label className="form-panel__row">
          <input type="checkbox" checked={staged?.readOnly ?? existing.readOnly} onChange={(e) => form.stageModification(existing.name, { readOnly: e.target.checked })} />
          {t('formFill.editor.readOnly', 'Read-only')}
        </label>
      )}
      {existing && rect && (
        <fieldset className="form-panel__row">
          <legend>{t('formFill.editor.position', 'Position (points)')}</legend>
          {(['left', 'top', 'width', 'height'] as const).map((k, i) => (
            <label key={k}>
              {['X', 'Y', 'W', 'H'][i]}
              <input
                type="number"
                style={{ width: '4.5em' }}
                disabled={i >= 2 && existing.widgets.length > 1}
                value={Math.round(rect[k] * 100) / 100}
                onChange={(e) => {
                  const v = num(e.target.value);
                  if (v === undefined) return;
                  const next = { ...rect, [k]: v };
                  form.stageModification(existing.name, { x: next.left, y: next.top, width: next.width, height: next.height });
                }}
              />
            </label>
          ))}
        </fieldset>
      )}
    </div>
  );
}

function DesignModes({ onSave, busy }: { onSave: () => void; busy: boolean }) {
  const { t } = useTranslation();
  const form = useFormFill();
  const typeName = useTypeName();
  const { scrollActions } = useViewer();
  const changes = form.pendingFields.length + form.deletedFieldNames.length + Object.keys(form.modifiedFields).filter((n) => !form.deletedFieldNames.includes(n)).length;
  const hidden = form.skippedTotal > form.skippedEdits.length ? form.skippedTotal - form.skippedEdits.length : 0;
  return (
    <>
      {form.mode === 'create' && (
        <>
          <div className="form-panel__types" role="group">
            {TYPES.map((type) => (
              <button key={type} type="button" aria-pressed={form.creationType === type} data-testid={`form-create-${type}`} onClick={() => form.setCreationType(form.creationType === type ? null : type)}>
                {type === 'radio' ? t('formFill.fieldTypes.radio', 'Radio') : typeName(type)}
              </button>
            ))}
          </div>
          <p className="form-panel__hint">
            {form.creationType
              ? t('formFill.create.placing', 'Draw a {{type}} field on the page. Press Esc to stop.', { type: typeName(form.creationType) })
              : t('formFill.create.hint', 'Pick a field type, then draw it on the page.')}
          </p>
        </>
      )}
      {form.mode === 'modify' && <p className="form-panel__hint">{t('formFill.modify.hint', 'Select a field to edit its properties, drag it on the page, or delete it.')}</p>}
      {form.skippedTotal + form.skippedEdits.length > 0 && (
        <div className="form-panel__error" role="alert" data-testid="form-skipped-edits">
          <div>{t('formFill.skippedEdits', '{{count}} changes could not be applied:', { count: Math.max(form.skippedTotal, form.skippedEdits.length) })}</div>
          {form.skippedEdits.map((e, i) => (
            <div key={i}>{e.target ? `${e.target}: ${e.reason}` : e.reason}</div>
          ))}
          {hidden > 0 && <div>{t('formFill.skippedMore', '{{count}} more not listed.', { count: hidden })}</div>}
          <button type="button" onClick={form.clearSkippedEdits}>
            {t('close', 'Close')}
          </button>
        </div>
      )}
      {form.pendingFields.length === 0 && form.mode === 'create' && <p>{t('formFill.create.empty', 'No fields drawn yet.')}</p>}
      <ul className="form-panel__list">
        {form.pendingFields.map((p) => (
          <li key={p.id} data-testid="form-pending-item" className={form.selectedFieldName === PENDING_PREFIX + p.id ? 'is-active' : ''}>
            <span className="form-panel__type">{typeName(p.type)}</span>
            <input aria-label={t('formFill.editor.fieldName', 'Field name')} value={p.name} onChange={(e) => form.updatePendingField(p.id, { name: e.target.value })} />
            <span>p{p.pageIndex + 1}</span>
            <button type="button" onClick={() => { form.setSelectedField(PENDING_PREFIX + p.id); scrollActions.scrollToPage(p.pageIndex + 1); }}>
              {t('formFill.create.goTo', 'Go to this field')}
            </button>
            <button type="button" onClick={() => form.removePendingField(p.id)}>
              {t('formFill.create.remove', 'Remove field')}
            </button>
          </li>
        ))}
      </ul>
      {form.mode === 'modify' && (
        <>
          {form.state.fields.length === 0 && form.pendingFields.length === 0 && <p>{t('formFill.modify.empty', 'This PDF has no form fields yet.')}</p>}
          <ul className="form-panel__list">
            {form.state.fields.map((f) => {
              const deleted = form.deletedFieldNames.includes(f.name);
              return (
                <li key={f.name} data-testid="form-existing-item" className={`${deleted ? 'is-deleted' : ''} ${form.selectedFieldName === f.name ? 'is-active' : ''}`}>
                  <button type="button" className="form-panel__pick" onClick={() => form.setSelectedField(form.selectedFieldName === f.name ? null : f.name)}>
                    <span className="form-panel__type">{typeName(f.type)}</span> {f.label} <span>p{(f.widgets[0]?.pageIndex ?? 0) + 1}</span>
                  </button>
                  <button type="button" onClick={() => form.toggleFieldDeleted(f.name)}>
                    {deleted ? t('formFill.modify.restore', 'Restore') : t('formFill.modify.delete', 'Delete')}
                  </button>
                </li>
              );
            })}
          </ul>
        </>
      )}
      <PropertyEditor />
      <div className="form-panel__row">
        <button type="button" onMouseDown={() => form.setPreviewing(true)} onMouseUp={() => form.setPreviewing(false)} onMouseLeave={() => form.setPreviewing(false)} onBlur={() => form.setPreviewing(false)}>
          {t('formFill.create.preview', 'Hold to preview')}
        </button>
        <button type="button" data-testid="form-design-commit" disabled={busy || changes === 0 || !form.forFile} onClick={onSave}>
          {t('formFill.modify.commit', 'Save {{count}} change(s)', { count: changes })}
        </button>
      </div>
    </>
  );
}

function ModeSwitch({ mode, onPick, disabled }: { mode: DesignMode; onPick: (m: DesignMode) => void; disabled: boolean }) {
  const { t } = useTranslation();
  const modes: [DesignMode, string][] = [
    ['fill', t('formFill.mode.fill', 'Fill')],
    ['create', t('formFill.mode.create', 'Create')],
    ['modify', t('formFill.mode.modify', 'Modify')],
  ];
  return (
    <div className="form-panel__modes" role="tablist">
      {modes.map(([m, label]) => (
        <button key={m} type="button" role="tab" aria-selected={mode === m} disabled={disabled} data-testid={`form-mode-${m}`} onClick={() => onPick(m)}>
          {label}
        </button>
      ))}
    </div>
  );
}

export default function FormFillPanel(_props: ToolPanelProps) {
  const { t } = useTranslation();
  const form = useFormFill();
  const [flatten, setFlatten] = useState(false);
  const [banner, setBanner] = useState<string | null>(null);
  const [askMode, setAskMode] = useState<DesignMode | null>(null);
  const { mode, setMode, setCreationType, setSelectedField, setPreviewing } = form;
  const unsaved = form.mode === 'fill' ? form.state.isDirty || flatten : form.hasUncommittedChanges;

  // Leaving the tool ends drawing, the selection and the preview.
  useEffect(
    () => () => {
      setCreationType(null);
      setSelectedField(null);
      setPreviewing(false);
    },
    [setCreationType, setSelectedField, setPreviewing],
  );

  const saveForm = useCallback(async (): Promise<boolean> => {
    const file = form.forFile;
    if (form.saving || form.state.loading || !file) return false;
    setBanner(null);
    if (form.mode === 'fill' && !form.validateForm()) {
      setBanner(t('formFill.requiredFieldsError', 'Please fill in all required fields'));
      return false;
    }
    form.setSaving(true);
    try {
      if (form.mode === 'fill') {
        await applyFilledPdf(await form.submitForm(file, flatten));
        setFlatten(false);
      } else await form.commitDesign(file, applyFilledPdf);
      return true;
    } catch (error) {
      setBanner(saveErrorText(error, t('formFill.applyFailed', 'Could not apply the changes')));
      return false;
    } finally {
      form.setSaving(false);
    }
  }, [form, flatten, t]);

  const discard = useCallback(() => {
    if (form.mode === 'fill') {
      form.discardValues();
      setFlatten(false);
    } else form.discardDesign();
    setBanner(null);
  }, [form]);

  useNavigationGuard(() => unsaved || form.saving, {
    onApplyAndContinue: async () => {
      if (!(await saveForm())) throw new Error('Form changes could not be saved.');
    },
    onDiscardAndContinue: async () => discard(),
  });

  // Ctrl+S or Cmd+S saves while anything is unsaved.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's' && unsaved) {
        e.preventDefault();
        void saveForm();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [unsaved, saveForm]);

  // Design keys: undo, copy and paste a field, delete the selection (not while typing or saving).
  const clipboard = useRef<Omit<PendingField, 'id'> | null>(null);
  useEffect(() => {
    if (mode === 'fill') return;
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (form.saving || (target && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName)))) return;
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      const selected = form.selectedFieldName;
      if (mod && key === 'z') {
        e.preventDefault();
        form.undo();
      } else if (mod && key === 'c' && selected) {
        clipboard.current = copyOfField(selected, form);
      } else if (mod && key === 'v' && clipboard.current) {
        e.preventDefault();
        const { name: _name, ...copy } = clipboard.current;
        form.addPendingField({ ...copy, x: copy.x + 12, y: copy.y - 12 });
      } else if ((e.key === 'Delete' || e.key === 'Backspace') && selected) {
        e.preventDefault();
        if (selected.startsWith(PENDING_PREFIX)) form.removePendingField(selected.slice(PENDING_PREFIX.length));
        else form.toggleFieldDeleted(selected);
        form.setSelectedField(null);
      } else if (e.key === 'Escape' && selected && !form.dragActiveRef.current) {
        form.setSelectedField(null);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [mode, form]);

  // A PDF without fields opens in create mode once.
  const [offeredCreate, setOfferedCreate] = useState<string | null>(null);
  useEffect(() => {
    if (form.activeProviderName === 'pdfbox' && !form.state.loading && form.forFileId && form.state.fields.length === 0 && !form.state.error && mode === 'fill' && offeredCreate !== form.forFileId) {
      setOfferedCreate(form.forFileId);
      setMode('create');
    }
  }, [form.activeProviderName, form.state.loading, form.forFileId, form.state.fields.length, form.state.error, mode, offeredCreate, setMode]);

  const pickMode = (next: DesignMode) => {
    if (next === mode || form.saving || form.state.loading) return;
    const crossing = (mode === 'fill') !== (next === 'fill');
    if (crossing && unsaved) setAskMode(next);
    else setMode(next);
  };

  let body: ReactNode;
  if (!form.forFile) body = <p>{t('formFill.noFile', 'Open a PDF to work on its form.')}</p>;
  else if (mode === 'fill') body = <FillMode flatten={flatten} setFlatten={setFlatten} onSave={() => void saveForm()} busy={form.saving} />;
  else body = <DesignModes onSave={() => void saveForm()} busy={form.saving} />;

  return (
    <div className="form-panel" data-testid="form-fill-panel" aria-busy={form.saving} inert={form.saving ? true : undefined}>
      <ModeSwitch mode={mode} onPick={pickMode} disabled={form.saving || form.state.loading} />
      {banner && (
        <div className="form-panel__error" role="alert" data-testid="form-panel-banner">
          {banner}
        </div>
      )}
      {askMode && (
        <div className="form-panel__dialog" role="dialog" aria-label={t('unsavedChangesTitle', 'Unsaved changes')}>
          <strong>{t('unsavedChangesTitle', 'Unsaved changes')}</strong>
          <div className="form-panel__row">
            <button type="button" onClick={() => setAskMode(null)}>
              {t('keepWorking', 'Keep Working')}
            </button>
            <button
              type="button"
              onClick={() => {
                discard();
                setMode(askMode);
                setAskMode(null);
              }}
            >
              {t('formFill.discard', 'Discard')}
            </button>
            <button
              type="button"
              onClick={() => {
                const target = askMode;
                setAskMode(null);
                void saveForm().then((ok) => ok && setMode(target));
              }}
            >
              {t('formFill.save', 'Save')}
            </button>
          </div>
        </div>
      )}
      {body}
      <footer className="form-panel__footer">
        {form.saving ? t('formFill.saving', 'Saving...') : unsaved ? t('formFill.unsavedChanges', 'Unsaved changes') : t('formFill.allSaved', 'All saved')} · {t('formFill.saveShortcut', 'Ctrl+S to save')}
      </footer>
    </div>
  );
}
