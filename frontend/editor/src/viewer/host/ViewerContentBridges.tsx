import { useEffect, useMemo, useState } from 'react';
import { useDocumentState } from '@embedpdf/core/react';
import { useSearch } from '@embedpdf/plugin-search/react';
import { useSelectionCapability } from '@embedpdf/plugin-selection/react';
import { useBookmarkCapability } from '@embedpdf/plugin-bookmark/react';
import { useAttachmentCapability } from '@embedpdf/plugin-attachment/react';
import { useScroll } from '@embedpdf/plugin-scroll/react';
import type { PdfAttachmentObject } from '@embedpdf/models';
import { isPermissionGranted, type ViewerBridge } from '../context';
import { useBridge } from './useBridge';

const messageOf = (error: unknown) =>
  (error as { reason?: { message?: string } })?.reason?.message ?? (error instanceof Error ? error.message : String(error));

function SearchBridge({ documentId }: { documentId: string }) {
  const { state, provides } = useSearch(documentId);
  const { provides: scroll } = useScroll(documentId);
  const active = state.results.length ? state.activeResultIndex + 1 : 0;
  const activePage = state.results[state.activeResultIndex]?.pageIndex;
  useEffect(() => {
    if (activePage !== undefined) scroll?.scrollToPage({ pageNumber: activePage + 1 });
  }, [activePage, scroll]);
  const bridge = useMemo<ViewerBridge | null>(() => {
    if (!provides) return null;
    let running = false;
    return {
      state: { results: state.results, activeIndex: active },
      api: {
        search: async (query: string) => {
          if (running) return null;
          running = true;
          try {
            return await provides.searchAllPages(query).toPromise();
          } catch (error) {
            if ((error as { type?: string })?.type !== 'abort') console.error('[LocalEmbedPDF] Search failed:', error);
            return null;
          } finally {
            running = false;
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

function SelectionBridge({ documentId }: { documentId: string }) {
  const { provides } = useSelectionCapability();
  const [hasSelection, setHasSelection] = useState(false);
  useEffect(() => {
    if (!provides) return;
    return provides.forDocument(documentId).onSelectionChange((range) => setHasSelection(!!range));
  }, [provides, documentId]);
  // While text is selected, the copy event and Ctrl/Cmd+C copy it as plain text.
  useEffect(() => {
    if (!provides || !hasSelection) return;
    const scope = provides.forDocument(documentId);
    const onCopy = (event: Event) => {
      const inField = (event.target as HTMLElement | null)?.closest?.('input, textarea, [contenteditable="true"]');
      if (inField) return;
      event.preventDefault();
      scope.copyToClipboard();
    };
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'c') onCopy(event);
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
    return {
      state: { hasSelection },
      api: {
        copyToClipboard: () => scope.copyToClipboard(),
        getFormattedSelection: () => scope.getFormattedSelection(),
        // Selects from the first glyph of the first page to the last glyph of the last page whose geometry is known.
        selectAll: (pageCount: number) => {
          const geometry = scope.getState().geometry;
          const glyphs = (page: number) => geometry[page]?.runs.reduce((n, run) => n + run.glyphs.length, 0) ?? 0;
          let last = pageCount - 1;
          while (last >= 0 && glyphs(last) === 0) last--;
          if (last < 0) return false;
          void scope.setSelection({ start: { page: 0, index: 0 }, end: { page: last, index: glyphs(last) - 1 } });
          return true;
        },
        selectWordAt: () => false,
      },
    };
  }, [provides, documentId, hasSelection]);
  useBridge('selection', bridge);
  return null;
}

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
