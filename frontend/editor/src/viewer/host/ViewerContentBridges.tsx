import { useEffect, useMemo, useRef, useState } from 'react';
import { useDocumentState, useRegistry } from '@embedpdf/core/react';
import { useSearch } from '@embedpdf/plugin-search/react';
import { useSelectionCapability, useSelectionPlugin } from '@embedpdf/plugin-selection/react';
import {
  expandToWordBoundary,
  glyphAt,
  type SelectionPlugin,
  type SelectionScope,
} from '@embedpdf/plugin-selection';
import { useBookmarkCapability } from '@embedpdf/plugin-bookmark/react';
import { useAttachmentCapability } from '@embedpdf/plugin-attachment/react';
import { useScroll } from '@embedpdf/plugin-scroll/react';
import { PdfErrorCode, type PdfAttachmentObject, type PdfPageGeometry } from '@embedpdf/models';
import { isPermissionGranted, type ViewerBridge } from '../context';
import { useBridge } from './useBridge';
import { selectAllRange } from './viewerHostModel';

const messageOf = (error: unknown) =>
  (error as { reason?: { message?: string } })?.reason?.message ?? (error instanceof Error ? error.message : String(error));

function SearchBridge({ documentId }: { documentId: string }) {
  const { state, provides } = useSearch(documentId);
  const { provides: scroll } = useScroll(documentId);
  // One search at a time for this document, across re-renders of the bridge.
  const running = useRef(false);
  const active = state.results.length ? state.activeResultIndex + 1 : 0;
  const activeResult = state.results[state.activeResultIndex];
  // When the active result changes, the page it lies on comes into view. The engine hands out new result objects
  // for the same search now and then; only a change of the active result itself scrolls.
  const scrolledFor = useRef<string | null>(null);
  const activeKey = activeResult ? `${state.query ?? ''}|${state.activeResultIndex}|${state.results.length}` : null;
  useEffect(() => {
    if (!activeResult || !scroll || scrolledFor.current === activeKey) return;
    scrolledFor.current = activeKey;
    const rect = activeResult.rects[0];
    scroll.scrollToPage({
      pageNumber: activeResult.pageIndex + 1,
      pageCoordinates: rect ? { x: rect.origin.x, y: rect.origin.y } : undefined,
      alignX: rect ? 50 : undefined,
      alignY: rect ? 40 : undefined,
      behavior: 'smooth',
    });
  }, [activeResult, activeKey, scroll]);
  const bridge = useMemo<ViewerBridge | null>(() => {
    if (!provides) return null;
    return {
      state: { results: state.results, activeIndex: active },
      api: {
        search: async (query: string) => {
          if (running.current) return null;
          running.current = true;
          try {
            return await provides.searchAllPages(query).toPromise();
          } catch (error) {
            if (!isAbort(error)) console.error('[LocalEmbedPDF] Search failed:', error);
            return null;
          } finally {
            running.current = false;
          }
        },
        next: () => provides.nextResult(),
        previous: () => provides.previousResult(),
        goToResult: (index: number) => provides.goToResult(index),
        clear: () => provides.stopSearch(),
      },
    };
  }, [provides, state.results, active]);
  useBridge('search', bridge);
  return null;
}

const isAbort = (error: unknown) => {
  const e = error as { type?: string; reason?: { code?: number; name?: string }; name?: string } | null;
  return e?.type === 'abort' || e?.name === 'AbortError' || e?.reason?.name === 'AbortError' || e?.reason?.code === PdfErrorCode.Cancelled;
};

type Range = { start: { page: number; index: number }; end: { page: number; index: number } };

/** Selects `range`, through the plugin's own setter, else through a begin/update/end drag of the plugin. */
async function applySelection(scope: SelectionScope, plugin: SelectionPlugin | null, documentId: string, range: Range) {
  try {
    await scope.setSelection(range).toPromise();
    return true;
  } catch {
    const drag = plugin as unknown as {
      beginSelection?: (doc: string, page: number, index: number, mode: string) => void;
      updateSelection?: (doc: string, page: number, index: number, mode: string) => void;
      endSelection?: (doc: string, mode: string) => void;
    } | null;
    if (!drag?.beginSelection || !drag.updateSelection || !drag.endSelection) return false;
    drag.beginSelection(documentId, range.start.page, range.start.index, 'pointerMode');
    drag.updateSelection(documentId, range.end.page, range.end.index, 'pointerMode');
    drag.endSelection(documentId, 'pointerMode');
    return true;
  }
}

