import { useMemo, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, TextInput } from '../../app/kit';
import {
  AlignParagraphLinesCommand,
  SetColourCommand,
  SetFontFamilyCommand,
  SetFontSizeCommand,
  SetLockCommand,
  SetTextOutlineCommand,
  UngroupParagraphCommand,
} from '../commands/textCommands';
import { deviceFamilies, deviceFontsAvailable, loadDeviceFonts, prepareDeviceFace, subscribeDeviceFonts } from '../emission/deviceFonts';
import type { RunSnapshot } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import type { Placed } from './arrange';
import { deleteSelection, groupRuns } from './editorShortcuts';
import { CASE_MODES, changeCaseCommand, type CaseMode } from './caseChange';
import { fromHex, hex, NumberField } from './fields';
import { BUILT_IN_FAMILIES, documentFonts, fontFor, isItalic, italicFor, sharedChoice, type FamilyChoice } from './fontChoice';
import { dispatchAction } from './singleStep';

// Formatting of the selected text runs: font family, size, colour, outline, italic, change case,
// grouping. Every action on several runs is one undo step.

const editable = (runs: readonly RunSnapshot[]) => runs.filter((r) => !r.locked);

function useDeviceFamilies(): string[] {
  const families = useSyncExternalStore(subscribeDeviceFonts, () => deviceFamilies().join('\n'));
  return useMemo(() => (families ? families.split('\n') : []), [families]);
}

function FontFamilyPicker({ store, runs, allRuns }: { store: EditorStore; runs: RunSnapshot[]; allRuns: RunSnapshot[] }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [note, setNote] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const device = useDeviceFamilies();
  const docFonts = useMemo(() => documentFonts(allRuns), [allRuns]);
  const current = sharedChoice(runs);
  const q = query.trim().toLowerCase();
  const matches = (name: string) => !q || name.toLowerCase().includes(q);
  const groups: { label: string; options: { value: FamilyChoice; name: string }[] }[] = [
    { label: t('pdfTextEditor.format.documentFonts', 'Document font'), options: docFonts.map((f) => ({ value: f.fontId, name: f.fontName })) },
    { label: t('pdfTextEditor.format.builtInFonts', 'Built-in fonts'), options: BUILT_IN_FAMILIES.map((f) => ({ value: `std:${f}`, name: f })) },
    { label: t('pdfTextEditor.format.deviceFonts', 'Device fonts'), options: device.map((f) => ({ value: `dev:${f}`, name: f })) },
  ].map((g) => ({ ...g, options: g.options.filter((o) => matches(o.name) || o.value === current) }));
  const anyMatch = groups.some((g) => g.options.some((o) => matches(o.name)));

  const choose = async (choice: FamilyChoice) => {
    setNote(null);
    const commands = [];
    for (const run of editable(runs)) {
      const target = fontFor(choice, run);
      if (!target) continue;
      if (target.deviceFace) {
        const ready = await prepareDeviceFace(target.deviceFace);
        if (ready !== 'ready') {
          setNote(
            ready === 'unsupported'
              ? t('pdfTextEditor.format.deviceFontUnsupported', 'This device font cannot be embedded in a PDF (only TrueType fonts can). The text keeps its font; pick another family.')
              : t('pdfTextEditor.format.deviceFontUnreadable', 'This device font could not be read. The text keeps its font; pick another family.'),
          );
          return;
        }
      }
      commands.push(new SetFontFamilyCommand(run.pageIndex, run.id, target.family));
    }
    dispatchAction(store, commands);
  };

  const useDeviceFonts = async () => {
    setNote(null);
    if (!deviceFontsAvailable()) {
      setNote(t('pdfTextEditor.format.deviceUnavailable', 'Device fonts are unavailable. The built-in fonts still work.'));
      return;
    }
    setAsking(true);
    const list = await loadDeviceFonts();
    setAsking(false);
    if (list === null) setNote(t('pdfTextEditor.format.deviceUnavailable', 'Device fonts are unavailable. The built-in fonts still work.'));
    else if (!deviceFamilies().some((f) => !BUILT_IN_FAMILIES.some((b) => b.toLowerCase() === f.toLowerCase())))
      setNote(t('pdfTextEditor.format.noDeviceFonts', 'No extra device fonts were found.'));
  };

  return (
    <div className="pte-field">
      <span>{t('addPageNumbers.font', 'Font')}</span>
      <TextInput
        inputSize="sm"
        value={query}
        placeholder={t('pdfTextEditor.format.searchFonts', 'Search fonts')}
        aria-label={t('pdfTextEditor.format.searchFonts', 'Search fonts')}
        data-testid="text-editor-font-search"
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => e.stopPropagation()}
      />
      <select
        className="pte-select"
        value={current ?? ''}
        disabled={!editable(runs).length}
        data-testid="text-editor-font-family"
        onChange={(e) => e.target.value && void choose(e.target.value)}
      >
        {current === null && (
          <option value="" disabled>
            {t('pdfTextEditor.format.mixed', 'Mixed')}
          </option>
        )}
        {groups.map(
          (g) =>
            g.options.length > 0 && (
              <optgroup key={g.label} label={g.label}>
                {g.options.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.name}
                  </option>
                ))}
              </optgroup>
            ),
        )}
      </select>
      {!anyMatch && <p className="pte-note">{t('pdfTextEditor.format.noMatch', 'No matching font')}</p>}
      {device.length === 0 && (
        <Button variant="quiet" size="sm" loading={asking} onClick={() => void useDeviceFonts()} data-testid="text-editor-device-fonts">
          {t('pdfTextEditor.format.useDeviceFonts', 'Use device fonts')}
        </Button>
      )}
      {note && (
        <p className="pte-note" role="status" data-testid="text-editor-font-note">
          {note}
        </p>
      )}
    </div>
  );
}

