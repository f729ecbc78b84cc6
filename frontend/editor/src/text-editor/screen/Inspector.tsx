import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import type { ImageObject, RunSnapshot } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import type { DetectedTable } from '../tables/detectTables';
import { RunFontNote } from './DocumentTab';
import { TableTools } from './TableOverlay';
import { ArrangeControls } from './ArrangeControls';
import type { Placed } from './arrange';
import { FormatControls, SelectionActions, ShapeActions } from './FormatControls';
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

export function Inspector({
  store,
  runs,
  tables,
  images = [],
  shapes = [],
  allRuns = [],
}: {
  store: EditorStore;
  runs: RunSnapshot[];
  tables: readonly DetectedTable[];
  images?: ImageObject[];
  shapes?: PageSnapshot['shapes'];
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
      {objects.length > 0 && <SelectionActions store={store} objects={objects} />}
      {shapes.length > 0 && !objects.length && <ShapeActions store={store} shapes={shapes} />}
      <ArrangeControls store={store} objects={objects} />
      <GeometryControls store={store} objects={objects} />
      {inTable && <TableTools store={store} table={inTable.table} />}
      {single && <RunFontNote store={store} run={single} />}
    </aside>
  );
}