async function writeClipboard(text: string) {
  try {
    await navigator.clipboard?.writeText(text);
  } catch (error) {
    console.warn('[LocalEmbedPDF] Could not write the clipboard:', error);
  }
}

function SelectionBridge({ documentId }: { documentId: string }) {
  const { provides } = useSelectionCapability();
  const { plugin } = useSelectionPlugin();
  const { registry } = useRegistry();
  const pdf = useDocumentState(documentId)?.document ?? null;
  const [hasSelection, setHasSelection] = useState(false);
  // The selected text, fetched as soon as a selection ends, so a copy event can hand it over at once.
  const selectedText = useRef<Promise<string> | null>(null);
  const settledText = useRef<string | null>(null);
  useEffect(() => {
    if (!provides) return;
    const scope = provides.forDocument(documentId);
    const fetchText = () => {
      const task = scope.getSelectedText().toPromise().then((lines) => lines.join('\n'));
      selectedText.current = task;
      task.then(
        (text) => {
          if (selectedText.current === task) settledText.current = text;
        },
        () => undefined,
      );
    };
    const offChange = scope.onSelectionChange((range) => {
      setHasSelection(!!range);
      selectedText.current = null;
      settledText.current = null;
      if (!range || scope.getState().selecting) return;
      fetchText();
    });
    // A selection made by dragging changes while it is being made; its text is known once the drag ends.
    const offEnd = scope.onEndSelection(() => {
      if (scope.getState().selection) fetchText();
    });
    const offCopy = scope.onCopyToClipboard((text) => void writeClipboard(text));
    return () => {
      offChange();
      offEnd();
      offCopy();
    };
  }, [provides, documentId]);

  // While text is selected, the copy event and Ctrl/Cmd+C copy it as plain text.
  useEffect(() => {
    if (!provides || !hasSelection) return;
    const scope = provides.forDocument(documentId);
    const inField = (target: EventTarget | null) =>
      !!(target as HTMLElement | null)?.closest?.('input, textarea, select, [contenteditable="true"]');
    const currentText = () =>
      selectedText.current ?? scope.getSelectedText().toPromise().then((lines) => lines.join('\n'));
    const onCopy = (event: ClipboardEvent) => {
      if (inField(event.target)) return;
      event.preventDefault();
      if (settledText.current !== null && event.clipboardData) {
        event.clipboardData.setData('text/plain', settledText.current);
      } else {
        void currentText().then(writeClipboard, () => undefined);
      }
    };
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 'c') return;
      if (inField(event.target)) return;
      void currentText().then(writeClipboard, () => undefined);
    };
    document.addEventListener('copy', onCopy);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('copy', onCopy);
      document.removeEventListener('keydown', onKey);
    };
  }, [provides, documentId, hasSelection]);

  const bridge = useMemo<ViewerBridge | null>(() => {
    if (!provides) return null;
    const scope = provides.forDocument(documentId);
    const engine = registry?.getEngine();
    const geometryOf = (pageIndex: number): Promise<PdfPageGeometry | null> => {
      const cached = scope.getState().geometry[pageIndex];
      const page = pdf?.pages[pageIndex];
      if (cached) return Promise.resolve(cached);
      if (!engine || !pdf || !page) return Promise.resolve(null);
      return engine.getPageGeometry(pdf, page).toPromise().catch(() => null);
    };
    return {
      state: { hasSelection },
      api: {
        copyToClipboard: () => scope.copyToClipboard(),
        getFormattedSelection: () => scope.getFormattedSelection(),
        // From the first glyph of the first page with text to the last glyph of the last page with text.
        selectAll: async (pageCount: number) => {
          const count = Math.min(pageCount, pdf?.pageCount ?? pageCount);
          const pages = await Promise.all(Array.from({ length: Math.max(0, count) }, (_, i) => geometryOf(i)));
          const range = selectAllRange(pages);
          return range ? applySelection(scope, plugin, documentId, range) : false;
        },
        // The glyph under the point (page coordinates) selects its word.
        selectWordAt: async (pageIndex: number, x: number, y: number) => {
          const geometry = await geometryOf(pageIndex);
          if (!geometry) return false;
          const glyph = glyphAt(geometry, { x, y }, WORD_HIT_TOLERANCE);
          const word = glyph >= 0 ? expandToWordBoundary(geometry, glyph) : null;
          if (!word) return false;
          return applySelection(scope, plugin, documentId, {
            start: { page: pageIndex, index: word.from },
            end: { page: pageIndex, index: word.to },
          });
        },
      },
    };
  }, [provides, plugin, registry, pdf, documentId, hasSelection]);
  useBridge('selection', bridge);
  return null;
}

