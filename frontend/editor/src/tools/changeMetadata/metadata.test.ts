import { describe, expect, it } from 'vitest';
import { fromPickerValue, toPickerValue } from './ChangeMetadataPanel';
import { metadataFromInfo, pdfDateToText } from './extractPdfMetadata';
import { defaultChangeMetadataParameters, metadataToApiParams, validateMetadata } from './metadataTool';

describe('reading document information', () => {
  it.each([
    // the offset is ignored: the written wall-clock time is shown as local time
    ['D:20240102030405+01\'00\'', '2024/01/02 03:04:05'],
    ['D:20240102', '2024/01/02 00:00:00'],
    ['D:2024', '2024/01/01 00:00:00'],
    ['D:garbage', ''],
    ['not a date', ''],
    ['', ''],
    [undefined, ''],
  ])('date %j reads %j', (value, text) => expect(pdfDateToText(value)).toBe(text));

  it('takes texts, names the trapped value only from a name, and lists non-empty custom entries', () => {
    const m = metadataFromInfo({
      Title: 'Plan',
      Author: 42,
      Trapped: 'True',
      Custom: { Department: 'Finance', Empty: '', Nothing: null, Flag: { name: 'Yes' } },
    });
    expect(m).toMatchObject({ title: 'Plan', author: '', trapped: 'Unknown' });
    expect(m.customMetadata).toEqual([
      { key: 'Department', value: 'Finance', id: 'custom1' },
      { key: 'Flag', value: 'Yes', id: 'custom2' },
    ]);
    expect(metadataFromInfo({ Trapped: { name: 'false' } }).trapped).toBe('False');
  });
});

describe('metadata request', () => {
  it('numbers only the complete custom entries and sends empty dates as empty texts', () => {
    const fields = metadataToApiParams({
      ...defaultChangeMetadataParameters,
      title: 'T',
      customMetadata: [
        { key: ' a ', value: ' 1 ', id: 'custom1' },
        { key: 'b', value: ' ', id: 'custom2' },
        { key: 'c', value: '3', id: 'custom3' },
      ],
    });
    expect(fields).toMatchObject({
      title: 'T',
      creationDate: '',
      'allRequestParams[customKey1]': 'a',
      'allRequestParams[customValue1]': '1',
      'allRequestParams[customKey2]': 'c',
      'allRequestParams[customValue2]': '3',
    });
    expect(fields).not.toHaveProperty('allRequestParams[customKey3]');
  });

  it.each([
    [{}, false],
    [{ deleteAll: true }, true],
    [{ author: '  ' }, false],
    [{ author: 'x' }, true],
    [{ trapped: 'True' as const }, true],
    [{ modificationDate: '2024/01/01 00:00:00' }, true],
    [{ customMetadata: [{ key: 'k', value: '', id: 'custom9' }] }, false],
  ])('%j valid: %s', (patch, valid) => expect(validateMetadata({ ...defaultChangeMetadataParameters, ...patch })).toBe(valid));

  it('turns the date-time field value into the request form and back', () => {
    expect(fromPickerValue('2024-05-06T07:08')).toBe('2024/05/06 07:08:00');
    expect(fromPickerValue('')).toBeNull();
    expect(toPickerValue('2024/05/06 07:08:09')).toBe('2024-05-06T07:08:09');
  });
});
