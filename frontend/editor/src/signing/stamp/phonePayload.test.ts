import { describe, expect, it, vi } from 'vitest';
import { readPhoneSignaturePayload } from './phonePayload';

const json = (value: unknown, name = 'signature-text.json') => new File([JSON.stringify(value)], name, { type: 'application/json' });

describe('what a phone sends', () => {
  it.each([
    ['a known font and colour', { text: ' Ada ', fontFamily: 'Courier', color: '#1d4ed8' }, { kind: 'text', text: 'Ada', fontFamily: 'Courier', color: '#1d4ed8' }],
    ['an unknown font and a short colour', { text: 'Ada', fontFamily: 'Comic', color: '#12345' }, { kind: 'text', text: 'Ada', fontFamily: 'Helvetica', color: '#000000' }],
    ['a text of 250 characters', { text: 'x'.repeat(250) }, { kind: 'text', text: 'x'.repeat(200), fontFamily: 'Helvetica', color: '#000000' }],
    ['blank text', { text: '   ' }, null],
    ['no text at all', { fontFamily: 'Courier' }, null],
  ])('typed: %s', async (_name, value, expected) => {
    expect(await readPhoneSignaturePayload(json(value))).toEqual(expected);
  });

  it('malformed JSON and other files are ignored; images are photos or drawings by name', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await readPhoneSignaturePayload(new File(['{'], 'signature-text.json', { type: 'application/json' }))).toBeNull();
    expect(await readPhoneSignaturePayload(new File(['x'], 'notes.txt', { type: 'text/plain' }))).toBeNull();
    const png = (name: string) => new File([new Uint8Array([137, 80])], name, { type: 'image/png' });
    expect(await readPhoneSignaturePayload(png('signature-photo.png'))).toMatchObject({ kind: 'photo', dataUrl: expect.stringMatching(/^data:image\/png/) });
    expect(await readPhoneSignaturePayload(png('signature-draw.png'))).toMatchObject({ kind: 'draw' });
  });
});
