import { useDraggable, useDroppable } from '@dnd-kit/core';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { usePageEditor } from './pageEditorContext';
import { PageNumberSelect } from './PageNumberSelect';
import { thumbnailKey } from './tileThumbnails';
import type { PageTrack, TrackPage } from './pageTracksModel';
import { checkRename, TILE, wrapColumns } from './workspaceModel';

const NAME_LIMIT = 40;

function IconButton({ icon, label, onClick, disabled, className }: { icon: string; label: string; onClick: () => void; disabled?: boolean; className?: string }) {
  return (
    <button
      type="button"
      className={className ?? 'pe-icon-button'}
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      <Icon name={icon} size={16} />
    </button>
  );
}

/** The picture of one page: its thumbnail turned by the page's rotation, or a white sheet for a blank page. */
function TileCanvas({ page }: { page: TrackPage }) {
  const { t } = useTranslation();
  const { thumbnails, fileOf, zoom, remPx } = usePageEditor();
  const ref = useRef<HTMLDivElement>(null);
  const key = page.kind === 'source' ? thumbnailKey(page.sourceFileId, page.sourceContentKey, page.sourcePageNumber) : null;
  useSyncExternalStore(thumbnails?.subscribe ?? noSubscribe, thumbnails?.snapshot ?? zero);
  const file = page.kind === 'source' ? fileOf(page.sourceFileId) : undefined;
  useEffect(() => {
    if (!key || !file || !thumbnails || !ref.current || page.kind !== 'source') return;
    return thumbnails.observe(ref.current, { key, file, pageNumber: page.sourcePageNumber });
  }, [key, file, thumbnails, page]);
  const src = key && thumbnails ? thumbnails.get(key) : null;
  const ratio = page.width > 0 && page.height > 0 ? `${page.width} / ${page.height}` : '1 / 1.414';
  return (
    <div ref={ref} className="pe-tile__canvas">
      {page.kind === 'blank' ? (
        <div className="pe-blank" style={{ aspectRatio: ratio }}>
          {t('pageTracks.blankPage', 'Blank page')}
        </div>
      ) : src ? (
        <img src={src} alt="" draggable={false} style={turned(page.rotation, TILE.width * remPx * zoom, TILE.canvas * remPx * zoom)} data-rotation={page.rotation} />
      ) : (
        <div className="pe-tile__placeholder" data-rotation={page.rotation} />
      )}
    </div>
  );
}
/** The thumbnail's turn; a quarter-turned image is fitted into the swapped box so that it stays within the tile. */
function turned(rotation: number, width: number, height: number): CSSProperties {
  const quarter = rotation % 180 === 90;
  return { transform: `rotate(${rotation}deg)`, ...(quarter ? { maxWidth: height, maxHeight: width } : {}) };
}
const noSubscribe = () => () => {};
const zero = () => 0;

