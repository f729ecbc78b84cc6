// The form field record, the value store, the form reducer and the pure rules of filling and designing.
import type { ButtonAppearance, FormFieldDescriptor as EngineFieldDescriptor } from '../../documents/engine';

export type FormFieldType = EngineFieldDescriptor['type'];

export interface FormWidget {
  pageIndex: number;
  x: number;
  y: number;
  width: number;
  height: number;
  exportValue?: string;
  fontSize?: number;
  /** Server fields: their widgets are in bottom-up page coordinates of a crop box this high. */
  cropBoxHeight?: number;
  /** Push buttons: the document's own look of this widget, drawn in its place. */
  appearance?: ButtonAppearance;
}

export type ButtonAction =
  | { type: 'named'; namedAction: string }
  | { type: 'javascript'; javascript: string }
  | { type: 'submitForm'; url: string; submitFlags: number }
  | { type: 'resetForm' }
  | { type: 'uri'; url: string };

export interface FormFieldDescriptor extends Omit<EngineFieldDescriptor, 'widgets' | 'buttonAction'> {
  widgets: FormWidget[];
  buttonAction: ButtonAction | null;
  /** Signature fields: whether the document holds a signature for it, with that signature's reason and time (ISO). */
  signed?: boolean;
  signedReason?: string;
  signedTime?: string;
}

export type FormValues = Record<string, string>;

export interface FormProvider {
  name: 'pdf-lib' | 'pdfbox';
  fetchFields(file: File): Promise<FormFieldDescriptor[]>;
  fillForm(file: File, values: FormValues, flatten: boolean): Promise<Blob>;
}

/** A widget's rectangle from the top left of its page. */
export function widgetBox(w: FormWidget): { left: number; top: number; width: number; height: number } {
  const top = w.cropBoxHeight !== undefined ? w.cropBoxHeight - w.y - w.height : w.y;
  return { left: w.x, top, width: w.width, height: w.height };
}

// ---- value store --------------------------------------------------------------------------------

type Listener = () => void;

export interface ValueStore {
  get(name: string): string;
  getAll(): FormValues;
  version(): number;
  set(name: string, value: string): void;
  reset(values: FormValues): void;
  subscribeField(name: string, listener: Listener): () => void;
  subscribe(listener: Listener): () => void;
}

export function createValueStore(initial: FormValues = {}): ValueStore {
  let values: FormValues = { ...initial };
  let version = 0;
  const fieldListeners = new Map<string, Set<Listener>>();
  const globalListeners = new Set<Listener>();
  const add = (set: Set<Listener>, l: Listener) => {
    set.add(l);
    return () => void set.delete(l);
  };
  return {
    get: (name) => values[name] ?? '',
    getAll: () => values,
    version: () => version,
    set(name, value) {
      if ((values[name] ?? '') === value && name in values) return;
      values = { ...values, [name]: value };
      version += 1;
      fieldListeners.get(name)?.forEach((l) => l());
      globalListeners.forEach((l) => l());
    },
    reset(next) {
      values = { ...next };
      version += 1;
      fieldListeners.forEach((set) => set.forEach((l) => l()));
      globalListeners.forEach((l) => l());
    },
    subscribeField(name, listener) {
      let set = fieldListeners.get(name);
      if (!set) fieldListeners.set(name, (set = new Set()));
      return add(set, listener);
    },
    subscribe: (listener) => add(globalListeners, listener),
  };
}

// ---- form state ---------------------------------------------------------------------------------

export interface FormState {
  fields: FormFieldDescriptor[];
  loading: boolean;
  error: string | null;
  activeFieldName: string | null;
  isDirty: boolean;
  validationErrors: Record<string, string>;
}

export const initialFormState: FormState = { fields: [], loading: false, error: null, activeFieldName: null, isDirty: false, validationErrors: {} };

export type FormAction =
  | { type: 'FETCH_START' }
  | { type: 'FETCH_SUCCESS'; fields: FormFieldDescriptor[] }
  | { type: 'FETCH_ERROR'; error: string }
  | { type: 'MARK_DIRTY' }
  | { type: 'SET_ACTIVE_FIELD'; name: string | null }
  | { type: 'SET_VALIDATION_ERRORS'; errors: Record<string, string> }
  | { type: 'CLEAR_VALIDATION_ERROR'; name: string }
  | { type: 'MARK_CLEAN' }
  | { type: 'RESET' };

const sameErrors = (a: Record<string, string>, b: Record<string, string>) => {
  const ka = Object.keys(a);
  return ka.length === Object.keys(b).length && ka.every((k) => b[k] === a[k]);
};

