import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import { EDITOR_WORKBENCH } from './registration';

/** The tool's panel: the editing itself happens in the editor's own view. */
export default function PdfTextEditorPanel() {
  const { t } = useTranslation();
  const nav = useNavigationActions();
  return (
    <div className="pte-panel" data-testid="text-editor-panel">
      <p>{t('pdfTextEditor.panel.note', 'Editing happens in the Workspace view. Tap text on the page to change it.')}</p>
      <Button onClick={() => nav.setWorkbench(EDITOR_WORKBENCH)}>{t('pdfTextEditor.panel.open', 'Open the editor')}</Button>
    </div>
  );
}
