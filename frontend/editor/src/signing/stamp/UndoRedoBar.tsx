import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';

/** Undo and redo of the viewer's history for the signing panels. */
export function UndoRedoBar({ onUndo, onRedo, canUndo, canRedo, disabled }: { onUndo: () => void; onRedo: () => void; canUndo: boolean; canRedo: boolean; disabled?: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="signing-row">
      <Button size="sm" variant="tertiary" disabled={disabled || !canUndo} onClick={onUndo} data-testid="signing-undo">
        {t('sign.undo', 'Undo')}
      </Button>
      <Button size="sm" variant="tertiary" disabled={disabled || !canRedo} onClick={onRedo} data-testid="signing-redo">
        {t('sign.redo', 'Redo')}
      </Button>
    </div>
  );
}