function PageTile({ track, page, index, style }: { track: PageTrack; page: TrackPage; index: number; style: CSSProperties }) {
  const { t } = useTranslation();
  const ed = usePageEditor();
  const id = `page:${page.id}`;
  const drag = useDraggable({ id, data: { pageId: page.id, trackId: track.fileId } });
  const drop = useDroppable({ id, data: { pageId: page.id, trackId: track.fileId } });
  const setRef = useCallback(
    (el: HTMLElement | null) => {
      drag.setNodeRef(el);
      drop.setNodeRef(el);
    },
    [drag.setNodeRef, drop.setNodeRef],
  );
  const selected = ed.selected.has(page.id);
  const last = index === track.pages.length - 1;
  const hintHere = ed.dropHint?.trackId === track.fileId;
  const hint = hintHere && ed.dropHint?.beforePageId === page.id;
  const hintAfter = hintHere && last && ed.dropHint?.beforePageId === null;
  const number = index + 1;
  return (
    <div className="pe-slot" style={style} data-index={index}>
      <GapHandle track={track} beforePage={page} first={index === 0} />
      <div
        ref={setRef}
        {...drag.listeners}
        {...drag.attributes}
        role="option"
        tabIndex={0}
        aria-selected={selected}
        className={`pe-tile${selected ? ' is-selected' : ''}${ed.draggingIds.has(page.id) ? ' is-dragging' : ''}${hint ? ' is-drop-before' : ''}${hintAfter ? ' is-drop-after' : ''}`}
        data-testid="page-tile"
        data-page-id={page.id}
        data-page-kind={page.kind}
        onClick={(e) => {
          e.stopPropagation();
          ed.clickPage(track, page.id, e.shiftKey);
        }}
        onKeyDown={(e) => {
          if (e.target !== e.currentTarget) return;
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            ed.togglePage(track, page.id);
          }
        }}
      >
        <input
          type="checkbox"
          className="pe-tile__check"
          checked={selected}
          aria-label={t('pageTracks.selectPage', 'Select page {{number}}', { number })}
          onClick={(e) => e.stopPropagation()}
          onChange={() => ed.togglePage(track, page.id)}
        />
        <TileCanvas page={page} />
        <div className={`pe-tile__moves${ed.alwaysShowMoveButtons ? ' is-always' : ''}`}>
          {index > 0 && <IconButton icon="chevron-left" label={t('pageTracks.moveLeft', 'Move left')} onClick={() => ed.dispatch({ type: 'shiftPage', pageId: page.id, by: -1 })} />}
          {!last && <IconButton icon="chevron-right" label={t('pageTracks.moveRight', 'Move right')} onClick={() => ed.dispatch({ type: 'shiftPage', pageId: page.id, by: 1 })} />}
        </div>
        <div className="pe-tile__pill">
          <IconButton icon="eye" label={t('pageTracks.viewPage', 'View page')} onClick={() => ed.viewPage(track, page.id)} />
          <IconButton icon="rotate" label={t('pageTracks.rotateLeft', 'Rotate left')} onClick={() => ed.dispatch({ type: 'rotate', pageIds: [page.id], delta: -90 })} />
          <IconButton icon="rotate-clockwise" label={t('pageTracks.rotateRight', 'Rotate right')} onClick={() => ed.dispatch({ type: 'rotate', pageIds: [page.id], delta: 90 })} />
          <IconButton icon="trash" label={t('pageTracks.deletePage', 'Delete page')} onClick={() => ed.dispatch({ type: 'delete', pageIds: [page.id] })} />
        </div>
        <div className="pe-tile__footer">{number}</div>
      </div>
      {last && <GapHandle track={track} beforePage={null} first={false} />}
    </div>
  );
}

/** Between tiles: insert a blank page there, or split the track there (not before the first tile). */
function GapHandle({ track, beforePage, first }: { track: PageTrack; beforePage: TrackPage | null; first: boolean }) {
  const { t } = useTranslation();
  const { dispatch } = usePageEditor();
  return (
    <div className={`pe-gap${beforePage ? '' : ' pe-gap--end'}`}>
      <IconButton
        icon="file-plus"
        label={t('pageTracks.insertBlank', 'Insert blank page')}
        onClick={() => dispatch({ type: 'insertBlank', fileId: track.fileId, beforePageId: beforePage?.id ?? null })}
      />
      {beforePage && !first && (
        <IconButton icon="scissors" label={t('pageTracks.splitHere', 'Split here')} onClick={() => dispatch({ type: 'split', fileId: track.fileId, startPageId: beforePage.id })} />
      )}
    </div>
  );
}

function useTileSize() {
  const { zoom, remPx } = usePageEditor();
  const tile = TILE.width * remPx * zoom;
  const gap = TILE.gap * remPx * zoom;
  const height = (TILE.canvas + TILE.footer) * remPx * zoom;
  return { tile, gap, height, padding: TILE.lanePadding * remPx };
}

