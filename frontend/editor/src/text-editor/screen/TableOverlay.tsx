import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import type { PageTransform } from '../model/pageTransform';
import type { Rect } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import type { DetectedTable } from '../tables/detectTables';
import { FillTableCellCommand, MaterialiseTableCommand, ModifyTableCommand, ResizeTableCommand, type TableOp, type TableResize } from '../tables/tableCommands';
import { screenRect } from './pageRender';

// Tables over a page: recognised ones (a click selects their text; they can be taken on as
// editable tables) and editable ones being edited, with typing in empty cells, row and column
// tools, and handles to resize columns and rows (Alt: only the shared boundary), scale and move.

/** Width of a drag handle on screen (px). */
const HANDLE_PX = 6;

type Drag = { key: string; startX: number; startY: number; dx: number; dy: number };

/** A page-space point from a pointer position over the page element. */
function pagePoint(pageEl: Element, display: PageTransform, scale: number, clientX: number, clientY: number): [number, number] {
  const box = pageEl.getBoundingClientRect();
  return display.invert((clientX - box.left) / scale, display.displayHeight - (clientY - box.top) / scale);
}

/** "Edit as a table" for a recognised table, nothing for one being edited (its tools sit over it). */
export function TableTools({ store, table }: { store: EditorStore; table: DetectedTable }) {
  const { t } = useTranslation();
  if (table.editing) return null;
  const label = t('pdfTextEditor.table.editAsTable', 'Edit as a table - type in cells, add or remove rows and columns');
  return (
    <Button variant="quiet" className="pte-wrap" data-testid="text-editor-table-adopt" title={label} onClick={() => store.adoptTable(table)}>
      {label}
    </Button>
  );
}

function CellEditor({ box, fontSize, onCommit, onCancel }: { box: React.CSSProperties; fontSize: number; onCommit: (text: string) => void; onCancel: () => void }) {
  const [value, setValue] = useState('');
  const ref = useRef<HTMLTextAreaElement>(null);
  const done = useRef(false);
  const latest = useRef({ value, onCommit });
  latest.current = { value, onCommit };
  const commit = () => {
    if (done.current) return;
    done.current = true;
    latest.current.onCommit(latest.current.value);
  };
  useEffect(() => {
    ref.current?.focus();
    // Typing is kept when the editor goes away without losing the focus first (another cell chosen).
    return () => {
      if (latest.current.value.trim()) commit();
    };
  }, []);
  return (
    <textarea
      ref={ref}
      className="pte-run-editor"
      data-testid="text-editor-table-cell-input"
      spellCheck={false}
      value={value}
      style={{ ...box, fontSize, lineHeight: 1.15 }}
      onChange={(e) => setValue(e.currentTarget.value)}
      onBlur={commit}
      onMouseDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter' && !e.shiftKey) {
          e.preventDefault();
          commit();
        } else if (e.key === 'Escape') {
          done.current = true;
          onCancel();
        }
      }}
    />
  );
}