export function formReducer(state: FormState, action: FormAction): FormState {
  switch (action.type) {
    case 'FETCH_START':
      return { ...state, loading: true, error: null };
    case 'FETCH_SUCCESS':
      return { ...state, fields: action.fields, loading: false, isDirty: false };
    case 'FETCH_ERROR':
      return { ...state, loading: false, error: action.error };
    case 'MARK_DIRTY':
      return state.isDirty ? state : { ...state, isDirty: true };
    case 'SET_ACTIVE_FIELD':
      return { ...state, activeFieldName: action.name };
    case 'SET_VALIDATION_ERRORS':
      return sameErrors(state.validationErrors, action.errors) ? state : { ...state, validationErrors: action.errors };
    case 'CLEAR_VALIDATION_ERROR': {
      if (!(action.name in state.validationErrors)) return state;
      const errors = { ...state.validationErrors };
      delete errors[action.name];
      return { ...state, validationErrors: errors };
    }
    case 'MARK_CLEAN':
      return { ...state, isDirty: false };
    case 'RESET':
      return initialFormState;
  }
}

/** A value that counts as filled in: not empty, not blank and not "Off". */
export const isFilled = (value: string | undefined) => !!value && value.trim() !== '' && value !== 'Off';

export const isFillable = (f: FormFieldDescriptor) => f.type !== 'button' && f.type !== 'signature';

/** The messages of required fields left empty. */
export function requiredErrors(fields: readonly FormFieldDescriptor[], values: FormValues, message: (label: string) => string): Record<string, string> {
  const errors: Record<string, string> = {};
  for (const f of fields) if (f.required && isFillable(f) && !isFilled(values[f.name])) errors[f.name] = message(f.label);
  return errors;
}

/** The fields by the page of their first widget, pages ascending. */
export function fieldsByPage(fields: readonly FormFieldDescriptor[]): Map<number, FormFieldDescriptor[]> {
  const byPage = new Map<number, FormFieldDescriptor[]>();
  for (const f of fields) {
    const page = f.widgets[0]?.pageIndex ?? 0;
    const list = byPage.get(page) ?? [];
    list.push(f);
    byPage.set(page, list);
  }
  return new Map([...byPage.entries()].sort((a, b) => a[0] - b[0]));
}

/** Whether a checkbox value checks a widget: its export value, else "Yes". */
export const checkboxOn = (widget: FormWidget | undefined) => widget?.exportValue || 'Yes';

// ---- design -------------------------------------------------------------------------------------

/** A field drawn but not yet saved; its rectangle is in bottom-up page points. */
export interface PendingField {
  id: string;
  type: FormFieldType;
  name: string;
  label?: string;
  pageIndex: number;
  x: number;
  y: number;
  width: number;
  height: number;
  options?: string[];
  required?: boolean;
  multiline?: boolean;
  tooltip?: string;
  defaultValue?: string;
  fontSize?: number;
  maxLength?: number;
  multiSelect?: boolean;
  optionSize?: number;
  optionGap?: number;
  buttonAction?: string;
}

/** Staged changes of an existing field; x, y, width and height are top-down page points. */
export interface FieldModification {
  targetName: string;
  name?: string;
  type?: FormFieldType;
  options?: string[];
  required?: boolean;
  readOnly?: boolean;
  multiline?: boolean;
  tooltip?: string;
  defaultValue?: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
}

export interface DesignSnapshot {
  pending: PendingField[];
  modified: Record<string, FieldModification>;
  deleted: string[];
}

export const MAX_UNDO = 50;

/** The undo stack with one more snapshot, the oldest dropped beyond the limit. */
export function pushSnapshot(stack: readonly DesignSnapshot[], snapshot: DesignSnapshot): DesignSnapshot[] {
  const next = [...stack, snapshot];
  return next.length > MAX_UNDO ? next.slice(next.length - MAX_UNDO) : next;
}

const DEFAULT_NAMES: Record<string, string> = {
  text: 'Text field',
  checkbox: 'Checkbox',
  combobox: 'Dropdown',
  listbox: 'List',
  radio: 'Radio group',
  button: 'Button',
  signature: 'Signature',
};

