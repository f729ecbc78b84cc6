import { useEffect, useRef } from 'react';
import { useHistoryCapability } from '@embedpdf/plugin-history/react';
import { useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import { useOptionalSignature } from '../../signing/state/SignatureProvider';
import { useViewer } from '../context';
import { isTextField, REFOCUS_SEARCH_EVENT, shortcutFor, type ShortcutAction } from './controlsModel';

/** The viewer section a pointer or key event belongs to. */
const VIEWER_SELECTOR = '[data-testid="viewer"]';

/**
 * The keyboard shortcuts of the document, mounted with the loaded document (undo and redo need the engine's
 * history). Shortcuts bound to the viewer work only while the pointer is over it.
 */
export function ViewerKeyboard({ documentId }: { documentId: string }) {
  const viewer = useViewer();
  const latest = useRef(viewer);
  latest.current = viewer;
  const { provides: history } = useHistoryCapability();
  const { provides: annotation } = useAnnotationCapability();
  const applying = useRef(false);
  applying.current = !!useOptionalSignature()?.isApplyingSignatures;
  const overViewer = useRef(false);

  useEffect(() => {
    const onOver = (event: Event) => {
      overViewer.current = !!(event.target as Element | null)?.closest?.(VIEWER_SELECTOR);
    };
    document.addEventListener('pointerover', onOver, true);
    document.addEventListener('mouseover', onOver, true);
    return () => {
      document.removeEventListener('pointerover', onOver, true);
      document.removeEventListener('mouseover', onOver, true);
    };
  }, []);

  useEffect(() => {
    const run = (action: ShortcutAction) => {
      const v = latest.current;
      const scope = history?.forDocument(documentId);
      switch (action) {
        case 'print':
          return v.printActions.print();
        case 'selectAll':
          return void v.selectionActions.selectAll(v.getScrollState().totalPages);
        case 'zoomIn':
          return v.zoomActions.zoomIn();
        case 'zoomOut':
          return v.zoomActions.zoomOut();
        case 'fitWidth':
          return v.zoomActions.requestZoom('fit-width');
        case 'openSearch':
          return v.searchInterfaceActions.open();
        case 'refocusSearch':
          return void window.dispatchEvent(new Event(REFOCUS_SEARCH_EVENT));
        case 'save':
          return void v.applyChanges();
        case 'undo':
          return scope?.undo();
        case 'redo':
          return scope?.redo();
        case 'firstPage':
          return v.scrollActions.scrollToFirstPage();
        case 'lastPage':
          return v.scrollActions.scrollToLastPage();
        case 'previousPage':
          return v.scrollActions.scrollToPreviousPage();
        case 'nextPage':
          return v.scrollActions.scrollToNextPage();
        case 'closeSearch':
          return v.searchInterfaceActions.close();
        case 'deleteAnnotation': {
          const annotations = annotation?.forDocument(documentId);
          const selected = annotations?.getSelectedAnnotations() ?? [];
          return annotations?.deleteAnnotations(selected.map((a) => ({ pageIndex: a.object.pageIndex, id: a.object.id })));
        }
      }
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      // Keys typed into the viewer's own search box belong to the box; Escape there closes it itself.
      const inField = isTextField(event.target);
      const action = shortcutFor(event, {
        overViewer: overViewer.current,
        inTextField: inField,
        searchOpen: latest.current.isSearchInterfaceVisible,
        applyingSignatures: applying.current,
        annotationSelected: (annotation?.forDocument(documentId).getSelectedAnnotations().length ?? 0) > 0,
      });
      if (!action) return;
      event.preventDefault();
      run(action);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [history, annotation, documentId]);
  return null;
}