function EditingTable({ store, page, table, scale, display }: { store: EditorStore; page: PageSnapshot; table: DetectedTable; scale: number; display: PageTransform }) {
  const { t } = useTranslation();
  const [cell, setCell] = useState<{ row: number; col: number } | null>(null);
  const [typing, setTyping] = useState<{ row: number; col: number } | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const box = (r: Rect) => screenRect(r, display, page.height, scale);
  const outer = box(table.bounds);
  const row = Math.min(cell?.row ?? table.rows - 1, table.rows - 1);
  const col = Math.min(cell?.col ?? table.cols - 1, table.cols - 1);
  const op = (kind: TableOp, index: number) => store.dispatch(new ModifyTableCommand(table.pageIndex, table.id, kind, index));
  const resize = (edit: TableResize) => store.dispatch(new ResizeTableCommand(table.pageIndex, table.id, edit));
  const onePt = 1 / scale;
  const [x0, x1] = [table.colEdges[0], table.colEdges[table.cols]];
  const [yTop, yBottom] = [table.rowEdges[0], table.rowEdges[table.rows]];

  /** A handle that reports where the pointer was let go, as a page point and a page-space movement. */
  const handle = (key: string, rect: Rect, cursor: string, title: string, onDrop: (at: [number, number], moved: [number, number], alt: boolean) => void) => {
    const style = box(rect);
    const moving = drag?.key === key ? { transform: `translate(${drag.dx}px, ${drag.dy}px)` } : null;
    return (
      <div
        key={key}
        className="pte-table-handle"
        data-testid="text-editor-table-handle"
        data-handle={key}
        title={title}
        style={{ ...style, cursor, ...moving }}
        onMouseDown={(e) => e.stopPropagation()}
        onPointerDown={(e: ReactPointerEvent<HTMLDivElement>) => {
          e.preventDefault();
          e.stopPropagation();
          e.currentTarget.setPointerCapture?.(e.pointerId);
          setDrag({ key, startX: e.clientX, startY: e.clientY, dx: 0, dy: 0 });
        }}
        onPointerMove={(e) => drag?.key === key && setDrag({ ...drag, dx: e.clientX - drag.startX, dy: e.clientY - drag.startY })}
        onPointerUp={(e) => {
          if (drag?.key !== key) return;
          setDrag(null);
          const pageEl = e.currentTarget.closest('[data-testid="text-editor-page"]');
          if (!pageEl || (e.clientX === drag.startX && e.clientY === drag.startY)) return;
          const moved = display.invertVector((e.clientX - drag.startX) / scale, -(e.clientY - drag.startY) / scale);
          onDrop(pagePoint(pageEl, display, scale, e.clientX, e.clientY), moved, e.altKey);
        }}
      />
    );
  };

  const colTip = t('pdfTextEditor.table.resizeColumn', 'Drag to resize the column (Alt: move only the boundary it shares)');
  const rowTip = t('pdfTextEditor.table.resizeRow', 'Drag to resize the row (Alt: move only the boundary it shares)');
  const handles = [
    ...table.colEdges.slice(1).map((x, k) =>
      handle(`col-${k}`, { x: x - (HANDLE_PX / 2) * onePt, y: yBottom, width: HANDLE_PX * onePt, height: yTop - yBottom }, 'col-resize', colTip, (_at, [dx], alt) =>
        resize({ kind: alt && k < table.cols - 1 ? 'col-edge' : 'col-size', index: k, x: x + dx }),
      ),
    ),
    ...table.rowEdges.slice(1).map((y, k) =>
      handle(`row-${k}`, { x: x0, y: y - (HANDLE_PX / 2) * onePt, width: x1 - x0, height: HANDLE_PX * onePt }, 'row-resize', rowTip, (_at, [, dy], alt) =>
        resize({ kind: alt && k < table.rows - 1 ? 'row-edge' : 'row-size', index: k, y: y + dy }),
      ),
    ),
    handle('scale', { x: x1 - 5 * onePt, y: yBottom - 5 * onePt, width: 10 * onePt, height: 10 * onePt }, 'nwse-resize', t('pdfTextEditor.table.scale', 'Drag to scale the table and its text'), (_at, [dx, dy]) =>
      resize({ kind: 'scale', width: x1 - x0 + dx, height: yTop - yBottom - dy }),
    ),
    handle('move', { x: x0 - 12 * onePt, y: yTop, width: 12 * onePt, height: 12 * onePt }, 'move', t('pdfTextEditor.table.move', 'Drag to move the table'), (_at, [dx, dy]) =>
      resize({ kind: 'move', dx, dy }),
    ),
  ];

  const tools: [TableOp, number, string, boolean][] = [
    ['add-row', row + 1, t('pdfTextEditor.table.addRow', 'Add row'), false],
    ['delete-row', row, t('pdfTextEditor.table.deleteRow', 'Delete row'), table.rows <= 1],
    ['add-col', col + 1, t('pdfTextEditor.table.addCol', 'Add column'), false],
    ['delete-col', col, t('pdfTextEditor.table.deleteCol', 'Delete column'), table.cols <= 1],
  ];
  const typingCell = typing && table.cells.find((c) => c.row === typing.row && c.col === typing.col);
  const size = (table.columnStyles[typing?.col ?? 0]?.fontSize ?? 11) * scale;
  return (
    <>
      <div className="pte-table pte-table-editing" data-testid="text-editor-table" data-table-id={table.id} data-editing="true" style={outer} />
      {table.cells
        .filter((c) => !c.runIds.length)
        .map((c) => (
          <div
            key={`${c.row}-${c.col}`}
            className="pte-table-cell"
            data-testid="text-editor-table-cell"
            data-row={c.row}
            data-col={c.col}
            style={box(c.rect)}
            onMouseDown={(e) => {
              // The focus stays in an open cell editor until this cell's editor takes it.
              e.preventDefault();
              e.stopPropagation();
              setCell({ row: c.row, col: c.col });
              setTyping({ row: c.row, col: c.col });
            }}
          />
        ))}
      {typingCell && (
        <CellEditor
          key={`${typingCell.row}-${typingCell.col}`}
          box={box(typingCell.rect)}
          fontSize={size}
          onCancel={() => setTyping(null)}
          onCommit={(text) => {
            setTyping((now) => (now?.row === typingCell.row && now.col === typingCell.col ? null : now));
            if (text.trim()) store.dispatch(new FillTableCellCommand(table.pageIndex, table.id, typingCell.row, typingCell.col, text));
          }}
        />
      )}
      {handles}
      <div className="pte-table-bar" data-testid="text-editor-table-tools" style={{ left: outer.left, top: Math.max(0, outer.top - 34) }} onMouseDown={(e) => e.stopPropagation()}>
        {tools.map(([kind, index, label, disabled]) => (
          <Button key={kind} size="sm" variant="quiet" data-testid={`text-editor-table-${kind}`} disabled={disabled} onClick={() => op(kind, index)}>
            {label}
          </Button>
        ))}
        {table.scanned && (
          <Button size="sm" variant="quiet" data-testid="text-editor-table-rebuild" onClick={() => store.dispatch(new MaterialiseTableCommand(table.pageIndex, table.id))}>
            {t('pdfTextEditor.commands.rebuildTable', 'Rebuild scanned table')}
          </Button>
        )}
        <Button size="sm" data-testid="text-editor-table-done" onClick={() => store.releaseTable(table.pageIndex, table.id)}>
          {t('pdfTextEditor.table.done', 'Done')}
        </Button>
      </div>
    </>
  );
}

