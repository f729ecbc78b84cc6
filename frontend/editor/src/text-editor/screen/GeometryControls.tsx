import { useTranslation } from 'react-i18next';
import { SetImageTransformCommand } from '../commands/objectCommands';
import { ReflowWrapCommand } from '../commands/textCommands';
import type { EditorStore } from '../store/editorStore';
import type { Placed } from './arrange';
import { moveCommand } from './arrange';
import { NumberField } from './fields';

// Position and size of one selected run or image, in points on the page.

export function GeometryControls({ store, objects }: { store: EditorStore; objects: Placed[] }) {
  const { t } = useTranslation();
  if (objects.length !== 1) {
    return <p className="pte-note">{t('pdfTextEditor.inspector.single', 'Select a single object to edit its position and size.')}</p>;
  }
  const o = objects[0];
  const b = o.bounds;
  const move = (dx: number, dy: number) => store.dispatch(moveCommand(o, dx, dy));
  const resizeImage = (width: number, height: number) =>
    width > 0 && height > 0 && store.dispatch(new SetImageTransformCommand(o.pageIndex, o.id, { ...b, width, height }));
  return (
    <section className="pte-geometry" data-testid="text-editor-geometry">
      <NumberField label="X" value={b.x} disabled={o.locked} testId="text-editor-x" onCommit={(v) => move(v - b.x, 0)} />
      <NumberField label="Y" value={b.y} disabled={o.locked} testId="text-editor-y" onCommit={(v) => move(0, v - b.y)} />
      {o.kind === 'run' ? (
        <>
          <NumberField
            label={t('crop.width', 'Width')}
            value={b.width}
            disabled={o.locked}
            testId="text-editor-width"
            hint={t('pdfTextEditor.geometry.widthHint', 'Text re-wraps to fit the width.')}
            onCommit={(v) => v > 0 && store.dispatch(new ReflowWrapCommand(o.pageIndex, o.id, v, true))}
          />
          <NumberField
            label={t('crop.height', 'Height')}
            value={b.height}
            disabled
            testId="text-editor-height"
            hint={t('pdfTextEditor.geometry.heightHint', "A text box's height follows its type size and line count.")}
            onCommit={() => undefined}
          />
          <span>{t('pdfTextEditor.geometry.heightHint', "A text box's height follows its type size and line count.")}</span>
        </>
      ) : (
        <>
          <NumberField label={t('crop.width', 'Width')} value={b.width} disabled={o.locked} testId="text-editor-width" onCommit={(v) => resizeImage(v, b.height)} />
          <NumberField label={t('crop.height', 'Height')} value={b.height} disabled={o.locked} testId="text-editor-height" onCommit={(v) => resizeImage(b.width, v)} />
        </>
      )}
    </section>
  );
}

