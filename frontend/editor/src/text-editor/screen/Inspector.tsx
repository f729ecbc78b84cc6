import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, TextInput } from '../../app/kit';
import { MoveTextRunCommand, SetColourCommand, SetFontFamilyCommand, SetFontSizeCommand, SetLockCommand } from '../commands/textCommands';
import type { Rgba, RunSnapshot } from '../model/types';
import type { EditorStore } from '../store/editorStore';
import type { DetectedTable } from '../tables/detectTables';
import { RunFontNote } from './DocumentTab';
import { TableTools } from './TableOverlay';

// The inspector of the selected text run: its font, size, colour, lock and position, each change
// one undoable command.

const FAMILIES = ['Helvetica', 'Times', 'Courier'];

const hex = (c: Rgba): string => `#${[c.r, c.g, c.b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

function fromHex(value: string, alpha: number): Rgba | null {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(value);
  return m ? { r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16), a: alpha } : null;
}

const round = (v: number): string => String(Math.round(v * 100) / 100);

/** A number field that commits on Enter or when it loses focus; other input is ignored. */
function NumberField({ label, value, onCommit, testId, disabled }: { label: string; value: number; onCommit: (v: number) => void; testId: string; disabled?: boolean }) {
  const [text, setText] = useState(round(value));
  useEffect(() => setText(round(value)), [value]);
  const commit = () => {
    const next = Number(text.replace(',', '.'));
    if (text.trim() && Number.isFinite(next) && Math.abs(next - value) > 1e-6) onCommit(next);
    else setText(round(value));
  };
  return (
    <label className="pte-field">
      <span>{label}</span>
      <TextInput
        inputSize="sm"
        inputMode="decimal"
        value={text}
        disabled={disabled}
        data-testid={testId}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit();
          e.stopPropagation();
        }}
      />
    </label>
  );
}

/** The recognised table the selection belongs to: all its text, or one of its cells. */
export function tableOfSelection(tables: readonly DetectedTable[], runIds: readonly string[]): { table: DetectedTable; row: number; col: number } | null {
  for (const table of tables) {
    const ids = new Set(table.cells.flatMap((c) => c.runIds));
    if (!runIds.length || !runIds.every((id) => ids.has(id))) continue;
    const cell = runIds.length === 1 ? table.cells.find((c) => c.runIds.includes(runIds[0]) && c.runIds.length === 1) : undefined;
    return { table, row: cell?.row ?? table.rows - 1, col: cell?.col ?? table.cols - 1 };
  }
  return null;
}

export function Inspector({ store, runs, tables }: { store: EditorStore; runs: RunSnapshot[]; tables: readonly DetectedTable[] }) {
  const { t } = useTranslation();
  const inTable = tableOfSelection(tables, runs.map((r) => r.id));
  const tableTools = inTable && <TableTools store={store} table={inTable.table} />;
  if (runs.length !== 1) {
    return (
      <aside className="pte-inspector" data-testid="text-editor-inspector">
        {tableTools}
        <p>{t('pdfTextEditor.inspector.single', 'Select a single object to edit its position and size.')}</p>
      </aside>
    );
  }
  const run = runs[0];
  const page = run.pageIndex;
  const standard = run.fontId.startsWith('base14:');
  const family = standard ? (FAMILIES.find((f) => run.fontName.startsWith(f)) ?? 'Helvetica') : 'document';
  const locked = run.locked;
  return (
    <aside className="pte-inspector" data-testid="text-editor-inspector">
      <label className="pte-field">
        <span>{t('addPageNumbers.font', 'Font')}</span>
        <select
          className="pte-select"
          value={family}
          disabled={locked}
          data-testid="text-editor-font-family"
          onChange={(e) => e.target.value !== 'document' && store.dispatch(new SetFontFamilyCommand(page, run.id, e.target.value))}
        >
          {!standard && (
            <option value="document">{t('pdfTextEditor.inspector.documentFont', { name: run.fontName, defaultValue: 'Document font ({{name}})' })}</option>
          )}
          {FAMILIES.map((f) => (
            <option key={f} value={f}>
              {f}
            </option>
          ))}
        </select>
      </label>
      <NumberField
        label={t('AddStampRequest.fontSize', 'Font size')}
        value={run.fontSize}
        disabled={locked}
        testId="text-editor-font-size"
        onCommit={(v) => v >= 1 && v <= 500 && store.dispatch(new SetFontSizeCommand(page, run.id, v))}
      />
      <label className="pte-field">
        <span>{t('AddStampRequest.color', 'Colour')}</span>
        <input
          type="color"
          className="pte-colour"
          value={hex(run.fill)}
          disabled={locked}
          data-testid="text-editor-colour"
          onChange={(e) => {
            const fill = fromHex(e.target.value, run.fill.a);
            if (fill) store.dispatch(new SetColourCommand(page, run.id, fill));
          }}
        />
      </label>
      <div className="pte-geometry">
        <NumberField label="X" value={run.bounds.x} disabled={locked} testId="text-editor-x" onCommit={(v) => store.dispatch(new MoveTextRunCommand(page, run.id, v - run.bounds.x, 0))} />
        <NumberField label="Y" value={run.bounds.y} disabled={locked} testId="text-editor-y" onCommit={(v) => store.dispatch(new MoveTextRunCommand(page, run.id, 0, v - run.bounds.y))} />
        <span data-testid="text-editor-size-readout">
          {t('crop.width', 'Width')} {round(run.bounds.width)} · {t('crop.height', 'Height')} {round(run.bounds.height)}
        </span>
      </div>
      <Button
        variant="quiet"
        data-testid="text-editor-lock"
        title={
          locked
            ? t('pdfTextEditor.inspector.unlockTip', 'Unlock selection - makes it editable again')
            : t('pdfTextEditor.inspector.lockTip', 'Lock selection - prevents accidental edits')
        }
        onClick={() => store.dispatch(new SetLockCommand(page, run.id, !locked))}
      >
        {locked ? t('pdfTextEditor.inspector.unlock', 'Unlock') : t('pdfTextEditor.inspector.lock', 'Lock')}
      </Button>
      {tableTools}
      <RunFontNote store={store} run={run} />
    </aside>
  );
}
