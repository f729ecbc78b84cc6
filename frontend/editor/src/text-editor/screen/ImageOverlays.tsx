import { useTranslation } from 'react-i18next';
import type { ImageObject } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import type { Selection } from '../store/selectionStore';
import { screenRect } from './pageRender';

// The images of a page as boxes that select them (Shift or the command key adds or removes).

export function ImageOverlays({ store, page, scale, selection, commandKey }: { store: EditorStore; page: PageSnapshot; scale: number; selection: Selection; commandKey: (e: { ctrlKey: boolean; metaKey: boolean }) => boolean }) {
  const { t } = useTranslation();
  return (
    <>
      {page.images.map((image: ImageObject) => {
        const selected = selection.imageIds.includes(image.id);
        return (
          <div
            key={image.id}
            className={`pte-image${selected ? ' pte-run-selected' : ''}${image.locked ? ' pte-run-locked' : ''}`}
            data-testid="text-editor-image"
            data-image-id={image.id}
            title={image.containerPtr ? t('pdfTextEditor.image.inGroup', 'Part of a group in this PDF: it cannot be changed here.') : undefined}
            style={screenRect(image.bounds, page.display, page.height, scale)}
            onMouseDown={(e) => {
              e.preventDefault();
              e.stopPropagation();
              if (e.shiftKey || commandKey(e)) store.selection.toggleImage(image.id);
              else store.selection.selectImage(image.id);
            }}
          />
        );
      })}
    </>
  );
}
