import { useTranslation } from 'react-i18next';
import { SetImageTransformCommand } from '../commands/objectCommands';
import type { ImageObject } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import type { Selection } from '../store/selectionStore';
import { dragElement, shiftedRect } from './dragMove';
import { screenRect } from './pageRender';

// The images of a page as boxes that select them (Shift or the command key adds or removes). Dragging an
// image moves it, snapping to the page's guides.

export function ImageOverlays({ store, page, scale, selection, commandKey }: { store: EditorStore; page: PageSnapshot; scale: number; selection: Selection; commandKey: (e: { ctrlKey: boolean; metaKey: boolean }) => boolean }) {
  const { t } = useTranslation();
  const display = page.display;
  return (
    <>
      {page.images.map((image: ImageObject) => {
        const selected = selection.imageIds.includes(image.id);
        const box = screenRect(image.bounds, display, page.height, scale);
        const movable = !image.locked && !image.containerPtr && !!display;
        return (
          <div
            key={image.id}
            className={`pte-image${selected ? ' pte-run-selected' : ''}${image.locked ? ' pte-run-locked' : ''}`}
            data-testid="text-editor-image"
            data-image-id={image.id}
            title={image.containerPtr ? t('pdfTextEditor.image.inGroup', 'Part of a group in this PDF: it cannot be changed here.') : undefined}
            style={box}
            onMouseDown={(e) => {
              e.preventDefault();
              e.stopPropagation();
              const command = commandKey(e);
              if (e.shiftKey || (command && !movable)) {
                store.selection.toggleImage(image.id);
                return;
              }
              if (!command) store.selection.selectImage(image.id);
              const holder = e.currentTarget.closest('.pte-page') as HTMLElement | null;
              if (!movable || !display || !holder || e.button !== 0) return;
              dragElement(e, { holder, store, pageIndex: page.pageIndex, scale }, box, (dx, dy, moved) => {
                if (moved) store.dispatch(new SetImageTransformCommand(page.pageIndex, image.id, shiftedRect(image.bounds, display, dx, dy)));
                else if (command) store.selection.toggleImage(image.id);
              });
            }}
          />
        );
      })}
    </>
  );
}