export function FormatControls({ store, runs, allRuns }: { store: EditorStore; runs: RunSnapshot[]; allRuns: RunSnapshot[] }) {
  const { t } = useTranslation();
  const [note, setNote] = useState<string | null>(null);
  const open = editable(runs);
  const first = runs[0];
  const disabled = open.length === 0;
  const docFonts = useMemo(() => documentFonts(allRuns), [allRuns]);
  const italic = open.length > 0 && open.every(isItalic);
  const italicTargets = open.map((r) => italicFor(r, !italic, docFonts));
  const italicMissing = italicTargets.some((x) => x === null);
  const sameSize = runs.every((r) => Math.abs(r.fontSize - first.fontSize) < 1e-6);
  const pages = new Set(open.map((r) => r.pageIndex));
  const canGroup = open.length >= 2 && pages.size === 1;
  const canUngroup = open.length === 1 && open[0].text.includes('\n');
  const outlineWidth = first.stroke ? first.strokeWidth : 0;
  const outline = first.stroke ?? { r: 0, g: 0, b: 0, a: 255 };

  const toggleItalic = async () => {
    setNote(null);
    const commands = [];
    for (const [k, run] of open.entries()) {
      const target = italicTargets[k];
      if (!target) continue;
      if (target.deviceFace && (await prepareDeviceFace(target.deviceFace)) !== 'ready') {
        setNote(t('pdfTextEditor.format.deviceFontUnsupported', 'This device font cannot be embedded in a PDF (only TrueType fonts can). The text keeps its font; pick another family.'));
        return;
      }
      commands.push(new SetFontFamilyCommand(run.pageIndex, run.id, target.family));
    }
    dispatchAction(store, commands);
  };
  const setOutline = (colour: typeof outline, width: number) =>
    dispatchAction(
      store,
      open.map((r) => new SetTextOutlineCommand(r.pageIndex, r.id, width > 0 ? colour : null, width)),
    );

  return (
    <section className="pte-section" data-testid="text-editor-format">
      <FontFamilyPicker store={store} runs={runs} allRuns={allRuns} />
      <NumberField
        label={t('AddStampRequest.fontSize', 'Font size')}
        value={sameSize ? first.fontSize : NaN}
        disabled={disabled}
        testId="text-editor-font-size"
        onCommit={(v) => v >= 1 && v <= 500 && dispatchAction(store, open.map((r) => new SetFontSizeCommand(r.pageIndex, r.id, v)))}
      />
      <label className="pte-field">
        <span>{t('AddStampRequest.color', 'Colour')}</span>
        <input
          type="color"
          className="pte-colour"
          value={hex(first.fill)}
          disabled={disabled}
          data-testid="text-editor-colour"
          onChange={(e) => {
            const commands = open.flatMap((r) => {
              const fill = fromHex(e.target.value, r.fill.a);
              return fill ? [new SetColourCommand(r.pageIndex, r.id, fill)] : [];
            });
            dispatchAction(store, commands);
          }}
        />
      </label>
      <details className="pte-advanced">
        <summary>{t('pdfTextEditor.format.advancedColour', 'Advanced colour')}</summary>
        <label className="pte-field">
          <span>{t('pdfTextEditor.format.outlineColour', 'Outline colour')}</span>
          <input
            type="color"
            className="pte-colour"
            value={hex(outline)}
            disabled={disabled}
            data-testid="text-editor-outline-colour"
            onChange={(e) => {
              const colour = fromHex(e.target.value, 255);
              if (colour) setOutline(colour, outlineWidth > 0 ? outlineWidth : 1);
            }}
          />
        </label>
        <NumberField
          label={t('pdfTextEditor.format.outlineWidth', 'Outline width (0 = none)')}
          value={outlineWidth}
          disabled={disabled}
          testId="text-editor-outline-width"
          onCommit={(v) => v >= 0 && v <= 50 && setOutline(outline, v)}
        />
      </details>
      <div className="pte-row">
        <Button
          variant={italic ? 'secondary' : 'quiet'}
          size="sm"
          aria-pressed={italic}
          disabled={disabled || italicMissing}
          title={italicMissing ? t('pdfTextEditor.format.noItalic', 'This font has no italic version. Load your device fonts or pick another font family.') : undefined}
          data-testid="text-editor-italic"
          onClick={() => void toggleItalic()}
        >
          <em>{t('pdfTextEditor.format.italic', 'Italic')}</em>
        </Button>
        <select
          className="pte-select"
          value=""
          disabled={disabled}
          aria-label={t('pdfTextEditor.format.changeCase', 'Change case')}
          data-testid="text-editor-change-case"
          onChange={(e) => {
            const step = changeCaseCommand(runs, e.target.value as CaseMode);
            if (step) store.dispatch(step);
          }}
        >
          <option value="" disabled>
            {t('pdfTextEditor.format.changeCase', 'Change case')}
          </option>
          {CASE_MODES.map((mode) => (
            <option key={mode} value={mode}>
              {
                {
                  upper: t('pdfTextEditor.format.caseUpper', 'UPPERCASE'),
                  lower: t('pdfTextEditor.format.caseLower', 'lowercase'),
                  title: t('pdfTextEditor.format.caseTitle', 'Title Case'),
                  sentence: t('pdfTextEditor.format.caseSentence', 'Sentence case'),
                }[mode]
              }
            </option>
          ))}
        </select>
      </div>
      {note && (
        <p className="pte-note" role="status">
          {note}
        </p>
      )}
      <div className="pte-row">
        <Button
          variant="quiet"
          size="sm"
          disabled={!canGroup}
          title={t('pdfTextEditor.format.groupTip', 'Merge selected runs into one paragraph')}
          data-testid="text-editor-group"
          onClick={() => groupRuns(store, runs)}
        >
          {t('pdfTextEditor.format.group', 'Group')}
        </Button>
        <Button
          variant="quiet"
          size="sm"
          disabled={!canUngroup}
          title={t('pdfTextEditor.format.ungroupTip', 'Split this paragraph into one run per line')}
          data-testid="text-editor-ungroup"
          onClick={() => canUngroup && store.dispatch(new UngroupParagraphCommand(open[0].pageIndex, open[0].id))}
        >
          {t('pdfTextEditor.format.ungroup', 'Ungroup')}
        </Button>
      </div>
      {canUngroup && (
        <div className="pte-row" data-testid="text-editor-align-lines">
          {(
            [
              ['left', t('pdfTextEditor.format.alignLinesLeft', 'Align lines left')],
              ['center', t('pdfTextEditor.format.alignLinesCentre', 'Centre lines')],
              ['right', t('pdfTextEditor.format.alignLinesRight', 'Align lines right')],
            ] as const
          ).map(([mode, label]) => (
            <Button
              key={mode}
              variant="quiet"
              size="sm"
              data-testid={`text-editor-align-lines-${mode}`}
              onClick={() => store.dispatch(new AlignParagraphLinesCommand(open[0].pageIndex, open[0].id, mode))}
            >
              {label}
            </Button>
          ))}
        </div>
      )}
    </section>
  );
}

