import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import type { ImageObject, RunSnapshot } from '../model/types';
import type { EditorStore } from '../store/editorStore';
import type { DetectedTable } from '../tables/detectTables';
import { ModifyTableCommand, type TableOp } from '../tables/tableCommands';
import { ArrangeControls } from './ArrangeControls';
import type { Placed } from './arrange';
import { FormatControls, SelectionActions } from './FormatControls';
import { GeometryControls } from './GeometryControls';
import { ImageTools } from './ImageTools';

// The inspector of the selection: formatting of text runs, image tools, arrange, position and size,
// and the row and column commands of a recognised table; each change one undoable step.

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

function TableSection({ store, table, row, col }: { store: EditorStore; table: DetectedTable; row: number; col: number }) {
  const { t } = useTranslation();
  const run = (op: TableOp, index: number) => store.dispatch(new ModifyTableCommand(table.pageIndex, table, op, index));
  return (
    <div className="pte-table-tools" data-testid="text-editor-table-tools">
      <Button variant="quiet" data-testid="text-editor-table-add-row" onClick={() => run('add-row', row + 1)}>
        {t('pdfTextEditor.table.addRow', 'Add row')}
      </Button>
      <Button variant="quiet" data-testid="text-editor-table-delete-row" disabled={table.rows <= 1} onClick={() => run('delete-row', row)}>
        {t('pdfTextEditor.table.deleteRow', 'Delete row')}
      </Button>
      <Button variant="quiet" data-testid="text-editor-table-add-col" onClick={() => run('add-col', col + 1)}>
        {t('pdfTextEditor.table.addCol', 'Add column')}
      </Button>
      <Button variant="quiet" data-testid="text-editor-table-delete-col" disabled={table.cols <= 1} onClick={() => run('delete-col', col)}>
        {t('pdfTextEditor.table.deleteCol', 'Delete column')}
      </Button>
    </div>
  );
}

export function Inspector({
  store,
  runs,
  tables,
  images = [],
  allRuns = [],
}: {
  store: EditorStore;
  runs: RunSnapshot[];
  tables: readonly DetectedTable[];
  images?: ImageObject[];
  allRuns?: RunSnapshot[];
}) {
  const { t } = useTranslation();
  const inTable = tableOfSelection(tables, runs.map((r) => r.id));
  const objects: Placed[] = [
    ...runs.map((r) => ({ kind: 'run' as const, id: r.id, pageIndex: r.pageIndex, bounds: r.bounds, locked: r.locked })),
    ...images.map((i) => ({ kind: 'image' as const, id: i.id, pageIndex: i.pageIndex, bounds: i.bounds, locked: i.locked })),
  ];
  const single = runs.length === 1 && !images.length ? runs[0] : null;
  return (
    <aside className="pte-inspector" data-testid="text-editor-inspector">
      {runs.length > 0 && <FormatControls store={store} runs={runs} allRuns={allRuns.length ? allRuns : runs} />}
      {images.length === 1 && !runs.length && <ImageTools store={store} image={images[0]} />}
      <SelectionActions store={store} objects={objects} />
      <ArrangeControls store={store} objects={objects} />
      <GeometryControls store={store} objects={objects} />
      {inTable && <TableSection store={store} {...inTable} />}
      {single && !single.fontId.startsWith('base14:') && !single.fontId.startsWith('device:') && (
        <p className="pte-note">{t('pdfTextEditor.inspector.embeddedNote', 'Embedded font · a character it lacks falls back to Helvetica.')}</p>
      )}
    </aside>
  );
}