/** A new pending field as the design keeps it: its id, its name, and options for choices. */
export function newPendingField(field: Omit<PendingField, 'id' | 'name'> & { name?: string }, n: number): PendingField {
  const name = field.name?.trim() || `${DEFAULT_NAMES[field.type] ?? 'Field'} ${n}`;
  const needsOptions = field.type === 'combobox' || field.type === 'listbox' || field.type === 'radio';
  const options = needsOptions && !(field.options && field.options.length > 0) ? ['Option 1', 'Option 2'] : field.options;
  return { ...field, id: `pending-${n}`, name, ...(options ? { options } : {}) };
}

/** Default sizes (points) of a field placed by a click. */
export const DEFAULT_SIZES: Record<FormFieldType, { width: number; height: number }> = {
  text: { width: 150, height: 24 },
  checkbox: { width: 16, height: 16 },
  combobox: { width: 150, height: 24 },
  listbox: { width: 150, height: 64 },
  radio: { width: 16, height: 16 },
  button: { width: 120, height: 28 },
  signature: { width: 200, height: 60 },
};

/** The fields as the design shows them: deleted ones left out, staged changes applied. */
export function effectiveFields(
  fields: readonly FormFieldDescriptor[],
  modified: Record<string, FieldModification>,
  deleted: readonly string[],
): FormFieldDescriptor[] {
  const gone = new Set(deleted);
  return fields
    .filter((f) => !gone.has(f.name))
    .map((f) => {
      const m = modified[f.name];
      if (!m) return f;
      const next: FormFieldDescriptor = {
        ...f,
        type: m.type ?? f.type,
        options: m.options ?? f.options,
        readOnly: m.readOnly ?? f.readOnly,
        multiline: m.multiline ?? f.multiline,
      };
      const first = f.widgets[0];
      if (first && first.cropBoxHeight !== undefined && m.x !== undefined && m.y !== undefined && m.width !== undefined && m.height !== undefined) {
        const bottom = first.cropBoxHeight - m.y - m.height;
        const dx = m.x - first.x;
        const dy = bottom - first.y;
        next.widgets = f.widgets.map((w, i) =>
          i === 0
            ? { ...w, x: m.x!, y: bottom, width: m.width!, height: m.height! }
            : w.pageIndex === first.pageIndex
              ? { ...w, x: w.x + dx, y: w.y + dy }
              : w,
        );
      }
      return next;
    });
}

/** The side of each radio option and the gap between them. */
export function radioLayout(n: number, height: number, width: number, size?: number, gap?: number): { size: number; gap: number } {
  let s = size && size > 0 ? size : gap !== undefined && gap >= 0 ? (height - (n - 1) * gap) / n : (0.75 * height) / n;
  s = Math.min(Math.max(s, 1), width);
  const g = gap !== undefined && gap >= 0 ? gap : n > 1 ? Math.max(0, (height - n * s) / (n - 1)) : 0;
  return { size: s, gap: g };
}

export interface SkippedEdit {
  operation: string;
  target?: string;
  reason: string;
}

/** The skipped edits a design save reports; an unreadable header counts as none. */
export function readSkippedEdits(header: string | null, totalHeader: string | null): { edits: SkippedEdit[]; total: number } {
  let edits: SkippedEdit[] = [];
  if (header) {
    try {
      const bytes = Uint8Array.from(atob(header), (c) => c.charCodeAt(0));
      const parsed: unknown = JSON.parse(new TextDecoder().decode(bytes));
      if (Array.isArray(parsed)) {
        edits = parsed
          .filter((e): e is Record<string, unknown> => !!e && typeof e === 'object')
          .map((e) => ({ operation: String(e.operation ?? ''), target: typeof e.target === 'string' && e.target ? e.target : undefined, reason: String(e.reason ?? '') }));
      }
    } catch {
      edits = [];
    }
  }
  const total = Number(totalHeader);
  return { edits, total: Number.isFinite(total) && total > 0 ? Math.floor(total) : 0 };
}

/** Points from screen pixels and back, rounded to 0.01 pt. */
export const roundPt = (v: number) => Math.round(v * 100) / 100;

/** A rectangle kept inside the page. */
export function clampRect(r: { x: number; y: number; width: number; height: number }, pageWidth: number, pageHeight: number) {
  const width = Math.min(r.width, pageWidth);
  const height = Math.min(r.height, pageHeight);
  return { x: Math.min(Math.max(r.x, 0), pageWidth - width), y: Math.min(Math.max(r.y, 0), pageHeight - height), width, height };
}

/** A screen offset turned back by `quarterTurns` clockwise quarter turns (the page's own and the view's together). */
export function unturnOffset(dx: number, dy: number, quarterTurns: number): { x: number; y: number } {
  const turns = ((quarterTurns % 4) + 4) % 4;
  const cos = [1, 0, -1, 0][turns];
  const sin = [0, 1, 0, -1][turns];
  return { x: dx * cos + dy * sin, y: -dx * sin + dy * cos };
}

