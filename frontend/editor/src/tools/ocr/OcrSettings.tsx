// The OCR settings: the languages the server offers, the mode, the text layer and the extra steps.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { Checkbox, Chip, TextInput } from '../../app/kit';
import { apiClient } from '../../services/http';
import type { ToolSettingsProps } from '../content/SettingsToolPanel';
import { ButtonSelector, ToggleSwitch } from '../shared/widgets/settingWidgets';
import { browserCodesForOcr, ocrDisplayName, ocrLanguagesForBrowserLocale } from './ocrLanguages';
import { OCR_LANGUAGES_PATH, type OcrOption, type OcrParameters } from './ocrOperation';

/** A language's name: its own translation, else the browser's name for it, else the table's English name. */
export function ocrLanguageLabel(code: string, t: TFunction, exists: (key: string) => boolean, uiLanguage: string): string {
  const own = `lang.${code}`;
  if (exists(own)) return t(own);
  const tag = browserCodesForOcr(code)[0];
  if (tag) {
    try {
      const name = new Intl.DisplayNames([uiLanguage || 'en'], { type: 'language' }).of(tag);
      if (name && name.toLowerCase() !== tag.toLowerCase()) return name;
    } catch {
      // no names for this interface language: the table's name below
    }
  }
  const fallback = `ocr.languages.${code}`;
  return exists(fallback) ? t(fallback) : ocrDisplayName(code);
}

/** The server's OCR languages; null while loading, [] when the server offers none or cannot be asked. */
function useServerOcrLanguages(): string[] | null {
  const [languages, setLanguages] = useState<string[] | null>(null);
  useEffect(() => {
    let live = true;
    apiClient
      .get<{ languages?: unknown }>(OCR_LANGUAGES_PATH, { suppressErrorToast: true, skipAuthRedirect: true })
      .then((response) => {
        const list = response.data?.languages;
        if (live) setLanguages(Array.isArray(list) ? list.filter((c): c is string => typeof c === 'string') : []);
      })
      .catch((error: unknown) => {
        console.error('[LanguagePicker] Fetch failed with error:', error);
        if (live) setLanguages([]);
      });
    return () => {
      live = false;
    };
  }, []);
  return languages;
}

export function OcrLanguagePicker({ value, onChange, disabled = false }: { value: string[]; onChange: (languages: string[]) => void; disabled?: boolean }) {
  const { t, i18n } = useTranslation();
  const offered = useServerOcrLanguages();
  const [filter, setFilter] = useState('');
  const preselected = useRef(false);
  const exists = (key: string) => i18n.exists(key);
  const named = useMemo(
    () =>
      (offered ?? [])
        .map((code) => ({ code, name: ocrLanguageLabel(code, t, (key) => i18n.exists(key), i18n.language) }))
        .sort((a, b) => a.name.localeCompare(b.name, i18n.language)),
    [offered, t, i18n, i18n.language],
  );
  // Once, when nothing is chosen yet: the language matching the interface's.
  useEffect(() => {
    if (preselected.current || offered === null) return;
    preselected.current = true;
    if (value.length > 0) return;
    const match = ocrLanguagesForBrowserLocale(i18n.language).filter((code) => offered.includes(code));
    if (match.length > 0) onChange(match);
  }, [offered, value, onChange, i18n.language]);

  const toggle = (code: string, on: boolean) => onChange(on ? [...value.filter((c) => c !== code), code] : value.filter((c) => c !== code));
  const shown = named.filter((l) => filter.trim() === '' || l.name.toLowerCase().includes(filter.trim().toLowerCase()) || l.code.includes(filter.trim().toLowerCase()));
  return (
    <div className="tool-setting" data-testid="ocr-languages">
      <span className="tool-setting__label">{t('ocr.languages.label', 'Languages')}</span>
      {value.length > 0 && (
        <div className="content-chips" data-testid="ocr-chosen-languages">
          {value.map((code) => (
            <Chip
              key={code}
              label={ocrLanguageLabel(code, t, exists, i18n.language)}
              onRemove={disabled ? undefined : () => toggle(code, false)}
              removeLabel={t('ocr.languages.remove', 'Remove language')}
            />
          ))}
        </div>
      )}
      {offered === null ? (
        <span className="content-hint">{t('loading', 'Loading...')}</span>
      ) : (
        <>
          <TextInput
            value={filter}
            disabled={disabled}
            placeholder={t('ocr.languages.search', 'Search languages')}
            aria-label={t('ocr.languages.search', 'Search languages')}
            onChange={(event) => setFilter(event.target.value)}
          />
          <div className="content-list" role="group" aria-label={t('ocr.languages.label', 'Languages')}>
            {shown.length === 0 && <span className="content-hint">{t('ocr.languages.none', 'No languages available')}</span>}
            {shown.map((l) => (
              <Checkbox
                key={l.code}
                label={l.name}
                data-code={l.code}
                checked={value.includes(l.code)}
                disabled={disabled}
                onChange={(event) => toggle(l.code, event.target.checked)}
              />
            ))}
          </div>
        </>
      )}
      <span className="content-hint">{t('ocr.languages.hint', 'More languages appear here once their Tesseract language files are added to the server.')}</span>
    </div>
  );
}