/** The tables of one page, over its canvas and under its text runs. */
export function TableOverlay({ store, page, scale }: { store: EditorStore; page: PageSnapshot; scale: number }) {
  const { t } = useTranslation();
  const display = page.display;
  return (
    <>
      {page.tables.map((table) =>
        table.editing && display ? (
          <EditingTable key={table.id} store={store} page={page} table={table} scale={scale} display={display} />
        ) : (
          <div
            key={table.id}
            className="pte-table"
            data-testid="text-editor-table"
            data-table-id={table.id}
            title={t('pdfTextEditor.table.recognized', 'Recognized table - click to select all its text')}
            style={screenRect(table.bounds, display, page.height, scale)}
            onMouseDown={(e) => {
              if (e.target !== e.currentTarget) return;
              e.preventDefault();
              e.stopPropagation();
              store.selection.selectMany([...new Set(table.cells.flatMap((c) => c.runIds))], e.shiftKey);
            }}
          >
            <button
              type="button"
              className="pte-table-adopt"
              data-testid="text-editor-table-edit"
              title={t('pdfTextEditor.table.editAsTable', 'Edit as a table - type in cells, add or remove rows and columns')}
              aria-label={t('pdfTextEditor.table.editAsTable', 'Edit as a table - type in cells, add or remove rows and columns')}
              onMouseDown={(e) => e.stopPropagation()}
              onClick={() => store.adoptTable(table)}
            >
              ▦
            </button>
          </div>
        ),
      )}
    </>
  );
}
