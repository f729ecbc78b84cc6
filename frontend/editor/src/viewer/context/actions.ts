import {
  DEFAULT_PERMISSIONS,
  describePermissions,
  isPermissionGranted,
  type AttachmentState,
  type BookmarkState,
  type BridgeRegistry,
  type DocumentPermissions,
  type ExportState,
  type PanState,
  type PermissionsState,
  type RotationState,
  type ScrollState,
  type SearchState,
  type SelectionState,
  type SpreadState,
  type ViewerSlot,
  type ZoomState,
} from './bridges';

/** Calls `method` of the slot's api when the slot is filled and has it; otherwise answers `fallback`. */
function call<T>(registry: BridgeRegistry, slot: ViewerSlot, method: string, args: unknown[], fallback: T): T {
  const fn = registry[slot]?.api?.[method];
  if (typeof fn !== 'function') return fallback;
  return fn.apply(registry[slot]!.api, args) as T;
}

function swallow(run: () => unknown) {
  try {
    const result = run();
    if (result && typeof (result as Promise<unknown>).catch === 'function') (result as Promise<unknown>).catch(() => {});
  } catch {
    // The viewer may be mid-swap; a scroll that cannot happen now is simply dropped.
  }
}

function stateOf<S>(registry: BridgeRegistry, slot: ViewerSlot, fallback: S): S {
  const bridge = registry[slot];
  return bridge ? (bridge.state as S) : fallback;
}

export function createStateGetters(registry: BridgeRegistry) {
  const getDocumentPermissions = (): DocumentPermissions => {
    const bridge = registry.permissions;
    return bridge ? describePermissions(bridge.state as PermissionsState) : DEFAULT_PERMISSIONS;
  };
  return {
    getScrollState: (): ScrollState => stateOf(registry, 'scroll', { currentPage: 1, totalPages: 0 }),
    getZoomState: (): ZoomState => stateOf(registry, 'zoom', { currentZoom: 1.4, zoomPercent: 140 }),
    getPanState: (): PanState => stateOf(registry, 'pan', { isPanning: false }),
    getSelectionState: (): SelectionState => stateOf(registry, 'selection', { hasSelection: false }),
    getSpreadState: (): SpreadState => stateOf(registry, 'spread', { spreadMode: 'none', isDualPage: false }),
    getRotationState: (): RotationState => stateOf(registry, 'rotation', { rotation: 0 }),
    getSearchState: (): SearchState => stateOf(registry, 'search', { results: null, activeIndex: 0 }),
    getThumbnailAPI: (): unknown => registry.thumbnail?.api ?? null,
    getExportState: (): ExportState => stateOf(registry, 'export', { canExport: false }),
    getBookmarkState: (): BookmarkState =>
      stateOf(registry, 'bookmark', { bookmarks: null, isLoading: false, error: null }),
    hasBookmarkSupport: (): boolean => registry.bookmark != null,
    getAttachmentState: (): AttachmentState =>
      stateOf(registry, 'attachment', { attachments: null, isLoading: false, error: null }),
    hasAttachmentSupport: (): boolean => registry.attachment != null,
    getDocumentPermissions,
    hasPermission: (flag: number): boolean => {
      const bridge = registry.permissions;
      if (!bridge) return true;
      const fn = bridge.api?.getEffectivePermission ?? bridge.api?.hasPermission;
      if (typeof fn === 'function') return Boolean(fn.call(bridge.api, flag));
      const state = bridge.state as PermissionsState;
      return state.isOwnerUnlocked || isPermissionGranted(state.permissions, flag);
    },
  };
}

export type StateGetters = ReturnType<typeof createStateGetters>;

