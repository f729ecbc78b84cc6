// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import {
  createValueStore,
  effectiveFields,
  formReducer,
  initialFormState,
  MAX_UNDO,
  newPendingField,
  pushSnapshot,
  radioLayout,
  readSkippedEdits,
  requiredErrors,
  dragBox,
  snapMove,
  snapTargets,
  unturnedPoint,
  widgetBox,
  type FormFieldDescriptor,
} from './formModel';

const field = (over: Partial<FormFieldDescriptor>): FormFieldDescriptor => ({
  name: 'f',
  label: 'f',
  type: 'text',
  value: '',
  options: null,
  displayOptions: null,
  required: false,
  readOnly: false,
  multiSelect: false,
  multiline: false,
  tooltip: null,
  widgets: [{ pageIndex: 0, x: 10, y: 700, width: 100, height: 20, cropBoxHeight: 800 }],
  buttonLabel: null,
  buttonAction: null,
  ...over,
});

describe('value store', () => {
  it('tells the field and then the global listeners only on a real change', () => {
    const store = createValueStore({ a: 'x' });
    const calls: string[] = [];
    store.subscribeField('a', () => calls.push('a'));
    store.subscribeField('b', () => calls.push('b'));
    store.subscribe(() => calls.push('all'));
    store.set('a', 'x');
    expect(calls).toEqual([]);
    expect(store.version()).toBe(0);
    const before = store.getAll();
    store.set('a', 'y');
    expect(calls).toEqual(['a', 'all']);
    expect(store.version()).toBe(1);
    expect(before).toEqual({ a: 'x' });
    expect(store.get('missing')).toBe('');
    calls.length = 0;
    store.reset({ b: '1' });
    expect(calls.sort()).toEqual(['a', 'all', 'b']);
    expect(store.get('a')).toBe('');
  });
});

describe('form reducer', () => {
  it.each([
    ['FETCH_START clears the error', { ...initialFormState, error: 'x' }, { type: 'FETCH_START' } as const, { loading: true, error: null }],
    ['FETCH_SUCCESS is clean', { ...initialFormState, isDirty: true, loading: true }, { type: 'FETCH_SUCCESS', fields: [] as FormFieldDescriptor[] } as const, { loading: false, isDirty: false }],
    ['FETCH_ERROR keeps the text', { ...initialFormState, loading: true }, { type: 'FETCH_ERROR', error: 'boom' } as const, { loading: false, error: 'boom' }],
  ])('%s', (_name, state, action, expected) => {
    expect(formReducer(state, action)).toMatchObject(expected);
  });

  it('keeps the same state for the same validation errors and removes one error', () => {
    const state = formReducer(initialFormState, { type: 'SET_VALIDATION_ERRORS', errors: { a: 'A is required' } });
    expect(formReducer(state, { type: 'SET_VALIDATION_ERRORS', errors: { a: 'A is required' } })).toBe(state);
    expect(formReducer(state, { type: 'CLEAR_VALIDATION_ERROR', name: 'a' }).validationErrors).toEqual({});
  });
});

describe('validation', () => {
  it.each([
    ['', true],
    ['   ', true],
    ['Off', true],
    ['Yes', false],
    ['text', false],
  ])('a required field holding %j has an error: %s', (value, hasError) => {
    const errors = requiredErrors([field({ name: 'n', label: 'Name', required: true })], { n: value }, (l) => `${l} is required`);
    expect(errors).toEqual(hasError ? { n: 'Name is required' } : {});
  });

  it('never asks for buttons or signatures', () => {
    const fields = [field({ name: 'b', type: 'button', required: true }), field({ name: 's', type: 'signature', required: true })];
    expect(requiredErrors(fields, {}, () => 'x')).toEqual({});
  });
});