/** Tolerance factor of the word hit test (times the average glyph height). */
const WORD_HIT_TOLERANCE = 3;


interface ListState<T> {
  items: T[] | null;
  isLoading: boolean;
  error: string | null;
}
const EMPTY = { items: null, isLoading: false, error: null };

function BookmarkAttachmentBridges({ documentId }: { documentId: string }) {
  const { provides: bookmarks } = useBookmarkCapability();
  const { provides: attachments } = useAttachmentCapability();
  const [marks, setMarks] = useState<ListState<unknown>>(EMPTY);
  const [files, setFiles] = useState<ListState<PdfAttachmentObject>>(EMPTY);

  const bookmarkBridge = useMemo<ViewerBridge | null>(() => {
    if (!bookmarks) return null;
    return {
      state: { bookmarks: marks.items, isLoading: marks.isLoading, error: marks.error },
      api: {
        fetchBookmarks: async () => {
          setMarks((s) => ({ ...s, isLoading: true, error: null }));
          try {
            const { bookmarks: list } = await bookmarks.forDocument(documentId).getBookmarks().toPromise();
            setMarks({ items: list, isLoading: false, error: null });
            return list;
          } catch (error) {
            setMarks({ items: null, isLoading: false, error: messageOf(error) });
            return null;
          }
        },
        clearBookmarks: () => setMarks(EMPTY),
        setLocalBookmarks: (items: unknown[] | null, error: string | null = null) => setMarks({ items, isLoading: false, error }),
      },
    };
  }, [bookmarks, documentId, marks]);

  const attachmentBridge = useMemo<ViewerBridge | null>(() => {
    if (!attachments) return null;
    const scope = attachments.forDocument(documentId);
    return {
      state: { attachments: files.items, isLoading: files.isLoading, error: files.error },
      api: {
        getAttachments: async () => {
          setFiles((s) => ({ ...s, isLoading: true, error: null }));
          try {
            const list = await scope.getAttachments().toPromise();
            setFiles({ items: list, isLoading: false, error: null });
            return list;
          } catch (error) {
            setFiles({ items: null, isLoading: false, error: messageOf(error) });
            return null;
          }
        },
        downloadAttachment: async (attachment: PdfAttachmentObject) => {
          const bytes = await scope.downloadAttachment(attachment).toPromise();
          const url = URL.createObjectURL(new Blob([bytes]));
          const a = document.createElement('a');
          a.href = url;
          a.download = attachment.name;
          a.click();
          setTimeout(() => URL.revokeObjectURL(url), 1000);
        },
        clearAttachments: () => setFiles(EMPTY),
        setLocalAttachments: (items: PdfAttachmentObject[] | null, error: string | null = null) =>
          setFiles({ items, isLoading: false, error }),
      },
    };
  }, [attachments, documentId, files]);

  useBridge('bookmark', bookmarkBridge);
  useBridge('attachment', attachmentBridge);
  return null;
}

function PermissionsBridge({ documentId }: { documentId: string }) {
  const doc = useDocumentState(documentId)?.document;
  const bridge = useMemo<ViewerBridge | null>(() => {
    if (!doc) return null;
    const state = { isEncrypted: !!doc.isEncrypted, isOwnerUnlocked: !!doc.isOwnerUnlocked, permissions: doc.permissions ?? 0 };
    const effective = (flag: number) => state.isOwnerUnlocked || isPermissionGranted(state.permissions, flag);
    return {
      state,
      api: {
        hasPermission: effective,
        hasAllPermissions: (flags: number[]) => flags.every(effective),
        getEffectivePermission: effective,
      },
    };
  }, [doc]);
  useBridge('permissions', bridge);
  return null;
}

/** Bridges over the document's text, outline, attachments and permissions. */
export function ViewerContentBridges({ documentId }: { documentId: string }) {
  return (
    <>
      <SearchBridge documentId={documentId} />
      <SelectionBridge documentId={documentId} />
      <BookmarkAttachmentBridges documentId={documentId} />
      <PermissionsBridge documentId={documentId} />
    </>
  );
}
