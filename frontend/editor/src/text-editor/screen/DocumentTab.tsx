import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Checkbox, SegmentedControl } from '../../app/kit';
import type { GroupingMode, RunSnapshot } from '../model/types';
import type { EditorState, EditorStore, PageSnapshot } from '../store/editorStore';
import { fontStatus, fontUses, fontsList, fontsSummary, missingGlyphs, type FontEntry } from './fontsList';
import { DICTIONARY_LANGUAGES, saveSpellcheck, useSpellcheck } from './spellcheck';

// The Document tab of the inspector: what the document holds, its fonts and how well new text can be
// typed in them, and the editor's document-wide settings.

export interface OcrAction {
  available: boolean;
  running: boolean;
  run: () => void;
}

/** A page that is one scanned picture: no text of its own and an image over most of it. */
export function isScannedPage(page: PageSnapshot): boolean {
  if (!page.loaded || page.runs.length) return false;
  const area = page.width * page.height;
  return area > 0 && page.images.some((i) => i.bounds.width * i.bounds.height >= 0.5 * area);
}

function useFontEntries(store: EditorStore, pages: readonly PageSnapshot[]): FontEntry[] | null {
  const [entries, setEntries] = useState<FontEntry[] | null>(null);
  const runs = useMemo(() => pages.flatMap((p) => p.runs), [pages]);
  useEffect(() => {
    const doc = store.document;
    if (!doc) return;
    let live = true;
    void fontUses(doc, runs).then((uses) => {
      if (live) setEntries(fontsList(uses));
    });
    return () => {
      live = false;
    };
  }, [store, runs]);
  return entries;
}