describe('design', () => {
  it.each([
    ['text', undefined, 'Text field 3', undefined],
    ['combobox', undefined, 'Dropdown 3', ['Option 1', 'Option 2']],
    ['radio', '  Size ', 'Size', ['Option 1', 'Option 2']],
    ['listbox', undefined, 'List 3', ['a']],
  ] as const)('a new %s field named %j is called %j with options %j', (type, name, expected, options) => {
    const given = type === 'listbox' ? ['a'] : undefined;
    const p = newPendingField({ type, name, pageIndex: 0, x: 0, y: 0, width: 1, height: 1, options: given }, 3);
    expect(p.id).toBe('pending-3');
    expect(p.name).toBe(expected);
    expect(p.options).toEqual(options);
  });

  it('keeps at most the last 50 snapshots', () => {
    let stack = [] as ReturnType<typeof pushSnapshot>;
    for (let i = 0; i < MAX_UNDO + 1; i += 1) stack = pushSnapshot(stack, { pending: [], modified: {}, deleted: [String(i)] });
    expect(stack).toHaveLength(MAX_UNDO);
    expect(stack[0].deleted).toEqual(['1']);
  });

  it('moves every widget on the first page with a staged rectangle, turned bottom-up', () => {
    const f = field({
      name: 'r',
      type: 'radio',
      widgets: [
        { pageIndex: 0, x: 10, y: 700, width: 10, height: 10, cropBoxHeight: 800 },
        { pageIndex: 0, x: 10, y: 680, width: 10, height: 10, cropBoxHeight: 800 },
        { pageIndex: 1, x: 5, y: 5, width: 10, height: 10, cropBoxHeight: 800 },
      ],
    });
    const [moved] = effectiveFields([f, field({ name: 'gone' })], { r: { targetName: 'r', x: 50, y: 100, width: 20, height: 20 } }, ['gone']);
    expect(moved.widgets.map((w) => [w.x, w.y, w.width])).toEqual([
      [50, 680, 20],
      [50, 660, 10],
      [5, 5, 10],
    ]);
    expect(widgetBox(moved.widgets[0])).toEqual({ left: 50, top: 100, width: 20, height: 20 });
  });

  it.each([
    [3, 90, 20, undefined, undefined, { size: 20, gap: 15 }],
    [3, 90, 100, 10, undefined, { size: 10, gap: 30 }],
    [2, 50, 100, undefined, 10, { size: 20, gap: 10 }],
    [1, 40, 100, undefined, undefined, { size: 30, gap: 0 }],
  ])('%i radio options in %i × %i (size %s, gap %s)', (n, h, w, size, gap, expected) => {
    expect(radioLayout(n, h, w, size, gap)).toEqual(expected);
  });

  it.each([
    ['three listed of seven', btoa(JSON.stringify([{ operation: 'add', target: 'a', reason: 'r' }, { operation: 'modify', reason: 'x' }, { operation: 'delete', target: 'c', reason: 'y' }])), '7', 3, 7],
    ['not base64 JSON', '%%%', '2', 0, 2],
    ['missing', null, null, 0, 0],
  ])('skipped edits header: %s', (_name, header, total, count, expectedTotal) => {
    const read = readSkippedEdits(header, total);
    expect(read.edits).toHaveLength(count);
    expect(read.total).toBe(expectedTotal);
  });
});


describe('pointer on a turned page', () => {
  // An unturned page of 300 x 500 px; the pointer 30 px right of and 40 px below its shown top left corner.
  it.each([
    [0, { width: 300, height: 500 }, { x: 30, y: 40 }],
    // Turned a quarter clockwise the page is 500 wide: its shown left edge is the page's bottom edge.
    [1, { width: 500, height: 300 }, { x: 40, y: 470 }],
    [2, { width: 300, height: 500 }, { x: 270, y: 460 }],
    [3, { width: 500, height: 300 }, { x: 260, y: 30 }],
    [5, { width: 500, height: 300 }, { x: 40, y: 470 }],
  ])('%i quarter turns', (turns, shown, expected) => {
    const p = unturnedPoint(100 + 30, 200 + 40, { left: 100, top: 200, ...shown }, { width: 300, height: 500 }, turns);
    expect(p.x).toBeCloseTo(expected.x);
    expect(p.y).toBeCloseTo(expected.y);
  });
});

describe('snapping and resizing in the design layer', () => {
  // Another field from (100, 50) to (200, 70); boxes snap within 6 points.
  const targets = snapTargets([{ left: 100, top: 50, width: 100, height: 20 }]);
  const box = { left: 0, top: 200, width: 40, height: 10 };
  it.each([
    ['a move whose left edge comes 4 pt from the other left edge snaps onto it', 104, 0, null, { left: 100, top: 200, width: 40, height: 10 }, { x: 100, y: null }],
    ['a move whose right edge comes 3 pt from the other centre snaps by that edge', 113, 0, null, { left: 110, top: 200, width: 40, height: 10 }, { x: 150, y: null }],
    ['a move further than 6 pt from everything stays where it is', 93, -100, null, { left: 93, top: 100, width: 40, height: 10 }, { x: null, y: null }],
    ['the south-east handle moves only the right and bottom edges', 108, 0, 'se', { left: 0, top: 200, width: 150, height: 10 }, { x: 150, y: null }],
    ['the west handle never makes the box narrower than 4 pt', 60, 0, 'w', { left: 36, top: 200, width: 4, height: 10 }, { x: null, y: null }],
    ['the north handle snaps the top edge', 0, -129, 'n', { left: 0, top: 70, width: 40, height: 140 }, { x: null, y: 70 }],
  ] as const)('%s', (_name, dx, dy, handle, want, guides) => {
    const got = dragBox(box, dx, dy, handle, targets, 6);
    expect(got.box).toEqual(want);
    expect(got.guides).toEqual(guides);
  });

  it('a drawn box snaps by its left edge or centre, not its right edge', () => {
    expect(snapMove({ left: 97, top: 0, width: 30, height: 10 }, targets, 6, false).box.left).toBe(100);
    expect(snapMove({ left: 56, top: 0, width: 40, height: 10 }, targets, 6, false).guides.x).toBeNull();
  });
});
