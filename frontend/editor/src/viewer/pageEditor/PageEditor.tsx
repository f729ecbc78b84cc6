import {
  closestCenter,
  DndContext,
  DragOverlay,
  MeasuringStrategy,
  PointerSensor,
  pointerWithin,
  rectIntersection,
  useSensor,
  useSensors,
  type ClientRect,
  type CollisionDetection,
  type DragEndEvent,
  type DragMoveEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dropdown, Icon, Modal } from '../../app/kit';
import { showToast } from '../../app/toast';
import { createQuickKey, fileStorage, useAllFiles, useFileContext, useFileManagement, type VantorelFileStub } from '../../documents';
import { useThumbnailGeneration } from '../../documents/thumbnails';
import { downloadFile } from '../../workbench/chrome/downloadFile';
import { useWorkbenchBar, useWorkbenchBarButtons } from '../../workbench/chrome/WorkbenchBarProvider';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import { useNavigationGuard } from '../../workbench/navigation/useNavigationGuard';
import { useViewer } from '../context';
import { PageEditorContext, type DropHint, type PageEditorValue } from './pageEditorContext';
import { setBarState, useBarState } from './barState';
import { PageNumberSelect } from './PageNumberSelect';
import { PageViewDialog } from './PageViewDialog';
import { baseName } from './pdfExport';
import { changedFileIds, connectedSet, initialPageTracksState, pageTracksReducer, type PageTrack } from './pageTracksModel';
import { TileThumbnails } from './tileThumbnails';
import { TrackLane } from './TrackLane';
import { materialiseTrack, orderAfterSave, pagesToFile, placeFiles, planSave, referenceFileId, writeSave, type WorkbenchFiles } from './trackWriter';
import { buildTrackSources, clickSelection, dropBeforeNearest, dropBeforeOverPage, listingItems, stepZoom, useSuggestedToggle, ZOOM_MAX, ZOOM_MIN } from './workspaceModel';
import './pageEditor.css';

const TEXT_INPUT_TYPES = new Set(['checkbox', 'radio', 'button', 'submit']);

/** Whether a key press belongs to a text field, a dialog or a menu rather than to the page editor. */
function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !TEXT_INPUT_TYPES.has(target.type);
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement || target.isContentEditable) return true;
  return !!target.closest('[role="dialog"], [role="menu"]');
}

function readRemPx(): number {
  const px = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(px) && px > 0 ? px : 16;
}

/** The file last opened in the viewer from a track; it outlives the view, which unmounts when the viewer shows. */
const remembered: { viewerFile: string | null } = { viewerFile: null };

type CloseRequest = null | { kind: 'one'; fileId: string } | { kind: 'all' };

