// The form state of the workbench: the fields of the shown PDF, their values and validation, and the form design.
import { createContext, useCallback, useContext, useMemo, useReducer, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { pdfiumEngine } from '../../documents/engine';
import { pairButtonAppearances, pairSignatures } from './signedFields';
import {
  createValueStore,
  effectiveFields,
  fieldsByPage,
  formReducer,
  initialFormState,
  newPendingField,
  pushSnapshot,
  readSkippedEdits,
  requiredErrors,
  type DesignSnapshot,
  type FieldModification,
  type FormFieldDescriptor,
  type FormFieldType,
  type FormProvider,
  type FormState,
  type FormValues,
  type PendingField,
  type SkippedEdit,
} from './formModel';
import { editFields, pdfiumFormProvider, serverFormProvider } from './formProviders';

export type ProviderMode = 'pdfbox' | 'pdflib';
export type DesignMode = 'fill' | 'create' | 'modify';
export const PENDING_PREFIX = '__pending__:';

export interface FormFillValue {
  state: FormState;
  fetchFields(file: File, fileId?: string): Promise<void>;
  setValue(name: string, value: string): void;
  setActiveField(name: string | null): void;
  submitForm(file: File, flatten?: boolean): Promise<Blob>;
  getField(name: string): FormFieldDescriptor | undefined;
  getFieldsForPage(pageIndex: number): FormFieldDescriptor[];
  getValue(name: string): string;
  validateForm(): boolean;
  reset(): void;
  fieldsByPage: Map<number, FormFieldDescriptor[]>;
  effectiveFieldsByPage: Map<number, FormFieldDescriptor[]>;
  activeProviderName: FormProvider['name'];
  setProviderMode(mode: ProviderMode): void;
  forFileId: string | null;
  forFile: File | null;
  mode: DesignMode;
  setMode(mode: DesignMode): void;
  creationType: FormFieldType | null;
  setCreationType(type: FormFieldType | null): void;
  previewing: boolean;
  setPreviewing(on: boolean): void;
  undo(): boolean;
  canUndo: boolean;
  pendingFields: PendingField[];
  addPendingField(field: Omit<PendingField, 'id' | 'name'> & { name?: string }): string;
  updatePendingField(id: string, changes: Partial<PendingField>): void;
  removePendingField(id: string): void;
  clearPendingFields(): void;
  commitDesign(file: File, saved: (blob: Blob) => Promise<void>): Promise<void>;
  discardDesign(): void;
  discardValues(): void;
  saving: boolean;
  setSaving(on: boolean): void;
  selectedFieldName: string | null;
  setSelectedField(name: string | null): void;
  modifiedFields: Record<string, FieldModification>;
  stageModification(name: string, changes: Partial<FieldModification>): void;
  clearModification(name: string): void;
  deletedFieldNames: string[];
  toggleFieldDeleted(name: string): void;
  clearModifications(): void;
  hasUncommittedChanges: boolean;
  skippedEdits: SkippedEdit[];
  skippedTotal: number;
  clearSkippedEdits(): void;
  dragActiveRef: { current: boolean };
  store: ReturnType<typeof createValueStore>;
}

const FormFillContext = createContext<FormFillValue | null>(null);

export function useFormFill(): FormFillValue {
  const value = useContext(FormFillContext);
  if (!value) throw new Error('useFormFill must be used within a FormFillProvider');
  return value;
}

/** The form state when a provider is mounted, else null (for layers that may live outside it). */
export const useOptionalFormFill = () => useContext(FormFillContext);

/** One field's value; re-renders only when that field changes. */
export function useFieldValue(name: string): string {
  const { store } = useFormFill();
  const subscribe = useCallback((l: () => void) => store.subscribeField(name, l), [store, name]);
  return useSyncExternalStore(subscribe, () => store.get(name));
}

export function useAllFormValues(): FormValues {
  const { store } = useFormFill();
  return useSyncExternalStore(store.subscribe, store.getAll);
}

/** The names the design has staged for change or deletion (none while filling): the viewer hides their widgets. */
export function useDesignHiddenNames(): Set<string> {
  const form = useOptionalFormFill();
  return useMemo(
    () => (!form || form.mode === 'fill' ? new Set<string>() : new Set([...Object.keys(form.modifiedFields), ...form.deletedFieldNames])),
    [form],
  );
}

const EMPTY_DESIGN: DesignSnapshot = { pending: [], modified: {}, deleted: [] };

export function FormFillProvider({ provider, children }: { provider?: FormProvider; children?: ReactNode }) {
  const { t } = useTranslation();
  const [state, dispatch] = useReducer(formReducer, initialFormState);
  const [providerMode, setProviderModeState] = useState<ProviderMode>('pdflib');
  const modeRef = useRef<ProviderMode>('pdflib');
  const providerFor = (mode: ProviderMode) => provider ?? (mode === 'pdfbox' ? serverFormProvider : pdfiumFormProvider);
  const active = providerFor(providerMode);
  const [store] = useState(() => createValueStore());
  const [forFileId, setForFileId] = useState<string | null>(null);
  const [forFile, setForFile] = useState<File | null>(null);
  const [mode, setMode] = useState<DesignMode>('fill');
  const [creationType, setCreationType] = useState<FormFieldType | null>(null);
  const [previewing, setPreviewing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [selectedFieldName, setSelectedField] = useState<string | null>(null);
  const [design, setDesign] = useState<DesignSnapshot>(EMPTY_DESIGN);
  const [undoStack, setUndoStack] = useState<DesignSnapshot[]>([]);
  const [skipped, setSkipped] = useState<{ edits: SkippedEdit[]; total: number; fileId: string | null }>({ edits: [], total: 0, fileId: null });
  const fetchNumber = useRef(0);
  const pendingCounter = useRef(0);
  const designFileId = useRef<string | null>(null);
  const savedAtSwitch = useRef<{ fileId: string | null; values: FormValues } | null>(null);
  const validateTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const dragActiveRef = useRef(false);
  const latest = useRef({ state, design, forFileId, saving, active });
  latest.current = { state, design, forFileId, saving, active };

  const requiredMessage = useCallback((label: string) => t('formFill.required', '{{label}} is required', { label }), [t]);

  const discardDesign = useCallback(() => {
    setDesign(EMPTY_DESIGN);
    setUndoStack([]);
    setSelectedField(null);
    designFileId.current = null;
  }, []);

  const fetchFields = useCallback(
    async (file: File, fileId?: string) => {
      const number = ++fetchNumber.current;
      const id = fileId ?? null;
      const { forFileId: previousId, saving: savingNow } = latest.current;
      const source = provider ?? (modeRef.current === 'pdfbox' ? serverFormProvider : pdfiumFormProvider);
      if (!savingNow && designFileId.current !== null && designFileId.current !== id) discardDesign();
      setSkipped((s) => (s.fileId !== null && s.fileId !== id ? { edits: [], total: 0, fileId: null } : s));
      let keep: FormValues = {};
      const switched = savedAtSwitch.current;
      if (switched) {
        if (switched.fileId === id) keep = switched.values;
        savedAtSwitch.current = null;
      } else if (previousId === id) keep = store.getAll();
      store.reset({});
      dispatch({ type: 'RESET' });
      dispatch({ type: 'FETCH_START' });
      setForFileId(id);
      setForFile(file);
      try {
        let fields = await source.fetchFields(file);
        if (source.name === 'pdfbox' && fields.some((f) => f.type === 'signature')) {
          try {
            const looks = await pdfiumEngine.signatureFieldsAsFormFields(new Uint8Array(await file.arrayBuffer()));
            fields = fields.map((f) => {
              const look = looks.find((l) => l.name === f.name);
              return look && !f.appearanceDataUrl && look.appearanceDataUrl ? { ...f, appearanceDataUrl: look.appearanceDataUrl } : f;
            });
            for (const look of looks) if (!fields.some((f) => f.name === look.name)) fields.push({ ...look, buttonAction: null });
          } catch (error) {
            console.warn('[FormFill] Failed to extract signature appearances for pdfbox mode:', error);
          }
        }
        if (fields.some((f) => f.type === 'signature')) {
          try {
            fields = pairSignatures(fields, await pdfiumEngine.listSignatures(new Uint8Array(await file.arrayBuffer())));
          } catch (error) {
            console.warn('[FormFill] Failed to read the signatures of the signature fields:', error);
          }
        }
        if (fields.some((f) => f.type === 'button')) {
          try {
            fields = pairButtonAppearances(fields, await pdfiumEngine.pushButtonAppearanceImages(new Uint8Array(await file.arrayBuffer())));
          } catch (error) {
            console.warn('[FormFill] Failed to draw the push-button appearances:', error);
          }
        }
        if (number !== fetchNumber.current) {
          console.debug('[FormFill] Discarding stale fetch result (version mismatch)');
          return;
        }
        const values: FormValues = {};
        let changed = false;
        for (const f of fields) {
          values[f.name] = f.name in keep ? keep[f.name] : f.value;
          if (f.name in keep && keep[f.name] !== f.value) changed = true;
        }
        store.reset(values);
        dispatch({ type: 'FETCH_SUCCESS', fields });
        if (changed) dispatch({ type: 'MARK_DIRTY' });
      } catch (error) {
        if (number !== fetchNumber.current) return;
        const body = (error as { response?: { data?: unknown; bodyText?: string } })?.response;
        let message: string | undefined;
        try {
          const parsed = body?.bodyText ? (JSON.parse(body.bodyText) as { message?: string }) : undefined;
          message = parsed?.message;
        } catch {
          /* not JSON */
        }
        dispatch({ type: 'FETCH_ERROR', error: message || (error instanceof Error && error.message) || 'Failed to fetch form fields' });
      }
    },
    [store, discardDesign, provider],
  );

  const setValue = useCallback(
    (name: string, value: string) => {
      store.set(name, value);
      dispatch({ type: 'MARK_DIRTY' });
      const timers = validateTimers.current;
      clearTimeout(timers.get(name));
      timers.set(
        name,
        setTimeout(() => {
          timers.delete(name);
          const field = latest.current.state.fields.find((f) => f.name === name);
          if (!field) return;
          const errors = requiredErrors([field], store.getAll(), requiredMessage);
          if (errors[name]) dispatch({ type: 'SET_VALIDATION_ERRORS', errors: { ...latest.current.state.validationErrors, ...errors } });
          else dispatch({ type: 'CLEAR_VALIDATION_ERROR', name });
        }, 300),
      );
    },
    [store, requiredMessage],
  );

  const validateForm = useCallback(() => {
    const errors = requiredErrors(latest.current.state.fields, store.getAll(), requiredMessage);
    dispatch({ type: 'SET_VALIDATION_ERRORS', errors });
    return Object.keys(errors).length === 0;
  }, [store, requiredMessage]);

  const setProviderMode = useCallback(
    (next: ProviderMode) => {
      if (provider || modeRef.current === next) return;
      modeRef.current = next;
      fetchNumber.current += 1;
      savedAtSwitch.current = { fileId: latest.current.forFileId, values: store.getAll() };
      store.reset({});
      dispatch({ type: 'RESET' });
      setProviderModeState(next);
    },
    [provider, store],
  );

  // Every design change first keeps a snapshot for undo.
  const change = useCallback((update: (d: DesignSnapshot) => DesignSnapshot) => {
    const before = latest.current.design;
    setUndoStack((s) => pushSnapshot(s, before));
    designFileId.current = latest.current.forFileId;
    setDesign(update(before));
    latest.current.design = update(before);
  }, []);

  const undo = useCallback(() => {
    let done = false;
    setUndoStack((s) => {
      if (s.length === 0) return s;
      const last = s[s.length - 1];
      setDesign(last);
      latest.current.design = last;
      setSelectedField((sel) => (sel?.startsWith(PENDING_PREFIX) && !last.pending.some((p) => PENDING_PREFIX + p.id === sel) ? null : sel));
      done = true;
      return s.slice(0, -1);
    });
    return done || undoStack.length > 0;
  }, [undoStack.length]);

  const addPendingField = useCallback(
    (field: Omit<PendingField, 'id' | 'name'> & { name?: string }) => {
      const pending = newPendingField(field, ++pendingCounter.current);
      change((d) => ({ ...d, pending: [...d.pending, pending] }));
      setSelectedField(PENDING_PREFIX + pending.id);
      return pending.id;
    },
    [change],
  );

  const submitForm = useCallback(
    (file: File, flatten = false) => (provider ?? (modeRef.current === 'pdfbox' ? serverFormProvider : pdfiumFormProvider)).fillForm(file, store.getAll(), flatten),
    [store, provider],
  );

  const commitDesign = useCallback(
    async (file: File, saved: (blob: Blob) => Promise<void>) => {
      const { design: d, forFileId: fileId } = latest.current;
      const edits = {
        add: d.pending.map(({ id: _id, ...rest }) => rest),
        modify: Object.values(d.modified).filter((m) => !d.deleted.includes(m.targetName)),
        delete: d.deleted,
      };
      try {
        const reply = await editFields(file, edits);
        await saved(reply.blob);
        discardDesign();
        const read = readSkippedEdits(reply.skipped, reply.total);
        setSkipped({ ...read, fileId });
      } catch (error) {
        if (latest.current.forFileId !== fileId) discardDesign();
        throw error;
      }
    },
    [discardDesign],
  );

  const discardValues = useCallback(() => {
    const values: FormValues = {};
    for (const f of latest.current.state.fields) values[f.name] = f.value;
    store.reset(values);
    dispatch({ type: 'MARK_CLEAN' });
    dispatch({ type: 'SET_VALIDATION_ERRORS', errors: {} });
  }, [store]);

  const byPage = useMemo(() => fieldsByPage(state.fields), [state.fields]);
  const effectiveByPage = useMemo(() => fieldsByPage(effectiveFields(state.fields, design.modified, design.deleted)), [state.fields, design]);

  const value = useMemo<FormFillValue>(
    () => ({
      state,
      fetchFields,
      setValue,
      setActiveField: (name) => dispatch({ type: 'SET_ACTIVE_FIELD', name }),
      submitForm,
      getField: (name) => state.fields.find((f) => f.name === name),
      getFieldsForPage: (pageIndex) => byPage.get(pageIndex) ?? [],
      getValue: (name) => store.get(name),
      validateForm,
      reset: () => {
        store.reset({});
        dispatch({ type: 'RESET' });
      },
      fieldsByPage: byPage,
      effectiveFieldsByPage: effectiveByPage,
      activeProviderName: active.name,
      setProviderMode,
      forFileId,
      forFile,
      mode,
      setMode,
      creationType,
      setCreationType,
      previewing,
      setPreviewing,
      undo,
      canUndo: undoStack.length > 0,
      pendingFields: design.pending,
      addPendingField,
      updatePendingField: (id, changes) => change((d) => ({ ...d, pending: d.pending.map((p) => (p.id === id ? { ...p, ...changes, id } : p)) })),
      removePendingField: (id) => {
        change((d) => ({ ...d, pending: d.pending.filter((p) => p.id !== id) }));
        setSelectedField((sel) => (sel === PENDING_PREFIX + id ? null : sel));
      },
      clearPendingFields: () => change((d) => ({ ...d, pending: [] })),
      commitDesign,
      discardDesign,
      discardValues,
      saving,
      setSaving,
      selectedFieldName,
      setSelectedField,
      modifiedFields: design.modified,
      stageModification: (name, changes) =>
        change((d) => ({ ...d, modified: { ...d.modified, [name]: { ...d.modified[name], ...changes, targetName: name } } })),
      clearModification: (name) =>
        change((d) => {
          const modified = { ...d.modified };
          delete modified[name];
          return { ...d, modified };
        }),
      deletedFieldNames: design.deleted,
      toggleFieldDeleted: (name) =>
        change((d) => ({ ...d, deleted: d.deleted.includes(name) ? d.deleted.filter((n) => n !== name) : [...d.deleted, name] })),
      clearModifications: () => change((d) => ({ ...d, modified: {}, deleted: [] })),
      hasUncommittedChanges: design.pending.length > 0 || Object.keys(design.modified).length > 0 || design.deleted.length > 0,
      skippedEdits: skipped.edits,
      skippedTotal: skipped.total,
      clearSkippedEdits: () => setSkipped({ edits: [], total: 0, fileId: null }),
      dragActiveRef,
      store,
    }),
    [state, fetchFields, setValue, submitForm, validateForm, byPage, effectiveByPage, active.name, setProviderMode, forFileId, forFile, mode, creationType, previewing, undo, undoStack.length, design, addPendingField, change, commitDesign, discardDesign, discardValues, saving, selectedFieldName, skipped, store],
  );
  return <FormFillContext.Provider value={value}>{children}</FormFillContext.Provider>;
}