/** Lock or unlock, and delete, every selected run and image. */
export function SelectionActions({ store, objects }: { store: EditorStore; objects: readonly Placed[] }) {
  const { t } = useTranslation();
  const locked = objects.length > 0 && objects.every((o) => o.locked);
  return (
    <div className="pte-row">
      <Button
        variant="quiet"
        size="sm"
        data-testid="text-editor-lock"
        title={
          locked
            ? t('pdfTextEditor.inspector.unlockTip', 'Unlock selection - makes it editable again')
            : t('pdfTextEditor.inspector.lockTip', 'Lock selection - prevents accidental edits')
        }
        onClick={() => dispatchAction(store, objects.map((o) => new SetLockCommand(o.pageIndex, o.id, !locked)))}
      >
        {locked ? t('pdfTextEditor.inspector.unlock', 'Unlock') : t('pdfTextEditor.inspector.lock', 'Lock')}
      </Button>
      <Button
        variant="quiet"
        size="sm"
        disabled={objects.every((o) => o.locked)}
        title={t('pdfTextEditor.format.deleteTip', 'Delete (Del or Backspace)')}
        data-testid="text-editor-delete"
        onClick={() => deleteSelection(store)}
      >
        {t('pdfTextEditor.format.delete', 'Delete')}
      </Button>
    </div>
  );
}

/** Delete for selected shapes (a shape inside a form XObject can be deleted, not moved). */
export function ShapeActions({ store, shapes }: { store: EditorStore; shapes: PageSnapshot['shapes'] }) {
  const { t } = useTranslation();
  return (
    <div className="pte-row">
      {shapes.some((s) => !s.movable) && <p className="pte-note">{t('pdfTextEditor.shape.inGroup', 'Part of a group in this PDF: it can be deleted but not moved.')}</p>}
      <Button variant="quiet" size="sm" title={t('pdfTextEditor.format.deleteTip', 'Delete (Del or Backspace)')} data-testid="text-editor-shape-delete" onClick={() => deleteSelection(store)}>
        {t('pdfTextEditor.format.delete', 'Delete')}
      </Button>
    </div>
  );
}
