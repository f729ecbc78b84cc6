import { describe, expect, it, vi } from 'vitest';

vi.mock('../../documents/engine', () => ({ pdfiumEngine: {}, PdfiumFieldType: {} }));

const { copyOfField, saveErrorText } = await import('./FormFillPanel');
const { ApiError } = await import('../../services/http');

const reply = (status: number, bodyText: string) =>
  new ApiError('failed', 'ERR_BAD_RESPONSE', { method: 'POST', url: '/x', body: null, suppressErrorToast: true, skipAuthRedirect: false }, {
    status,
    statusText: '',
    headers: new Headers(),
    data: null,
    bodyText,
  });

describe('save failure text', () => {
  it.each([
    ['a JSON detail', reply(400, '{"detail":"Bad field"}'), 'Bad field'],
    ['a JSON message before error', reply(500, '{"message":"Broken","error":"x"}'), 'Broken'],
    ['a plain text body', reply(500, 'Server exploded'), 'Server exploded'],
    ['a 413 saying nothing better', reply(413, '{}'), 'File too large. Try reducing the PDF size first.'],
    ['a plain error', new Error('offline'), 'offline'],
    ['nothing known', 42, 'Could not apply the changes'],
  ])('%s', (_name, error, expected) => {
    expect(saveErrorText(error, 'Could not apply the changes')).toBe(expected);
  });
});

describe('copying a field', () => {
  const field = {
    name: 'city',
    label: 'city',
    type: 'combobox' as const,
    value: '',
    options: ['a', 'b'],
    displayOptions: null,
    required: true,
    readOnly: false,
    multiSelect: false,
    multiline: false,
    tooltip: null,
    widgets: [{ pageIndex: 1, x: 10, y: 20, width: 30, height: 40, cropBoxHeight: 800 }],
    buttonLabel: null,
    buttonAction: null,
  };
  const pending = { id: 'pending-2', type: 'text' as const, name: 'Text field 2', pageIndex: 0, x: 1, y: 2, width: 3, height: 4 };
  const form = { pendingFields: [pending], state: { fields: [field] } } as never;

  it('takes an existing field’s kind, first rectangle and options, leaving the field itself alone', () => {
    expect(copyOfField('city', form)).toEqual({ name: 'city', type: 'combobox', pageIndex: 1, x: 10, y: 20, width: 30, height: 40, options: ['a', 'b'], required: true, multiline: false });
    expect(field.widgets[0]).toEqual({ pageIndex: 1, x: 10, y: 20, width: 30, height: 40, cropBoxHeight: 800 });
  });

  it('takes a drawn field’s record without its id; an unknown selection copies nothing', () => {
    expect(copyOfField('__pending__:pending-2', form)).toEqual({ type: 'text', name: 'Text field 2', pageIndex: 0, x: 1, y: 2, width: 3, height: 4 });
    expect(copyOfField('nope', form)).toBeNull();
  });
});