/** The page editor: every open file as a track of pages to rearrange, and saving the result. */
export default function PageEditor() {
  const { t } = useTranslation();
  const { files, fileStubs, fileIds } = useAllFiles();
  const fileContext = useFileContext();
  const { removeFiles, reorderFiles, updateVantorelFileStub } = useFileManagement();
  const nav = useNavigationActions();
  const viewer = useViewer();
  const bar = useWorkbenchBar();
  const { requestThumbnail } = useThumbnailGeneration();

  const [state, dispatch] = useReducer(pageTracksReducer, initialPageTracksState);
  const stubsById = useMemo(() => new Map(fileStubs.map((s) => [s.id, s])), [fileStubs]);
  const filesById = useMemo(() => new Map(files.map((f) => [f.fileId, f])), [files]);
  const listing = useMemo(() => buildTrackSources(fileIds, (id) => stubsById.get(id)), [fileIds, stubsById]);
  useEffect(() => dispatch({ type: 'sync', sources: listing.sources }), [listing]);

  const changed = useMemo(() => changedFileIds(state), [state]);
  const changedSet = useMemo(() => new Set(changed), [changed]);
  const isDirty = changed.length > 0;
  const items = useMemo(() => listingItems(fileIds, state, listing), [fileIds, state, listing]);
  const allPages = useMemo(() => state.present.order.flatMap((id) => state.present.tracks[id]?.pages ?? []), [state.present]);

  // --- workspace state ---
  const [selection, setSelection] = useState<{ ids: Set<string>; anchor: { trackId: string; pageId: string } | null }>({ ids: new Set(), anchor: null });
  const [zoom, setZoom] = useState(1);
  const [wrap, toggleWrap] = useSuggestedToggle(listing.sources.length + listing.pending.size === 1);
  const [saving, setSaving] = useState<{ done: number; total: number } | null>(null);
  const [closeRequest, setCloseRequest] = useState<CloseRequest>(null);
  const [placements, setPlacements] = useState<Array<{ fileId: string; after: string | null }>>([]);
  const [viewing, setViewing] = useState<{ trackId: string; pageId: string } | null>(null);
  const [numbersOpen, setNumbersOpen] = useState(false);
  const [remPx] = useState(readRemPx);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const latest = useRef({ fileIds, state, filesById, stubsById });
  latest.current = { fileIds, state, filesById, stubsById };

  // Pages that left the layout leave the selection too.
  const present = state.present;
  useEffect(() => {
    setSelection((s) => {
      const live = new Set(allPages.map((p) => p.id));
      const ids = new Set([...s.ids].filter((id) => live.has(id)));
      const anchor = s.anchor && live.has(s.anchor.pageId) ? s.anchor : null;
      return ids.size === s.ids.size && anchor === s.anchor ? s : { ids, anchor };
    });
  }, [allPages]);

  const thumbnails = useMemo(() => (scroller ? new TileThumbnails(requestThumbnail, scroller) : null), [scroller, requestThumbnail]);
  useEffect(() => () => thumbnails?.destroy(), [thumbnails]);

  const workbenchFiles: WorkbenchFiles = useMemo(
    () => ({ getFile: (id) => latest.current.filesById.get(id), getStub: (id) => latest.current.stubsById.get(id) }),
    [],
  );

  // --- saving ---
  const savingRef = useRef(false);
  const save = useCallback(
    async (only?: readonly string[]): Promise<Map<string, string> | null> => {
      if (savingRef.current) return null;
      const current = latest.current.state;
      const plan = planSave(current, only);
      if (plan.write.length === 0 && plan.remove.length === 0) return null;
      savingRef.current = true;
      setSaving({ done: 0, total: plan.write.length });
      try {
        const result = await writeSave(plan, {
          ...workbenchFiles,
          consumeFiles: (inputs, outputs, stubs, options) => fileContext.consumeFiles(inputs, outputs, stubs, options),
          addFiles: (made) => fileContext.addFiles(made, { selectFiles: false, skipUploadTracking: true, allowDuplicates: true }),
          removeFiles: (ids) => removeFiles(ids, false),
          onProgress: (done, total) => setSaving({ done, total }),
        });
        if (remembered.viewerFile && result.versions.has(remembered.viewerFile)) {
          const next = result.versions.get(remembered.viewerFile)!;
          remembered.viewerFile = next;
          viewer.setActiveFileId(next);
        }
        if (result.added.length > 0) {
          dispatch({ type: 'reconcileAfterSave', dropTrackIds: result.added.map((a) => a.trackId), order: orderAfterSave(current.present.order, result) });
          setPlacements((p) => [...p, ...result.added.map(({ fileId, after }) => ({ fileId, after }))]);
        }
        return result.versions;
      } catch (error) {
        console.error('[PageTracks] save failed', error);
        showToast({
          alertType: 'error',
          title: t('pageTracks.saveFailed', "Couldn't save changes"),
          body: t('pageTracks.saveFailedBody', "Your edits haven't been lost. Try saving again."),
        });
        return null;
      } finally {
        savingRef.current = false;
        setSaving(null);
      }
    },
    [workbenchFiles, fileContext, removeFiles, viewer, t],
  );

  // New files go right after their origin once they all exist in the workbench.
  useEffect(() => {
    if (placements.length === 0 || !placements.every((p) => fileIds.includes(p.fileId))) return;
    const order = placeFiles(fileIds, placements);
    setPlacements([]);
    if (order.some((id, i) => id !== fileIds[i])) reorderFiles(order);
  }, [placements, fileIds, reorderFiles]);

  // --- unsaved changes ---
  const { setHasUnsavedChanges } = nav;
  useEffect(() => {
    setHasUnsavedChanges(isDirty);
  }, [isDirty, setHasUnsavedChanges]);
  useEffect(() => () => setHasUnsavedChanges(false), [setHasUnsavedChanges]);
  useNavigationGuard(() => changedFileIds(latest.current.state).length > 0, {
    onApplyAndContinue: async () => {
      if ((await save()) === null) throw new Error('Saving page edits failed');
    },
    onDiscardAndContinue: () => dispatch({ type: 'reset' }),
  });

  // --- export ---
  const exportFailed = useCallback(
    (error: unknown) => {
      console.error('[PageTracks] export failed', error);
      showToast({
        alertType: 'error',
        title: t('pageTracks.exportFailed', "Couldn't download"),
        body: t('pageTracks.exportFailedBody', "The edited files couldn't be prepared. Try again."),
      });
    },
    [t],
  );
  const getExportFiles = useCallback(async (): Promise<File[] | null> => {
    const current = latest.current.state;
    const changedNow = new Set(changedFileIds(current));
    try {
      const out: File[] = [];
      for (const id of current.present.order) {
        const track = current.present.tracks[id];
        if (!track || track.pages.length === 0) continue;
        if (!changedNow.has(id) && !track.isNew) {
          const file = latest.current.filesById.get(id);
          if (file) out.push(file);
          continue;
        }
        const made = await materialiseTrack(track, workbenchFiles);
        if (made) out.push(made);
      }
      return out;
    } catch (error) {
      exportFailed(error);
      return null;
    }
  }, [workbenchFiles, exportFailed]);

  const downloadSelected = useCallback(
    async (mode: 'eachPage' | 'oneFile') => {
      const current = latest.current.state;
      const picked: Array<{ track: PageTrack; index: number }> = [];
      for (const id of current.present.order) {
        const track = current.present.tracks[id];
        track?.pages.forEach((p, index) => selection.ids.has(p.id) && picked.push({ track, index }));
      }
      if (picked.length === 0) return;
      try {
        const nameOf = (track: PageTrack) => {
          const ref = referenceFileId(track);
          const stub = ref ? latest.current.stubsById.get(ref) : undefined;
          return baseName(track.isNew || !stub ? track.name : stub.name);
        };
        // One file at a time: each build opens its source documents in the engine.
        const made: File[] = [];
        if (mode === 'oneFile') {
          made.push(await pagesToFile(picked.map(({ track, index }) => track.pages[index]), `${nameOf(picked[0].track)} (selected pages).pdf`, workbenchFiles));
        } else {
          for (const { track, index } of picked) {
            made.push(await pagesToFile([track.pages[index]], `${nameOf(track)} (page ${index + 1}).pdf`, workbenchFiles));
          }
        }
        for (const file of made) await downloadFile(file, file.name, null);
      } catch (error) {
        exportFailed(error);
      }
    },
    [selection.ids, workbenchFiles, exportFailed],
  );

  // --- closing ---
  const discardClose = useCallback(
    async (request: Exclude<CloseRequest, null>) => {
      setCloseRequest(null);
      if (request.kind === 'all') {
        await removeFiles(latest.current.fileIds, false);
        return;
      }
      if (changedFileIds(latest.current.state).length > 0) dispatch({ type: 'revert', fileIds: [request.fileId] });
      await removeFiles([request.fileId], false);
    },
    [removeFiles],
  );
  const closingConcerned = useCallback((request: Exclude<CloseRequest, null>) => {
    const current = latest.current.state;
    const all = changedFileIds(current);
    if (request.kind === 'all') return all;
    const related = connectedSet(current.present, [request.fileId]);
    return all.filter((id) => related.has(id));
  }, []);
  const [pendingRemoval, setPendingRemoval] = useState<string | null>(null);
  const saveAndClose = useCallback(
    async (request: Exclude<CloseRequest, null>) => {
      setCloseRequest(null);
      const versions = await save(request.kind === 'all' ? undefined : closingConcerned(request));
      if (versions === null) return;
      if (request.kind === 'all') await removeFiles(latest.current.fileIds, false);
      else setPendingRemoval(versions.get(request.fileId) ?? request.fileId);
    },
    [save, closingConcerned, removeFiles],
  );
  useEffect(() => {
    if (pendingRemoval && fileIds.includes(pendingRemoval)) {
      setPendingRemoval(null);
      void removeFiles([pendingRemoval], false);
    }
  }, [pendingRemoval, fileIds, removeFiles]);

  const { setViewFileActions } = bar;
  useEffect(() => {
    setViewFileActions({ getExportFiles, onClose: () => setCloseRequest({ kind: 'all' }) });
    return () => setViewFileActions(null);
  }, [setViewFileActions, getExportFiles]);

  // --- selection ---
  const selectedIds = useMemo(() => [...selection.ids], [selection.ids]);
  const allSelected = allPages.length > 0 && allPages.every((p) => selection.ids.has(p.id));
  const selectByNumbers = (numbers: number[]) => {
    const ids = new Set<string>();
    for (const id of present.order) {
      for (const n of numbers) {
        const p = present.tracks[id]?.pages[n - 1];
        if (p) ids.add(p.id);
      }
    }
    setSelection({ ids, anchor: null });
  };
  const longest = Math.max(0, ...present.order.map((id) => present.tracks[id]?.pages.length ?? 0));

  // --- bar ---
  const hasPages = allPages.length > 0;
  const none = selectedIds.length === 0;
  const buttons = [
    { id: 'tracks-wrap', section: 'top' as const, order: 5, icon: <Icon name="layout-grid" size={18} />, tooltip: t('pageTracks.wrap.label', 'Wrap pages'), active: wrap },
    { id: 'tracks-zoom-out', section: 'top' as const, order: 6, icon: <Icon name="zoom-out" size={18} />, tooltip: t('pageTracks.zoomOut', 'Zoom out'), disabled: zoom <= ZOOM_MIN },
    { id: 'tracks-zoom-in', section: 'top' as const, order: 7, icon: <Icon name="zoom-in" size={18} />, tooltip: t('pageTracks.zoomIn', 'Zoom in'), disabled: zoom >= ZOOM_MAX },
    {
      id: 'tracks-select-all',
      section: 'top' as const,
      order: 10,
      icon: <Icon name={allSelected ? 'square-minus' : 'square-check'} size={18} />,
      tooltip: allSelected ? t('workbenchBar.deselectAll', 'Deselect All') : t('workbenchBar.selectAll', 'Select All'),
    },
    { id: 'tracks-select-by-number', section: 'top' as const, order: 15, icon: <Icon name="list-numbers" size={18} />, tooltip: t('workbenchBar.selectByNumber', 'Select by Page Numbers'), active: numbersOpen },
    { id: 'tracks-rotate-left', section: 'middle' as const, order: 10, icon: <Icon name="rotate" size={18} />, tooltip: t('pageTracks.rotateSelectedLeft', 'Rotate selected pages left'), disabled: none },
    { id: 'tracks-rotate-right', section: 'middle' as const, order: 20, icon: <Icon name="rotate-clockwise" size={18} />, tooltip: t('pageTracks.rotateSelectedRight', 'Rotate selected pages right'), disabled: none },
    { id: 'tracks-insert-blank-after', section: 'middle' as const, order: 25, icon: <Icon name="file-plus" size={18} />, tooltip: t('pageTracks.insertBlankAfterSelected', 'Insert blank pages after selected pages'), disabled: none },
    { id: 'tracks-split-after', section: 'middle' as const, order: 27, icon: <Icon name="scissors" size={18} />, tooltip: t('pageTracks.splitAfterSelected', 'Split after selected pages'), disabled: none },
    { id: 'tracks-duplicate-selected', section: 'middle' as const, order: 28, icon: <Icon name="copy" size={18} />, tooltip: t('pageTracks.duplicateSelected', 'Duplicate selected pages'), disabled: none },
    {
      id: 'tracks-download-selected',
      section: 'middle' as const,
      order: 29,
      tooltip: t('pageTracks.downloadSelectedPages', 'Download selected pages'),
      disabled: none,
      render: ({ disabled }: { disabled: boolean }) => <DownloadSelectedButton disabled={disabled} />,
    },
    { id: 'tracks-delete-selected', section: 'middle' as const, order: 30, icon: <Icon name="trash" size={18} />, tooltip: t('pageTracks.deleteSelected', 'Delete selected pages'), disabled: none },
    { id: 'tracks-undo', section: 'bottom' as const, order: 10, icon: <Icon name="arrow-back-up" size={18} />, tooltip: t('pageTracks.undo', 'Undo'), disabled: state.past.length === 0 },
    { id: 'tracks-redo', section: 'bottom' as const, order: 20, icon: <Icon name="arrow-forward-up" size={18} />, tooltip: t('pageTracks.redo', 'Redo'), disabled: state.future.length === 0 },
    {
      id: 'tracks-save',
      section: 'bottom' as const,
      order: 30,
      icon: <SaveIcon />,
      tooltip: t('pageTracks.saveChanges', 'Save changes to all files'),
      disabled: !isDirty || saving !== null,
    },
  ].map((b) => ({ ...b, visible: hasPages, ariaLabel: b.tooltip }));
  useEffect(() => () => setBarState({ dirty: false, selectedCount: 0 }), []);
  useEffect(() => setBarState({ dirty: isDirty, selectedCount: selectedIds.length, download: (mode) => void downloadSelected(mode) }), [isDirty, selectedIds.length, downloadSelected]);
  useWorkbenchBarButtons(buttons, {
    'tracks-wrap': toggleWrap,
    'tracks-zoom-out': () => setZoom((z) => stepZoom(z, -0.1)),
    'tracks-zoom-in': () => setZoom((z) => stepZoom(z, 0.1)),
    'tracks-select-all': () => setSelection({ ids: allSelected ? new Set() : new Set(allPages.map((p) => p.id)), anchor: null }),
    'tracks-select-by-number': () => setNumbersOpen((o) => !o),
    'tracks-rotate-left': () => dispatch({ type: 'rotate', pageIds: selectedIds, delta: -90 }),
    'tracks-rotate-right': () => dispatch({ type: 'rotate', pageIds: selectedIds, delta: 90 }),
    'tracks-insert-blank-after': () => dispatch({ type: 'insertBlankAfter', pageIds: selectedIds }),
    'tracks-split-after': () => dispatch({ type: 'splitAfterSelected', pageIds: selectedIds }),
    'tracks-duplicate-selected': () => dispatch({ type: 'duplicate', pageIds: selectedIds }),
    'tracks-download-selected': () => void downloadSelected('eachPage'),
    'tracks-delete-selected': () => dispatch({ type: 'delete', pageIds: selectedIds }),
    'tracks-undo': () => dispatch({ type: 'undo' }),
    'tracks-redo': () => dispatch({ type: 'redo' }),
    'tracks-save': () => void save(),
  });

  // --- keyboard and wheel ---
  const latestSelection = useRef(selectedIds);
  latestSelection.current = selectedIds;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      if (mod && ['=', '+', '-', '_', '0'].includes(e.key)) {
        const target = e.target as HTMLElement | null;
        if (target && (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable)) return;
        e.preventDefault();
        setZoom((z) => (e.key === '0' ? 1 : stepZoom(z, e.key === '=' || e.key === '+' ? 0.1 : -0.1)));
        return;
      }
      if (isTextTarget(e.target)) return;
      if (mod && key === 'z') {
        e.preventDefault();
        dispatch({ type: e.shiftKey ? 'redo' : 'undo' });
      } else if (mod && key === 'y') {
        e.preventDefault();
        dispatch({ type: 'redo' });
      } else if (!mod && (e.key === 'Delete' || e.key === 'Backspace') && latestSelection.current.length > 0) {
        e.preventDefault();
        dispatch({ type: 'delete', pageIds: latestSelection.current });
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
  useEffect(() => {
    if (!scroller) return;
    let sum = 0;
    const onWheel = (e: WheelEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      e.preventDefault();
      sum += e.deltaY;
      if (sum <= -10 || sum >= 10) {
        const delta = sum <= -10 ? 0.1 : -0.1;
        sum = 0;
        setZoom((z) => stepZoom(z, delta));
      }
    };
    scroller.addEventListener('wheel', onWheel, { passive: false });
    return () => scroller.removeEventListener('wheel', onWheel);
  }, [scroller]);

  // --- dragging ---
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  const [drag, setDrag] = useState<{ ids: string[]; hint: DropHint | null; track: { fileId: string; beforeId: string | null } | null } | null>(null);
  const rectsRef = useRef<Map<string | number, ClientRect>>(new Map());
  const pointerRef = useRef<{ x: number; y: number } | null>(null);
  const collision: CollisionDetection = useCallback((args) => {
    rectsRef.current = args.droppableRects as Map<string | number, ClientRect>;
    pointerRef.current = args.pointerCoordinates;
    if (String(args.active.id).startsWith('trackhandle:')) {
      const zones = args.droppableContainers.filter((c) => String(c.id).startsWith('zone:'));
      const within = pointerWithin({ ...args, droppableContainers: zones });
      return within.length > 0 ? within : closestCenter({ ...args, droppableContainers: zones });
    }
    const rank = (id: string | number) => (String(id).startsWith('page:') ? 0 : String(id).startsWith('track:') ? 1 : 2);
    const within = pointerWithin(args);
    const hits = within.length > 0 ? within : rectIntersection(args);
    return [...hits].sort((a, b) => rank(a.id) - rank(b.id));
  }, []);

  const hintFor = (overId: string, overRect: ClientRect): DropHint | null => {
    const pointer = pointerRef.current;
    if (!pointer) return null;
    const layout = latest.current.state.present;
    if (overId.startsWith('page:')) {
      const pageId = overId.slice(5);
      const trackId = layout.order.find((id) => layout.tracks[id]?.pages.some((p) => p.id === pageId));
      if (!trackId) return null;
      return { trackId, beforePageId: dropBeforeOverPage(layout.tracks[trackId].pages, pageId, pointer.x, overRect) };
    }
    const trackId = overId.replace(/^(track|zone):/, '');
    const track = layout.tracks[trackId];
    if (!track) return null;
    if (track.pages.length === 0) return { trackId, beforePageId: null };
    const rects = new Map<string, ClientRect>();
    for (const p of track.pages) {
      const r = rectsRef.current.get(`page:${p.id}`);
      if (r) rects.set(p.id, r);
    }
    return { trackId, beforePageId: dropBeforeNearest(track.pages, rects, pointer) };
  };

  const trackTarget = (overId: string, overRect: ClientRect): string | null => {
    const pointer = pointerRef.current;
    const targetId = overId.replace(/^zone:/, '');
    const listed = items.flatMap((i) => (i.kind === 'track' ? [i.track] : []));
    const at = listed.findIndex((tr) => tr.fileId === targetId);
    const upper = !pointer || pointer.y < overRect.top + overRect.height / 2;
    // Only saved tracks are aims: a split-off track's slot counts as the place before the next saved track.
    if (upper && listed[at] && !listed[at].isNew) return targetId;
    return listed.slice(at + 1).find((tr) => !tr.isNew)?.fileId ?? null;
  };

  const onDragStart = (e: DragStartEvent) => {
    const id = String(e.active.id);
    if (id.startsWith('trackhandle:')) return setDrag({ ids: [], hint: null, track: { fileId: id.slice(12), beforeId: null } });
    const pageId = id.slice(5);
    setDrag({ ids: selection.ids.has(pageId) ? selectedIds : [pageId], hint: null, track: null });
  };
  const onDragMove = (e: DragMoveEvent) => {
    const over = e.over;
    setDrag((d) => {
      if (!d || !over) return d;
      if (d.track) return { ...d, track: { ...d.track, beforeId: trackTarget(String(over.id), over.rect) } };
      return { ...d, hint: hintFor(String(over.id), over.rect) };
    });
  };
  const onDragEnd = (e: DragEndEvent) => {
    const current = drag;
    setDrag(null);
    if (!current || !e.over) return;
    if (current.track) {
      const moving = current.track.fileId;
      const target = trackTarget(String(e.over.id), e.over.rect);
      const ids = latest.current.fileIds.filter((id) => id !== moving);
      const at = target === null ? -1 : ids.indexOf(target);
      const order = at < 0 ? [...ids, moving] : [...ids.slice(0, at), moving, ...ids.slice(at)];
      if (order.every((id, i) => id === latest.current.fileIds[i])) return;
      reorderFiles(order);
      const layout = latest.current.state.present;
      const nextSaved = order.slice(order.indexOf(moving) + 1).find((id) => layout.tracks[id] && !layout.tracks[id].isNew) ?? null;
      dispatch({ type: 'reorderTrack', sourceId: moving, beforeId: nextSaved });
      return;
    }
    const hint = hintFor(String(e.over.id), e.over.rect);
    if (hint) dispatch({ type: 'move', pageIds: current.ids, targetFileId: hint.trackId, beforePageId: hint.beforePageId });
  };

  // --- the context for tracks and tiles ---
  const draggingIds = useMemo(() => new Set(drag?.ids ?? []), [drag?.ids]);
  const renameTrack = useCallback(
    (track: PageTrack, typedBase: string) => {
      void (async () => {
        const dot = track.name.lastIndexOf('.');
        const name = typedBase.trim().slice(0, 200) + (dot > 0 ? track.name.slice(dot) : '');
        if (!track.isNew) {
          const stub: VantorelFileStub | undefined = latest.current.stubsById.get(track.fileId);
          if (!stub) return;
          const quickKey = createQuickKey({ name, size: stub.size, lastModified: stub.lastModified });
          try {
            const stored = await fileStorage.getVantorelFileStub(stub.id);
            if (stored && !(await fileStorage.updateFileMetadata(stub.id, { name, quickKey }))) throw new Error('storage refused the new name');
            updateVantorelFileStub(stub.id, { name, quickKey });
          } catch (error) {
            console.error('[PageTracks] rename failed', error);
            showToast({ alertType: 'error', title: t('pageTracks.renameFailed', 'Could not rename the file.') });
            return;
          }
        }
        dispatch({ type: 'renameTrack', fileId: track.fileId, name });
      })();
    },
    [updateVantorelFileStub, t],
  );

  const value: PageEditorValue = {
    dispatch,
    selected: selection.ids,
    clickPage: (track, pageId, shift) =>
      setSelection((s) => {
        const r = clickSelection(s.ids, s.anchor, track, pageId, shift);
        return { ids: r.selected, anchor: r.anchor };
      }),
    togglePage: (track, pageId) =>
      setSelection((s) => {
        const r = clickSelection(s.ids, null, track, pageId, false);
        return { ids: r.selected, anchor: r.anchor };
      }),
    setTrackSelection: (track, pageIds) =>
      setSelection((s) => {
        const ids = new Set(s.ids);
        const own = track.pages.map((p) => p.id);
        if (pageIds === 'toggleAll') {
          const all = own.every((id) => ids.has(id));
          for (const id of own) {
            if (all) ids.delete(id);
            else ids.add(id);
          }
        } else {
          for (const id of own) ids.delete(id);
          for (const id of pageIds) ids.add(id);
        }
        return { ids, anchor: s.anchor };
      }),
    thumbnails,
    fileOf: (id) => filesById.get(id),
    stubOf: (id) => stubsById.get(id),
    changed: changedSet,
    zoom,
    wrap,
    remPx,
    scroller,
    draggingIds,
    dropHint: drag?.hint ?? null,
    trackDrag: drag?.track ?? null,
    viewPage: (track, pageId) => setViewing({ trackId: track.fileId, pageId }),
    openInViewer: (track) => {
      remembered.viewerFile = track.fileId;
      viewer.setActiveFileId(track.fileId);
      nav.setWorkbench('viewer');
    },
    closeFile: (fileId) => setCloseRequest({ kind: 'one', fileId }),
    renameTrack,
    alwaysShowMoveButtons: typeof window !== 'undefined' && window.innerWidth <= 1024,
  };

  const editable = listing.sources.length > 0;
  const viewingTrack = viewing ? present.tracks[viewing.trackId] : undefined;

  return (
    <PageEditorContext.Provider value={value}>
      <div className="pe-root" data-testid="page-editor" data-wrap={wrap} data-zoom={zoom}>
        {numbersOpen && hasPages && (
          <div className="pe-bar-select">
            <PageNumberSelect total={longest} onSelect={selectByNumbers} testId="page-editor-select-numbers" />
          </div>
        )}
        <div
          ref={setScroller}
          className="pe-scroller"
          data-testid="page-editor-scroller"
          onClick={(e) => {
            // Empty scroller or lane space clears the selection; the tracks' headers and controls do not.
            if ((e.target as HTMLElement).closest('button, input, label, header, .pe-number-select')) return;
            setSelection({ ids: new Set(), anchor: null });
          }}
        >
          {!editable && listing.pending.size === 0 ? (
            <div className="pe-empty">
              <Icon name="files" size={40} />
              <h2>{t('pageTracks.noFiles', 'No PDF files loaded')}</h2>
              <p>{t('pageTracks.noFilesHint', 'Add PDFs to expand them into editable page tracks')}</p>
            </div>
          ) : (
            <DndContext
              sensors={sensors}
              collisionDetection={collision}
              measuring={{ droppable: { strategy: MeasuringStrategy.Always } }}
              onDragStart={onDragStart}
              onDragMove={onDragMove}
              onDragEnd={onDragEnd}
              onDragCancel={() => setDrag(null)}
            >
              {items.map((item) =>
                item.kind === 'track' ? (
                  <TrackLane key={item.track.fileId} track={item.track} />
                ) : item.kind === 'pending' ? (
                  <section key={item.fileId} className="pe-track is-pending" data-testid="page-track-pending">
                    <header className="pe-track__header">
                      <span className="pe-track__name">{stubsById.get(item.fileId)?.name}</span>
                      <span className="pe-track__meta">{t('pageTracks.reading', 'Reading pages...')}</span>
                    </header>
                  </section>
                ) : (
                  <section key={item.fileId} className="pe-track is-disabled" data-testid="page-track-unsupported">
                    <header className="pe-track__header">
                      <span className="pe-track__name">{stubsById.get(item.fileId)?.name ?? item.fileId}</span>
                      <span className="pe-track__actions">
                        <button type="button" onClick={() => setCloseRequest({ kind: 'one', fileId: item.fileId })}>
                          {t('pageTracks.closeFile', 'Close file')}
                        </button>
                      </span>
                    </header>
                  </section>
                ),
              )}
              <DragOverlay dropAnimation={null}>
                {drag && drag.ids.length > 0 ? (
                  <div className="pe-drag-badge">{t('pageTracks.pageCount', { defaultValue_one: '{{count}} page', defaultValue_other: '{{count}} pages', count: drag.ids.length })}</div>
                ) : null}
              </DragOverlay>
            </DndContext>
          )}
        </div>
        {saving && (
          <div className="pe-saving" role="status" data-testid="page-editor-saving">
            {saving.total > 0 && saving.done > 0
              ? t('pageTracks.savingProgress', 'Saving {{done}} of {{total}}', { done: saving.done, total: saving.total })
              : t('pageTracks.saving', 'Saving...')}
          </div>
        )}
        {viewing && viewingTrack && (
          <PageViewDialog
            track={viewingTrack}
            pageId={viewing.pageId}
            fileOf={value.fileOf}
            onMove={(pageId) => setViewing({ trackId: viewing.trackId, pageId })}
            onClose={() => setViewing(null)}
          />
        )}
        {closeRequest && (
          <CloseDialog
            request={closeRequest}
            concernedNames={closingConcerned(closeRequest).map((id) => present.tracks[id]?.name ?? id)}
            onCancel={() => setCloseRequest(null)}
            onDiscard={() => void discardClose(closeRequest)}
            onSave={() => void saveAndClose(closeRequest)}
          />
        )}
      </div>
    </PageEditorContext.Provider>
  );
}

function SaveIcon() {
  const { dirty } = useBarState();
  return (
    <span className="pe-save-icon">
      <Icon name="device-floppy" size={18} />
      {dirty && <span className="pe-unsaved-dot" data-testid="unsaved-dot" />}
    </span>
  );
}

function DownloadSelectedButton({ disabled }: { disabled: boolean }) {
  const { t } = useTranslation();
  const { selectedCount, download: onDownload } = useBarState();
  const many = selectedCount > 1;
  const label = t('pageTracks.downloadSelectedPages', 'Download selected pages');
  const button = (onClick?: () => void) => (
    <button type="button" className="workbench-bar__button" data-button-id="tracks-download-selected" disabled={disabled} aria-label={label} title={label} onClick={onClick}>
      <Icon name="download" size={18} />
    </button>
  );
  if (!many) return button(() => onDownload('eachPage'));
  return (
    <Dropdown.Root>
      <Dropdown.Trigger>{button()}</Dropdown.Trigger>
      <Dropdown.Menu label={label}>
        <Dropdown.Item onSelect={() => onDownload('eachPage')}>{t('pageTracks.downloadEach', 'Download each page individually')}</Dropdown.Item>
        <Dropdown.Item onSelect={() => onDownload('oneFile')}>{t('pageTracks.downloadOne', 'Download as one file')}</Dropdown.Item>
      </Dropdown.Menu>
    </Dropdown.Root>
  );
}

function CloseDialog({
  request,
  concernedNames,
  onCancel,
  onDiscard,
  onSave,
}: {
  request: Exclude<CloseRequest, null>;
  concernedNames: string[];
  onCancel: () => void;
  onDiscard: () => void;
  onSave: () => void;
}) {
  const { t } = useTranslation();
  const unsaved = concernedNames.length > 0;
  const all = request.kind === 'all';
  return (
    <Modal
      open
      onClose={onCancel}
      width="sm"
      title={all ? t('workbenchBar.closeAll', 'Close All') : t('pageTracks.closeFile', 'Close file')}
      footer={
        <div className="pe-dialog__buttons" data-testid="page-editor-close-dialog">
          <Button variant="secondary" onClick={onCancel}>
            {t('pageTracks.cancel', 'Cancel')}
          </Button>
          {unsaved ? (
            <>
              <Button variant="secondary" accent="danger" onClick={onDiscard}>
                {t('pageTracks.discardAndClose', 'Discard changes and close')}
              </Button>
              <Button onClick={onSave}>{t('pageTracks.saveAndClose', 'Save and close')}</Button>
            </>
          ) : (
            <Button accent="danger" onClick={onDiscard}>
              {all ? t('pageTracks.closeAllFiles', 'Close All Files') : t('pageTracks.closeFileButton', 'Close File')}
            </Button>
          )}
        </div>
      }
    >
      {unsaved ? (
        <>
          <p>{concernedNames.length === 1 ? t('pageTracks.unsavedOne', 'This file has unsaved changes.') : t('pageTracks.unsavedMany', 'These files have unsaved changes.')}</p>
          <ul>
            {concernedNames.map((name) => (
              <li key={name}>{name}</li>
            ))}
          </ul>
        </>
      ) : (
        <p>{all ? t('pageTracks.confirmCloseAll', 'Are you sure you want to close all files?') : t('pageTracks.confirmClose', 'Are you sure you want to close this file?')}</p>
      )}
    </Modal>
  );
}