/** Listeners that show a new toolbar value in the same frame, before the engine's state arrives. */
export interface ImmediateChannels {
  registerImmediateZoomUpdate: (listener: (percent: number) => void) => () => void;
  registerImmediateScrollUpdate: (listener: (currentPage: number, totalPages: number) => void) => () => void;
  registerImmediateSpreadUpdate: (listener: (mode: string, isDualPage: boolean) => void) => () => void;
  registerImmediatePanUpdate: (listener: (isPanning: boolean) => void) => () => void;
  registerImmediateRotationUpdate: (listener: (rotation: number) => void) => () => void;
  triggerImmediateZoomUpdate: (percent: number) => void;
  triggerImmediateScrollUpdate: (currentPage: number, totalPages: number) => void;
  triggerImmediateSpreadUpdate: (mode: string, isDualPage?: boolean) => void;
  triggerImmediatePanUpdate: (isPanning: boolean) => void;
  triggerImmediateRotationUpdate: (rotation: number) => void;
}

export function createImmediateChannels(): ImmediateChannels {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  const channel = <L extends (...args: any[]) => void>() => {
    const listeners: L[] = [];
    return {
      register(listener: L) {
        listeners.push(listener);
        return () => {
          const i = listeners.indexOf(listener);
          if (i >= 0) listeners.splice(i, 1);
        };
      },
      trigger(...args: Parameters<L>) {
        for (const listener of [...listeners]) {
          try {
            listener(...args);
          } catch (error) {
            console.error('Immediate callback error:', error);
          }
        }
      },
    };
  };
  const zoom = channel<(percent: number) => void>();
  const scroll = channel<(currentPage: number, totalPages: number) => void>();
  const spread = channel<(mode: string, isDualPage: boolean) => void>();
  const pan = channel<(isPanning: boolean) => void>();
  const rotation = channel<(rotation: number) => void>();
  return {
    registerImmediateZoomUpdate: zoom.register,
    registerImmediateScrollUpdate: scroll.register,
    registerImmediateSpreadUpdate: spread.register,
    registerImmediatePanUpdate: pan.register,
    registerImmediateRotationUpdate: rotation.register,
    triggerImmediateZoomUpdate: zoom.trigger,
    triggerImmediateScrollUpdate: scroll.trigger,
    triggerImmediateSpreadUpdate: (mode, isDualPage = mode !== 'none') => spread.trigger(mode, isDualPage),
    triggerImmediatePanUpdate: pan.trigger,
    triggerImmediateRotationUpdate: rotation.trigger,
  };
}

