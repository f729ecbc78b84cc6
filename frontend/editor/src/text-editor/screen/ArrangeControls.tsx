import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { ChangeZOrderCommand, type ZOrderMode } from '../commands/objectCommands';
import type { EditorStore } from '../store/editorStore';
import { alignShifts, arrangeCommand, distributeShifts, type AlignMode, type DistributeAxis, type Placed } from './arrange';
import { dispatchAction } from './singleStep';

// Arrange the selected runs and images: drawing order, align (2 or more) and distribute (3 or more).

export function ArrangeControls({ store, objects }: { store: EditorStore; objects: Placed[] }) {
  const { t } = useTranslation();
  const open = objects.filter((o) => !o.locked);
  const displayOf = (pageIndex: number) => store.getState().pages[pageIndex]?.display ?? null;
  const run = (step: ReturnType<typeof arrangeCommand>) => step && store.dispatch(step);
  const order: [ZOrderMode, string][] = [
    ['to-front', t('pdfTextEditor.arrange.toFront', 'Bring to front')],
    ['forward', t('pdfTextEditor.arrange.forward', 'Bring forward')],
    ['backward', t('pdfTextEditor.arrange.backward', 'Send backward')],
    ['to-back', t('pdfTextEditor.arrange.toBack', 'Send to back')],
  ];
  const align: [AlignMode, string][] = [
    ['left', t('pdfTextEditor.arrange.alignLeft', 'Align left')],
    ['centre', t('pdfTextEditor.arrange.alignCentre', 'Align centre')],
    ['right', t('pdfTextEditor.arrange.alignRight', 'Align right')],
    ['top', t('pdfTextEditor.arrange.alignTop', 'Align top')],
    ['middle', t('pdfTextEditor.arrange.alignMiddle', 'Align middle')],
    ['bottom', t('pdfTextEditor.arrange.alignBottom', 'Align bottom')],
  ];
  const distribute: [DistributeAxis, string][] = [
    ['horizontal', t('pdfTextEditor.arrange.distributeHorizontally', 'Distribute horizontally')],
    ['vertical', t('pdfTextEditor.arrange.distributeVertically', 'Distribute vertically')],
  ];
  return (
    <section className="pte-section" data-testid="text-editor-arrange">
      <h4 className="pte-heading">{t('pdfTextEditor.arrange.title', 'Arrange')}</h4>
      <div className="pte-grid">
        {order.map(([mode, label]) => (
          <Button
            key={mode}
            variant="quiet"
            size="sm"
            disabled={!open.length}
            data-testid={`text-editor-order-${mode}`}
            onClick={() => dispatchAction(store, open.map((o) => new ChangeZOrderCommand(o.pageIndex, o.id, mode)))}
          >
            {label}
          </Button>
        ))}
      </div>
      <div className="pte-grid" title={objects.length < 2 ? t('pdfTextEditor.arrange.alignNeeds', 'Select two or more objects to align them.') : undefined}>
        {align.map(([mode, label]) => (
          <Button
            key={mode}
            variant="quiet"
            size="sm"
            disabled={objects.length < 2}
            data-testid={`text-editor-align-${mode}`}
            onClick={() => run(arrangeCommand(objects, displayOf, (b) => alignShifts(b, mode)))}
          >
            {label}
          </Button>
        ))}
      </div>
      <div className="pte-grid" title={objects.length < 3 ? t('pdfTextEditor.arrange.distributeNeeds', 'Select three or more objects to distribute them.') : undefined}>
        {distribute.map(([axis, label]) => (
          <Button
            key={axis}
            variant="quiet"
            size="sm"
            disabled={objects.length < 3}
            data-testid={`text-editor-distribute-${axis}`}
            onClick={() => run(arrangeCommand(objects, displayOf, (b) => distributeShifts(b, axis)))}
          >
            {label}
          </Button>
        ))}
      </div>
    </section>
  );
}
