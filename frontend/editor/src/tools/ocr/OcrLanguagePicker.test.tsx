import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { createInstance } from 'i18next';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { apiClient } from '../../services/http';
import { OcrLanguagePicker } from './OcrSettings';

async function i18nFor(language: string) {
  const i18n = createInstance();
  await i18n.use(initReactI18next).init({ lng: language, resources: {}, interpolation: { escapeValue: false } });
  return i18n;
}

function Harness({ initial, changes }: { initial: string[]; changes: string[][] }) {
  const [value, setValue] = useState(initial);
  return (
    <OcrLanguagePicker
      value={value}
      onChange={(next) => {
        changes.push(next);
        setValue(next);
      }}
    />
  );
}

const offering = (languages: string[]) =>
  vi.spyOn(apiClient, 'get').mockResolvedValue({ data: { languages }, status: 200, headers: new Headers() } as never);

const codes = () => screen.getAllByRole('checkbox').map((box) => box.getAttribute('data-code'));
const checked = () => screen.getAllByRole('checkbox').filter((box) => (box as HTMLInputElement).checked).map((box) => box.getAttribute('data-code'));

describe('OCR language picker', () => {
  afterEach(() => vi.restoreAllMocks());

  it('lists the server languages by name and picks the interface language once', async () => {
    const get = offering(['fra', 'deu', 'eng']);
    const changes: string[][] = [];
    render(
      <I18nextProvider i18n={await i18nFor('de-DE')}>
        <Harness initial={[]} changes={changes} />
      </I18nextProvider>,
    );
    await waitFor(() => expect(codes()).toHaveLength(3));
    expect(get).toHaveBeenCalledWith('/api/v1/ui-data/ocr-pdf', expect.anything());
    // Named in the interface language (German: Deutsch, Englisch, Französisch), sorted by that name.
    expect(codes()).toEqual(['deu', 'eng', 'fra']);
    await waitFor(() => expect(checked()).toEqual(['deu']));
    // Taking it away again does not bring it back.
    act(() => fireEvent.click(screen.getByRole('checkbox', { checked: true })));
    await waitFor(() => expect(checked()).toEqual([]));
    expect(changes).toEqual([['deu'], []]);
  });

  it('keeps a choice already made, and picks nothing the server does not offer', async () => {
    offering(['eng', 'fra']);
    const changes: string[][] = [];
    render(
      <I18nextProvider i18n={await i18nFor('de-DE')}>
        <Harness initial={['fra']} changes={changes} />
      </I18nextProvider>,
    );
    await waitFor(() => expect(codes()).toHaveLength(2));
    expect(checked()).toEqual(['fra']);
    expect(changes).toEqual([]);
  });

  it('a failed fetch is logged and leaves an empty list', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(apiClient, 'get').mockRejectedValue(new Error('offline'));
    render(
      <I18nextProvider i18n={await i18nFor('en-US')}>
        <Harness initial={[]} changes={[]} />
      </I18nextProvider>,
    );
    await screen.findByText('No languages available');
    expect(error).toHaveBeenCalledWith('[LanguagePicker] Fetch failed with error:', expect.any(Error));
  });
});