/** The action groups; every operation looks its slot up when called and is a no-op while it is empty. */
export function createActionGroups(
  registry: BridgeRegistry,
  getters: Pick<StateGetters, 'getScrollState' | 'getZoomState'>,
  channels: Pick<ImmediateChannels, 'triggerImmediateZoomUpdate'>,
) {
  const c = <T>(slot: ViewerSlot, method: string, args: unknown[] = [], fallback?: T) =>
    call<T | undefined>(registry, slot, method, args, fallback);

  const scrollToPage = (pageNumber: number, behavior: ScrollBehavior = 'smooth') =>
    swallow(() => c('scroll', 'scrollToPage', [{ pageNumber, behavior }]));

  return {
    scrollActions: {
      scrollToPage,
      scrollToFirstPage: () => scrollToPage(1),
      scrollToPreviousPage: () => swallow(() => c('scroll', 'scrollToPreviousPage')),
      scrollToNextPage: () => swallow(() => c('scroll', 'scrollToNextPage')),
      scrollToLastPage: () => {
        const { totalPages } = getters.getScrollState();
        if (totalPages > 0) scrollToPage(totalPages);
      },
    },
    zoomActions: {
      zoomIn: () => {
        if (!registry.zoom) return;
        const p = getters.getZoomState().zoomPercent;
        channels.triggerImmediateZoomUpdate(Math.min(300, Math.round(p * 1.2)));
        c('zoom', 'zoomIn');
      },
      zoomOut: () => {
        if (!registry.zoom) return;
        const p = getters.getZoomState().zoomPercent;
        channels.triggerImmediateZoomUpdate(Math.max(20, Math.round(p / 1.2)));
        c('zoom', 'zoomOut');
      },
      toggleMarqueeZoom: () => void c('zoom', 'toggleMarqueeZoom'),
      requestZoom: (level: unknown, anchor?: unknown) => void c('zoom', 'requestZoom', [level, anchor]),
      setZoomLevel: (z: number) => {
        if (!registry.zoom) return;
        channels.triggerImmediateZoomUpdate(Math.round(z * 100));
        c('zoom', 'requestZoom', [z]);
      },
    },
    panActions: {
      enablePan: () => void c('pan', 'enable'),
      disablePan: () => void c('pan', 'disable'),
      togglePan: () => void c('pan', 'toggle'),
    },
    selectionActions: {
      copyToClipboard: () => void c('selection', 'copyToClipboard'),
      getFormattedSelection: () => c<unknown>('selection', 'getFormattedSelection', [], null) ?? null,
      // Both load page geometry first, so they answer once the selection is made.
      selectAll: (pageCount: number) =>
        Promise.resolve(c<boolean | Promise<boolean>>('selection', 'selectAll', [pageCount], false) ?? false),
      selectWordAt: (pageIndex: number, x: number, y: number) =>
        Promise.resolve(c<boolean | Promise<boolean>>('selection', 'selectWordAt', [pageIndex, x, y], false) ?? false),
    },
    spreadActions: {
      setSpreadMode: (mode: string) => void c('spread', 'setSpreadMode', [mode]),
      getSpreadMode: () => c<string | null>('spread', 'getSpreadMode', [], null) ?? null,
      toggleSpreadMode: () => void c('spread', 'toggleSpreadMode'),
    },
    rotationActions: {
      rotateForward: () => void c('rotation', 'rotateForward'),
      rotateBackward: () => void c('rotation', 'rotateBackward'),
      setRotation: (r: number) => void c('rotation', 'setRotation', [r]),
      getRotation: () => c<number>('rotation', 'getRotation', [], 0) ?? 0,
    },
    searchActions: {
      search: (query: string) => c<unknown>('search', 'search', [query]),
      next: () => void c('search', 'next'),
      previous: () => void c('search', 'previous'),
      clear: () => void c('search', 'clear'),
      goToResult: (index: number) => void c('search', 'goToResult', [index]),
    },
    exportActions: {
      saveAsCopy: async (): Promise<ArrayBuffer | null> => {
        const api = registry.export?.api;
        if (typeof api?.saveAsCopy !== 'function') return null;
        try {
          const task = api.saveAsCopy();
          const bytes = typeof task?.toPromise === 'function' ? await task.toPromise() : await task;
          return (bytes as ArrayBuffer) ?? null;
        } catch (error) {
          console.error('Failed to save PDF copy:', error);
          return null;
        }
      },
    },
    bookmarkActions: {
      fetchBookmarks: () => c<unknown>('bookmark', 'fetchBookmarks', [], null) ?? null,
      clearBookmarks: () => void c('bookmark', 'clearBookmarks'),
      setLocalBookmarks: (bookmarks: unknown[] | undefined | null, error: string | null = null) =>
        void c('bookmark', 'setLocalBookmarks', [bookmarks ?? null, error]),
    },
    attachmentActions: {
      getAttachments: () => c<unknown>('attachment', 'getAttachments', [], null) ?? null,
      downloadAttachment: (attachment: unknown) => void c('attachment', 'downloadAttachment', [attachment]),
      clearAttachments: () => void c('attachment', 'clearAttachments'),
      setLocalAttachments: (attachments: unknown[] | undefined | null, error: string | null = null) =>
        void c('attachment', 'setLocalAttachments', [attachments ?? null, error]),
    },
    printActions: {
      print: () => void c('print', 'print'),
    },
  };
}

export type ViewerActionGroups = ReturnType<typeof createActionGroups>;