function FontsSection({ store, pages }: { store: EditorStore; pages: readonly PageSnapshot[] }) {
  const { t } = useTranslation();
  const entries = useFontEntries(store, pages);
  if (!entries) return null;
  const summary = fontsSummary(entries);
  const statusText = {
    standard: t('pdfTextEditor.document.status.standard', 'standard'),
    subset: t('pdfTextEditor.document.status.subset', 'subset'),
    embedded: t('pdfTextEditor.document.status.embedded', 'embedded'),
  };
  return (
    <section className="pte-doc-fonts" data-testid="text-editor-fonts">
      <h4>{t('pdfTextEditor.document.fonts', 'Fonts')}</h4>
      <p className="pte-doc-summary" data-testid="text-editor-fonts-summary" data-kind={summary.kind}>
        <strong>
          {summary.kind === 'all'
            ? t('pdfTextEditor.document.allGlyphs', 'All glyphs')
            : summary.kind === 'embedded'
              ? t('pdfTextEditor.document.embedded', 'Embedded')
              : t('pdfTextEditor.document.withGaps', { count: summary.count, defaultValue: '{{count}} with gaps' })}
        </strong>{' '}
        {summary.kind === 'all'
          ? t('pdfTextEditor.document.allGlyphsNote', 'Every font includes the full alphabet and digits - type freely.')
          : summary.kind === 'embedded'
            ? t('pdfTextEditor.document.embeddedNote', "Existing text edits perfectly. A new character an embedded font doesn't include falls back to a standard font.")
            : t('pdfTextEditor.document.withGapsNote', {
                count: summary.count,
                defaultValue: '{{count}} fonts missing some letters or numbers - typing those uses a standard fallback font.',
              })}
      </p>
      <ul className="pte-doc-font-list">
        {entries.map((font) => (
          <li key={`${font.name}:${font.status}`} data-testid="text-editor-font" data-name={font.name} data-status={font.status}>
            <span className="pte-doc-font-name">{font.name}</span> <span className="pte-doc-font-status">{statusText[font.status]}</span>
            <div className="pte-note">{t('pdfTextEditor.document.onPages', { pages: font.pages.join(', '), defaultValue: 'Pages {{pages}}' })}</div>
            {font.missing !== null && (
              <div className="pte-note" data-testid="text-editor-font-missing">
                {font.missing.length
                  ? t('pdfTextEditor.document.missing', { glyphs: font.missing.join(''), defaultValue: 'Missing: {{glyphs}}' })
                  : t('pdfTextEditor.document.complete', 'All letters & numbers present')}
              </div>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}

function languageName(tag: string, interfaceLanguage: string): string {
  try {
    return new Intl.DisplayNames([interfaceLanguage, 'en'], { type: 'language', languageDisplay: 'standard' }).of(tag) ?? tag;
  } catch {
    return tag;
  }
}

export function SpellcheckSettings() {
  const { t, i18n } = useTranslation();
  const pref = useSpellcheck();
  return (
    <>
      <Checkbox
        label={t('pdfTextEditor.spellcheck.enabled', 'Check spelling as you type')}
        checked={pref.enabled}
        data-testid="text-editor-spellcheck"
        onChange={(e) => saveSpellcheck({ ...pref, enabled: e.currentTarget.checked })}
      />
      <label className="pte-field">
        <span>{t('pdfTextEditor.spellcheck.language', 'Dictionary language')}</span>
        <select
          className="pte-select"
          value={DICTIONARY_LANGUAGES.includes(pref.lang as (typeof DICTIONARY_LANGUAGES)[number]) ? pref.lang : 'auto'}
          data-testid="text-editor-spellcheck-language"
          onChange={(e) => saveSpellcheck({ ...pref, lang: e.target.value })}
        >
          {DICTIONARY_LANGUAGES.map((tag) => (
            <option key={tag} value={tag}>
              {tag === 'auto' ? t('pdfTextEditor.spellcheck.automatic', 'Automatic') : languageName(tag, i18n.language)}
            </option>
          ))}
        </select>
      </label>
    </>
  );
}

export function DocumentTab({ store, state, currentPage, ocr }: { store: EditorStore; state: EditorState; currentPage: number; ocr: OcrAction }) {
  const { t } = useTranslation();
  // Counting and listing fonts needs every page read.
  useEffect(() => {
    if (state.hasDocument) store.ensureAllPages();
  }, [store, state.hasDocument]);
  const pages = state.pages;
  const textBoxes = pages.reduce((n, p) => n + p.runs.length, 0);
  const images = pages.reduce((n, p) => n + p.images.length, 0);
  const scanned = pages[currentPage] ? isScannedPage(pages[currentPage]) : false;
  return (
    <div className="pte-doc" data-testid="text-editor-document">
      <dl className="pte-doc-counts">
        <dt>{t('pdfTextEditor.document.pages', 'Pages')}</dt>
        <dd data-testid="text-editor-count-pages">{state.pageCount}</dd>
        <dt>{t('pdfTextEditor.document.textBoxes', 'Text boxes')}</dt>
        <dd data-testid="text-editor-count-runs">{textBoxes}</dd>
        <dt>{t('pdfTextEditor.document.images', 'Images')}</dt>
        <dd data-testid="text-editor-count-images">{images}</dd>
      </dl>
      {scanned && (
        <div className="pte-doc-scanned" data-testid="text-editor-scanned-page">
          <p className="pte-note">
            {t('pdfTextEditor.document.scannedPage', 'This page is a scanned image with no text to edit. Run OCR first to make its text editable.')}
          </p>
          <Button variant="secondary" onClick={ocr.run} loading={ocr.running} disabled={!ocr.available || ocr.running}>
            {t('pdfTextEditor.inspector.runOcr', 'Run OCR')}
          </Button>
        </div>
      )}
      <FontsSection store={store} pages={pages} />
      <div className="pte-field">
        <span>{t('pdfTextEditor.document.grouping', 'Text grouping')}</span>
        <SegmentedControl<GroupingMode>
          aria-label={t('pdfTextEditor.document.grouping', 'Text grouping')}
          value={state.groupingMode}
          onChange={(mode) => store.setGroupingMode(mode)}
          options={[
            { value: 'auto', label: t('pdfTextEditor.document.groupingAuto', 'Auto') },
            { value: 'line', label: t('pdfTextEditor.document.groupingLine', 'Line') },
          ]}
        />
        <span className="pte-note">
          {t('pdfTextEditor.document.groupingNote', 'Groups equal-spaced lines into paragraphs. Changing this re-reads the document and clears undo history.')}
        </span>
      </div>
      <div className="pte-field">
        <span>{t('pdfTextEditor.document.widthMode', 'New text box width')}</span>
        <SegmentedControl
          aria-label={t('pdfTextEditor.document.widthMode', 'New text box width')}
          value={state.widthMode === 'wrap' ? 'wrap' : 'grow'}
          onChange={(mode) => store.setWidthMode(mode)}
          options={[
            { value: 'grow', label: t('pdfTextEditor.document.widthGrow', 'Grow') },
            { value: 'wrap', label: t('pdfTextEditor.document.widthWrap', 'Wrap') },
          ]}
        />
      </div>
      <Checkbox
        label={t('pdfTextEditor.document.rulers', 'Rulers and guides')}
        checked={state.showRulers}
        data-testid="text-editor-rulers-toggle"
        onChange={(e) => store.setShowRulers(e.currentTarget.checked)}
      />
      <SpellcheckSettings />
    </div>
  );
}

/** The note under a text run's inspector about how new characters are written in its font. */
export function RunFontNote({ store, run }: { store: EditorStore; run: RunSnapshot }) {
  const { t } = useTranslation();
  const [missing, setMissing] = useState<string[] | null | undefined>(undefined);
  useEffect(() => {
    const doc = store.document;
    if (!doc) return;
    let live = true;
    setMissing(undefined);
    void missingGlyphs(doc, run).then((m) => live && setMissing(m));
    return () => {
      live = false;
    };
  }, [store, run.fontId, run.fontName, run.fontSubset, run.pageIndex]);
  let note: string | null = null;
  if (run.renderMode === 3 || run.scanEdit) note = t('pdfTextEditor.inspector.scannedNote', 'Scanned text · changed words are covered and redrawn in a matching font.');
  else if (missing?.length) {
    note = t('pdfTextEditor.inspector.missingNote', {
      name: run.fontName,
      glyphs: missing.join(''),
      defaultValue: '{{name}} · missing {{glyphs}} - typing those falls back to Helvetica.',
    });
  } else if (missing !== undefined && fontStatus(run) !== 'standard') {
    note = t('pdfTextEditor.inspector.embeddedNote', 'Embedded font · a character it lacks falls back to Helvetica.');
  }
  return note ? (
    <p className="pte-note" data-testid="text-editor-font-note">
      {note}
    </p>
  ) : null;
}

/** The phone's Details sheet: the selected run's text, font and what typing in it does. */
export function SelectionDetails({ store, runs }: { store: EditorStore; runs: readonly RunSnapshot[] }) {
  const { t } = useTranslation();
  if (runs.length !== 1) return <p className="pte-note">{t('pdfTextEditor.inspector.single', 'Select a single object to edit its position and size.')}</p>;
  const run = runs[0];
  return (
    <div className="pte-doc" data-testid="text-editor-details">
      <p className="pte-details-text">{run.text}</p>
      <p className="pte-note">
        {run.fontName} · {Math.round(run.fontSize * 10) / 10} pt
      </p>
      <RunFontNote store={store} run={run} />
    </div>
  );
}