export default function OcrSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<OcrParameters>) {
  const { t } = useTranslation();
  const options: { value: OcrOption; label: string; description: string }[] = [
    { value: 'sidecar', label: t('ocr.options.sidecar', 'Also create a text file'), description: t('ocr.options.sidecarDesc', 'The recognised text comes back beside the PDF in a ZIP.') },
    { value: 'deskew', label: t('ocr.options.deskew', 'Straighten pages'), description: t('ocr.options.deskewDesc', 'Turns slightly crooked scans upright before reading them.') },
    { value: 'clean', label: t('ocr.options.clean', 'Clean pages before reading'), description: t('ocr.options.cleanDesc', 'Removes specks and scanner noise for the recognition only.') },
    { value: 'cleanFinal', label: t('ocr.options.cleanFinal', 'Keep the cleaned pages'), description: t('ocr.options.cleanFinalDesc', 'The cleaned pages replace the originals in the result.') },
    { value: 'removeImagesAfter', label: t('ocr.options.removeImagesAfter', 'Remove pictures after OCR'), description: t('ocr.options.removeImagesAfterDesc', 'Keeps only the recognised text: a much smaller file.') },
  ];
  return (
    <div className="tool-step__content" data-testid="ocr-settings">
      <OcrLanguagePicker value={p.languages} onChange={(value) => onParameterChange('languages', value)} disabled={disabled} />
      <ButtonSelector<OcrParameters['ocrType']>
        label={t('ocr.mode.label', 'Mode')}
        value={p.ocrType}
        onChange={(value) => onParameterChange('ocrType', value)}
        disabled={disabled}
        testId="ocr-mode"
        options={[
          { value: 'skip-text', label: t('ocr.mode.skip', 'Auto (skip text layers)') },
          { value: 'force-ocr', label: t('ocr.mode.force', 'Force (re-OCR all, replace text)') },
          { value: 'Normal', label: t('ocr.mode.strict', 'Strict (abort if text found)') },
        ]}
      />
      <ButtonSelector<string>
        label={t('ocr.render.label', 'Text layer')}
        value={p.ocrRenderType}
        onChange={(value) => onParameterChange('ocrRenderType', value)}
        disabled={disabled}
        options={[
          { value: 'hocr', label: t('ocr.render.hocr', 'Placed word by word') },
          { value: 'sandwich', label: t('ocr.render.sandwich', 'Separate text page layer') },
        ]}
      />
      {options.map((o) => (
        <ToggleSwitch
          key={o.value}
          checked={p.additionalOptions.includes(o.value)}
          onChange={(on) => onParameterChange('additionalOptions', on ? [...p.additionalOptions.filter((v) => v !== o.value), o.value] : p.additionalOptions.filter((v) => v !== o.value))}
          disabled={disabled}
          label={o.label}
          description={o.description}
          testId={`ocr-option-${o.value}`}
        />
      ))}
    </div>
  );
}
