// The floating bar that offers to save the values typed into a PDF's fields while the form editor is closed.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { applyFilledPdf, downloadBlob } from '../../signing/forms/applyFilledPdf';
import { useOptionalFormFill } from '../../signing/forms/FormFillProvider';

export function FormSaveBar({ fileKey }: { fileKey: string | null }) {
  const { t } = useTranslation();
  const form = useOptionalFormFill();
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  if (!form || !fileKey || form.state.loading || dismissed === fileKey || form.forFileId !== fileKey) return null;
  if (!form.state.fields.some((f) => f.type !== 'signature' && f.type !== 'button')) return null;
  const file = form.forFile;
  const dirty = form.state.isDirty;
  const run = async (action: (blob: Blob) => Promise<void> | void) => {
    if (!file || busy) return;
    setBusy(true);
    try {
      await action(await form.submitForm(file, false));
    } catch (error) {
      console.error('[FormSaveBar]', error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="form-save-bar" data-testid="form-save-bar" role="region" aria-label={t('viewer.formSaveBar.title', 'Form Fields')}>
      <strong>{t('viewer.formSaveBar.title', 'Form Fields')}</strong>
      {dirty && <span className="form-save-bar__badge">{t('viewer.formSaveBar.unsavedBadge', 'Unsaved')}</span>}
      <span>{dirty ? t('viewer.formSaveBar.unsaved', 'You have unsaved changes') : t('viewer.formSaveBar.hasFields', 'This PDF contains fillable fields')}</span>
      <button type="button" disabled={busy || !dirty} onClick={() => void run(applyFilledPdf)}>
        {t('viewer.formSaveBar.apply', 'Apply Changes')}
      </button>
      <button type="button" disabled={busy} onClick={() => void run((blob) => downloadBlob(blob, file?.name || 'filled-form.pdf'))}>
        {t('viewer.formSaveBar.download', 'Download PDF')}
      </button>
      <button type="button" onClick={() => setDismissed(fileKey)}>
        {t('viewer.formSaveBar.dismiss', 'Dismiss')}
      </button>
    </div>
  );
}
