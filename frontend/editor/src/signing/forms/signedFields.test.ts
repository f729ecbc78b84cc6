// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { FormFieldDescriptor } from './formModel';
import { pairButtonAppearances, pairSignatures, pdfDate } from './signedFields';

function field(name: string, type: FormFieldDescriptor['type'] = 'signature'): FormFieldDescriptor {
  return {
    name,
    label: name,
    type,
    value: '',
    options: null,
    displayOptions: null,
    required: false,
    readOnly: true,
    multiSelect: false,
    multiline: false,
    tooltip: null,
    widgets: [{ pageIndex: 0, x: 0, y: 0, width: 100, height: 40 }],
    buttonLabel: null,
    buttonAction: null,
  };
}

describe('signature fields and the signatures of a document', () => {
  const approve = { reason: 'Approved', time: "D:20260102030405+01'00'" };
  const review = { reason: 'Reviewed', time: 'D:20260203040506Z' };

  it.each([
    ['two fields, two signatures: each field its own signature', [field('a'), field('b')], [approve, review],
      [{ signed: true, signedReason: 'Approved', signedTime: '2026-01-02T02:04:05.000Z' }, { signed: true, signedReason: 'Reviewed', signedTime: '2026-02-03T04:05:06.000Z' }]],
    ['two fields, one signature: both signed, without a reason', [field('a'), field('b')], [approve],
      [{ signed: true, signedReason: '', signedTime: '' }, { signed: true, signedReason: '', signedTime: '' }]],
    ['no signature: nothing is signed', [field('a')], [], [{}]],
  ])('%s', (_name, fields, signatures, expected) => {
    const out = pairSignatures(fields, signatures);
    expect(out.map((f) => ({ signed: f.signed, signedReason: f.signedReason, signedTime: f.signedTime }))).toEqual(
      expected.map((e) => ({ signed: undefined, signedReason: undefined, signedTime: undefined, ...e })),
    );
  });

  it('pairs by position among the signature fields only, leaving other fields alone', () => {
    const out = pairSignatures([field('name', 'text'), field('a'), field('b')], [approve, review]);
    expect(out[0].signed).toBeUndefined();
    expect(out[2].signedReason).toBe('Reviewed');
  });

  it('reads PDF dates with and without a zone, and refuses others', () => {
    expect(pdfDate('D:20261217114934Z')).toBe('2026-12-17T11:49:34.000Z');
    expect(pdfDate("D:20261217114934-05'30'")).toBe('2026-12-17T17:19:34.000Z');
    expect(pdfDate('yesterday')).toBe('');
  });
});

describe('push-button looks', () => {
  const look = (fieldName: string, pageIndex: number, x: number) => ({ fieldName, pageIndex, x, y: 0, width: 10, height: 10, sourcePageWidth: 200, sourcePageHeight: 300, dataUrl: `data:${fieldName}-${pageIndex}-${x}` });
  it('pairs each widget with the look of its own field on its own page, in order; others are left alone', () => {
    const go = { ...field('go', 'button'), widgets: [0, 1, 0].map((pageIndex, i) => ({ pageIndex, x: i, y: 0, width: 10, height: 10 })) };
    const paired = pairButtonAppearances([go, field('sig'), field('other', 'button')], [look('go', 0, 5), look('go', 1, 6), look('go', 0, 7), look('sig', 0, 1), look('elsewhere', 0, 1)]);
    expect(paired[0].widgets.map((w) => w.appearance?.dataUrl)).toEqual(['data:go-0-5', 'data:go-1-6', 'data:go-0-7']);
    expect(paired[1].widgets[0].appearance).toBeUndefined();
    expect(paired[2].widgets[0].appearance).toBeUndefined();
  });
});