/**
 * Where a pointer at (clientX, clientY) is on the unturned page, in pixels from its top left: `box` is the page's box
 * as shown (already turned), `size` the unturned page's size in pixels.
 */
export function unturnedPoint(
  clientX: number,
  clientY: number,
  box: { left: number; top: number; width: number; height: number },
  size: { width: number; height: number },
  quarterTurns: number,
): { x: number; y: number } {
  const off = unturnOffset(clientX - (box.left + box.width / 2), clientY - (box.top + box.height / 2), quarterTurns);
  return { x: size.width / 2 + off.x, y: size.height / 2 + off.y };
}

/** A rectangle in page points from the top left of the unturned page. */
export interface PageBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** How near (in pixels of the page view) an edge or centre must come to another field's to snap to it. */
export const SNAP_PX = 6;

/** The eight resize handles of a selected field: corners and edge midpoints, by compass direction. */
export const RESIZE_HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'] as const;
export type ResizeHandle = (typeof RESIZE_HANDLES)[number];

/** The edges and centres of other fields' boxes, across (x) and down (y): what a moving box snaps to. */
export function snapTargets(boxes: readonly PageBox[]): { x: number[]; y: number[] } {
  return {
    x: boxes.flatMap((b) => [b.left, b.left + b.width / 2, b.left + b.width]),
    y: boxes.flatMap((b) => [b.top, b.top + b.height / 2, b.top + b.height]),
  };
}

/** The nearest target within `within` of any of the moving positions: how far to shift and where the guide goes. */
function nearestSnap(moving: readonly number[], targets: readonly number[], within: number): { shift: number; guide: number } | null {
  let best: { shift: number; guide: number } | null = null;
  for (const m of moving)
    for (const t of targets) if (Math.abs(t - m) <= within && (!best || Math.abs(t - m) < Math.abs(best.shift))) best = { shift: t - m, guide: t };
  return best;
}

/** Guides shown while a box snaps: the x of a vertical line and the y of a horizontal one, null when not snapped. */
export interface SnapGuides {
  x: number | null;
  y: number | null;
}

/**
 * A whole box moved onto the nearest target: its left and top edges and its centre snap, and with `farEdges` its
 * right and bottom edges too.
 */
export function snapMove(box: PageBox, targets: { x: number[]; y: number[] }, within: number, farEdges: boolean): { box: PageBox; guides: SnapGuides } {
  const xs = [box.left, box.left + box.width / 2, ...(farEdges ? [box.left + box.width] : [])];
  const ys = [box.top, box.top + box.height / 2, ...(farEdges ? [box.top + box.height] : [])];
  const sx = nearestSnap(xs, targets.x, within);
  const sy = nearestSnap(ys, targets.y, within);
  return {
    box: { ...box, left: box.left + (sx?.shift ?? 0), top: box.top + (sy?.shift ?? 0) },
    guides: { x: sx?.guide ?? null, y: sy?.guide ?? null },
  };
}

/**
 * A box dragged by (dx, dy) points: as a whole without a handle, else only the edges the handle holds. Moving edges
 * snap to the targets within `within`; a box never gets narrower or lower than `minSize`.
 */
export function dragBox(
  box: PageBox,
  dx: number,
  dy: number,
  handle: ResizeHandle | null,
  targets: { x: number[]; y: number[] },
  within: number,
  minSize = 4,
): { box: PageBox; guides: SnapGuides } {
  if (!handle) return snapMove({ ...box, left: box.left + dx, top: box.top + dy }, targets, within, true);
  let [left, top, right, bottom] = [box.left, box.top, box.left + box.width, box.top + box.height];
  const guides: SnapGuides = { x: null, y: null };
  const edge = (value: number, axis: 'x' | 'y') => {
    const s = nearestSnap([value], targets[axis], within);
    if (s) guides[axis] = s.guide;
    return value + (s?.shift ?? 0);
  };
  if (handle.includes('w')) left = Math.min(edge(left + dx, 'x'), right - minSize);
  if (handle.includes('e')) right = Math.max(edge(right + dx, 'x'), left + minSize);
  if (handle.includes('n')) top = Math.min(edge(top + dy, 'y'), bottom - minSize);
  if (handle.includes('s')) bottom = Math.max(edge(bottom + dy, 'y'), top + minSize);
  return { box: { left, top, width: right - left, height: bottom - top }, guides };
}
