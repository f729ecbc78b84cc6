import { useTranslation } from 'react-i18next';

/** The tool's panel: the editing itself happens in the editor's own view. */
export default function PdfTextEditorPanel() {
  const { t } = useTranslation();
  return (
    <div className="pte-panel" data-testid="text-editor-panel">
      <p>{t('pdfTextEditor.panel.note', 'Editing happens in the Workspace view. Tap text on the page to change it.')}</p>
    </div>
  );
}