/** One track as a virtualised horizontal row. */
function RowTiles({ track }: { track: PageTrack }) {
  const { tile, gap, height, padding } = useTileSize();
  const lane = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    horizontal: true,
    count: track.pages.length,
    getScrollElement: () => lane.current,
    estimateSize: () => tile + gap,
    overscan: 6,
    paddingStart: padding,
    paddingEnd: padding,
  });
  useEffect(() => virtualizer.measure(), [tile, gap, virtualizer]);
  return (
    <div ref={lane} className="pe-lane pe-lane--row" style={{ height: height + gap }}>
      <div style={{ width: virtualizer.getTotalSize() + gap, height: '100%', position: 'relative' }}>
        {virtualizer.getVirtualItems().map((item) => (
          <PageTile
            key={track.pages[item.index].id}
            track={track}
            page={track.pages[item.index]}
            index={item.index}
            style={{ position: 'absolute', top: gap / 2, left: item.start + gap, width: tile, height }}
          />
        ))}
      </div>
    </div>
  );
}

/** One track as a grid whose rows are virtualised over the page scroller. */
function GridTiles({ track }: { track: PageTrack }) {
  const { scroller } = usePageEditor();
  const { tile, gap, height, padding } = useTileSize();
  const lane = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [margin, setMargin] = useState(0);
  // The lane's width decides the columns; its offset in the page scroller is where its rows start. Tracks above it
  // can change height at any time, so the offset is read again on every scroll and resize.
  useLayoutEffect(() => {
    const el = lane.current;
    if (!el) return;
    const measure = () => {
      setWidth(Math.round(el.clientWidth - 2 * padding));
      if (scroller) setMargin(Math.round(el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop));
    };
    measure();
    const observer = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    if (scroller) observer?.observe(scroller);
    scroller?.addEventListener('scroll', measure, { passive: true });
    return () => {
      observer?.disconnect();
      scroller?.removeEventListener('scroll', measure);
    };
  }, [scroller, padding]);
  const { columns, pitch } = wrapColumns(Math.max(width, tile), tile, gap);
  const rows = Math.ceil(track.pages.length / columns);
  const rowHeight = height + gap;
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scroller,
    estimateSize: () => rowHeight,
    overscan: 3,
    scrollMargin: margin,
  });
  useEffect(() => virtualizer.measure(), [rowHeight, virtualizer]);
  return (
    <div ref={lane} className="pe-lane pe-lane--grid" style={{ height: rows * rowHeight + gap, paddingInline: padding }}>
      {virtualizer.getVirtualItems().flatMap((row) =>
        track.pages.slice(row.index * columns, row.index * columns + columns).map((page, i) => {
          const index = row.index * columns + i;
          return (
            <PageTile
              key={page.id}
              track={track}
              page={page}
              index={index}
              style={{ position: 'absolute', top: row.start - margin + gap / 2, left: padding + i * pitch, width: tile, height }}
            />
          );
        }),
      )}
    </div>
  );
}

function TrackName({ track }: { track: PageTrack }) {
  const { t } = useTranslation();
  const { renameTrack } = usePageEditor();
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState(false);
  const dot = track.name.lastIndexOf('.');
  const [base, ext] = dot > 0 ? [track.name.slice(0, dot), track.name.slice(dot)] : [track.name, ''];
  if (!editing) {
    const shown = track.name.length > NAME_LIMIT ? `${track.name.slice(0, NAME_LIMIT - 1)}…` : track.name;
    return (
      <span className="pe-track__name" title={track.name}>
        <span data-testid="track-name">{shown}</span>
        <IconButton icon="pencil" label={t('pageTracks.renameFile', 'Rename file')} onClick={() => setEditing(true)} />
      </span>
    );
  }
  const commit = (value: string) => {
    const outcome = checkRename(value, track.name);
    if (outcome.kind === 'invalid') return setError(true);
    setEditing(false);
    setError(false);
    if (outcome.kind === 'rename') renameTrack(track, value);
  };
  return (
    <span className="pe-track__name">
      <input
        autoFocus
        defaultValue={base}
        maxLength={200}
        aria-label={t('pageTracks.renameFile', 'Rename file')}
        onKeyDown={(e) => {
          if (e.key === 'Enter') commit(e.currentTarget.value);
          if (e.key === 'Escape') {
            setEditing(false);
            setError(false);
          }
        }}
        onBlur={(e) => editing && commit(e.currentTarget.value)}
      />
      <span className="pe-track__ext">{ext}</span>
      {error && (
        <span className="pe-track__error" role="alert">
          {t('pageTracks.invalidName', "A file name can't contain")} \ / : * ? " &lt; &gt; |
        </span>
      )}
    </span>
  );
}

