import { useTranslation } from 'react-i18next';
import { MoveShapeCommand } from '../commands/objectCommands';
import type { AnnotationOverlay } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import type { Selection } from '../store/selectionStore';
import { dragElement, pageShift } from './dragMove';
import { screenRect } from './pageRender';

// The page's vector shapes as boxes that select them (Shift adds or removes) and move them when dragged (a shape
// inside a form XObject can be deleted but not moved), and the read-only boxes of form fields, stamps and
// free-text annotations with what they are.

export function ShapeOverlays({ store, page, scale, selection }: { store: EditorStore; page: PageSnapshot; scale: number; selection: Selection }) {
  const { t } = useTranslation();
  const display = page.display;
  return (
    <>
      {page.shapes.map((shape) => {
        const box = screenRect(shape.bounds, display, page.height, scale);
        const selected = selection.shapeIds.includes(shape.id);
        return (
          <div
            key={shape.id}
            className={`pte-shape${selected ? ' pte-run-selected' : ''}`}
            data-testid="text-editor-shape"
            data-shape-id={shape.id}
            title={shape.movable ? undefined : t('pdfTextEditor.shape.inGroup', 'Part of a group in this PDF: it can be deleted but not moved.')}
            style={box}
            onMouseDown={(e) => {
              e.preventDefault();
              e.stopPropagation();
              if (e.shiftKey) {
                store.selection.toggleShape(shape.id);
                return;
              }
              store.selection.selectShape(shape.id);
              const holder = e.currentTarget.closest('.pte-page') as HTMLElement | null;
              if (!shape.movable || !display || !holder || e.button !== 0) return;
              dragElement(e, { holder, store, pageIndex: page.pageIndex, scale }, box, (dx, dy, moved) => {
                if (!moved) return;
                const [pdx, pdy] = pageShift(display, dx, dy);
                store.dispatch(new MoveShapeCommand(page.pageIndex, shape.id, pdx, pdy));
              });
            }}
          />
        );
      })}
    </>
  );
}

export function AnnotationBoxes({ page, scale }: { page: PageSnapshot; scale: number }) {
  const { t } = useTranslation();
  const tips: Record<AnnotationOverlay['kind'], string> = {
    widget: t('pdfTextEditor.annotation.widget', "Form field - not page text, so it can't be edited here"),
    freetext: t('pdfTextEditor.annotation.freetext', "Annotation text - not page text, so it can't be edited here"),
    stamp: t('pdfTextEditor.annotation.stamp', "Stamp annotation - not page text, so it can't be edited here"),
  };
  return (
    <>
      {page.annotations.map((a) => (
        <div
          key={a.id}
          className="pte-annotation"
          data-testid="text-editor-annotation"
          data-kind={a.kind}
          title={tips[a.kind]}
          style={screenRect(a.rect, page.display, page.height, scale)}
        />
      ))}
    </>
  );
}
