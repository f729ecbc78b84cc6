import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../../app/kit';
import { useNavigationActions, useNavigationState } from './NavigationContext';

/** Asks what to do with unsaved work before a held-back switch runs. */
export function NavigationWarningDialog() {
  const { t } = useTranslation();
  const state = useNavigationState();
  const actions = useNavigationActions();
  const [busy, setBusy] = useState(false);
  const open = state.showNavigationWarning && state.pendingNavigation !== null && actions.isUnsaved();
  const handlers = actions.getNavigationWarningHandlers();

  const leave = () => {
    const pending = state.pendingNavigation;
    actions.setHasUnsavedChanges(false);
    actions.cancelNavigation();
    pending?.();
  };
  const keepWorking = () => {
    if (!busy) actions.cancelNavigation();
  };
  const applyAndLeave = async () => {
    setBusy(true);
    try {
      await handlers?.onApplyAndContinue?.();
      setBusy(false);
      leave();
    } catch (error) {
      console.error('Failed to apply changes before navigating:', error);
      setBusy(false);
    }
  };
  const exportAndLeave = async () => {
    setBusy(true);
    try {
      await handlers?.onExportAndContinue?.();
    } finally {
      setBusy(false);
    }
    leave();
  };
  const discardAndLeave = async () => {
    await handlers?.onDiscardAndContinue?.();
    leave();
  };

  return (
    <Modal
      open={open}
      onClose={keepWorking}
      title={t('unsavedChangesTitle', 'Unsaved changes')}
      disableBackdropClose={busy}
      disableEscapeClose={busy}
      width="sm"
      footer={
        <div className="navigation-warning__buttons" data-testid="navigation-warning">
          <Button variant="secondary" onClick={keepWorking} disabled={busy} data-testid="navigation-keep-working">
            {t('keepWorking', 'Keep Working')}
          </Button>
          <Button variant="secondary" accent="danger" onClick={() => void discardAndLeave()} disabled={busy} data-testid="navigation-discard">
            {t('discardChanges', 'Discard & Leave')}
          </Button>
          {handlers?.onExportAndContinue && (
            <Button variant="secondary" onClick={() => void exportAndLeave()} disabled={busy}>
              {t('exportAndContinue', 'Export & Leave')}
            </Button>
          )}
          {handlers?.onApplyAndContinue && (
            <Button onClick={() => void applyAndLeave()} loading={busy} disabled={busy} data-testid="navigation-apply">
              {t('applyAndContinue', 'Save & Leave')}
            </Button>
          )}
        </div>
      }
    >
      <p>{t('unsavedChangesBody', 'You have unsaved changes to your PDF. Are you sure you want to leave?')}</p>
    </Modal>
  );
}