/** One file's track: header with its actions, and its tiles. */
export function TrackLane({ track, onHeaderHandle }: { track: PageTrack; onHeaderHandle?: ReactNode }) {
  const { t } = useTranslation();
  const ed = usePageEditor();
  const [collapsed, setCollapsed] = useState(false);
  const [numbers, setNumbers] = useState(false);
  const area = useDroppable({ id: `track:${track.fileId}` });
  const zone = useDroppable({ id: `zone:${track.fileId}` });
  const handle = useDraggable({ id: `trackhandle:${track.fileId}`, disabled: track.isNew });
  const stub = ed.stubOf(track.fileId);
  const meta = [
    ...(stub && stub.versionNumber > 1 ? [`v${stub.versionNumber}`] : []),
    t('pageTracks.pageCount', { defaultValue_one: '{{count}} page', defaultValue_other: '{{count}} pages', count: track.pages.length }),
    ...(ed.changed.has(track.fileId) ? [t('pageTracks.edited', 'edited')] : []),
  ].join(' · ');
  const allSelected = track.pages.length > 0 && track.pages.every((p) => ed.selected.has(p.id));
  const slotHint = ed.trackDrag?.beforeId === track.fileId;
  return (
    <section
      ref={zone.setNodeRef}
      className={`pe-track${track.isNew ? ' is-new' : ''}${slotHint ? ' is-slot-before' : ''}${ed.trackDrag?.fileId === track.fileId ? ' is-dragging' : ''}`}
      data-testid="page-track"
      data-file-id={track.fileId}
      data-track-name={track.name}
    >
      <header className="pe-track__header">
        <span ref={handle.setNodeRef} {...handle.listeners} {...handle.attributes} className="pe-track__handle" aria-label={t('pageTracks.dragFile', 'Drag to reorder files')}>
          <Icon name="grip-vertical" size={16} />
        </span>
        {onHeaderHandle}
        <IconButton
          icon={collapsed ? 'chevron-right' : 'chevron-down'}
          label={collapsed ? t('pageTracks.expand', 'Expand') : t('pageTracks.collapse', 'Collapse')}
          onClick={() => setCollapsed((c) => !c)}
        />
        <TrackName track={track} />
        <span className="pe-track__meta" data-testid="track-meta">
          {meta}
        </span>
        <span className="pe-track__actions">
          <button type="button" disabled={track.isNew || track.pages.length === 0} onClick={() => ed.openInViewer(track)}>
            {t('pageTracks.openInViewer', 'Open in Viewer')}
          </button>
          <button type="button" disabled={track.pages.length === 0} onClick={() => ed.setTrackSelection(track, 'toggleAll')}>
            {allSelected ? t('workbenchBar.deselectAll', 'Deselect All') : t('workbenchBar.selectAll', 'Select All')}
          </button>
          <button type="button" aria-expanded={numbers} onClick={() => setNumbers((n) => !n)}>
            {t('workbenchBar.selectByNumber', 'Select by Page Numbers')}
          </button>
          {!track.isNew && <IconButton icon="x" label={t('pageTracks.closeFile', 'Close file')} onClick={() => ed.closeFile(track.fileId)} />}
        </span>
      </header>
      {numbers && (
        <PageNumberSelect
          total={track.pages.length}
          onSelect={(pages) => ed.setTrackSelection(track, pages.map((n) => track.pages[n - 1]?.id).filter(Boolean))}
        />
      )}
      {!collapsed && (
        <div ref={area.setNodeRef} className="pe-track__area" data-testid="track-area">
          {track.pages.length === 0 ? (
            <div className="pe-track__empty">{t('pageTracks.emptyTrack', 'No pages. Drop pages here.')}</div>
          ) : ed.wrap ? (
            <GridTiles track={track} />
          ) : (
            <RowTiles track={track} />
          )}
        </div>
      )}
    </section>
  );
}
