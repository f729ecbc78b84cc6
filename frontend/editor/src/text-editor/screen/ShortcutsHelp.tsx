import { useTranslation } from 'react-i18next';
import { Modal } from '../../app/kit';

// The list of the editor's keyboard shortcuts (F1, or the toolbar's "?").

export function ShortcutsHelp({ open, onClose, mac }: { open: boolean; onClose: () => void; mac: boolean }) {
  const { t } = useTranslation();
  const cmd = mac ? '⌘' : 'Ctrl+';
  const rows: [string, string][] = [
    [`${cmd}S`, t('pdfTextEditor.help.save', 'Save the PDF')],
    [`${cmd}Z`, t('pageTracks.undo', 'Undo')],
    [mac ? '⌘⇧Z' : 'Ctrl+Y', t('pageTracks.redo', 'Redo')],
    [`${cmd}F`, t('pdfTextEditor.find.open', 'Find and replace')],
    [mac ? '⇧ click, ⌘ click' : 'Shift+click, Ctrl+click', t('pdfTextEditor.help.toggleSelect', 'Add or remove a run from the selection')],
    [mac ? '⌘ drag' : 'Ctrl+drag', t('pdfTextEditor.help.moveRun', 'Move a text run')],
    [mac ? 'drag, ⇧ drag' : 'drag, Shift+drag', t('pdfTextEditor.help.marquee', 'Select several objects on empty space (Shift adds)')],
    [`${cmd}A`, t('pdfTextEditor.help.selectAll', 'Select all')],
    [`${cmd}M`, t('pdfTextEditor.help.group', 'Group the selected runs into one paragraph')],
    [`${cmd}D`, t('pdfTextEditor.help.duplicate', 'Duplicate the selected object')],
    [`${cmd}C`, t('pdfTextEditor.help.copy', 'Copy the selected text')],
    [`${cmd}X`, t('pdfTextEditor.help.cut', 'Cut the selected text')],
    [`${cmd}V`, t('pdfTextEditor.help.paste', 'Paste the clipboard text as a new text box')],
    [mac ? '⌘⇧V' : 'Ctrl+Shift+V', t('pdfTextEditor.help.pastePlain', 'Paste as plain text')],
    [`F3, ${cmd}G`, t('pdfTextEditor.help.nextMatch', 'Next match (with Shift: previous)')],
    ['Page Up, Page Down', t('pdfTextEditor.help.pageUpDown', 'Previous, next page')],
    [`${cmd}Home, ${cmd}End`, t('pdfTextEditor.help.firstLast', 'First, last page')],
    [mac ? 'Delete' : 'Del, Backspace', t('pdfTextEditor.help.delete', 'Delete the selection')],
    [`${cmd}${t('pdfTextEditor.help.wheel', 'wheel')}`, t('pdfTextEditor.help.zoom', 'Zoom')],
    ['Escape', t('pdfTextEditor.help.escape', 'Clear the selection, close find, close help')],
    ['F1', t('pdfTextEditor.help.help', 'This help')],
  ];
  return (
    <Modal open={open} onClose={onClose} title={t('pdfTextEditor.help.title', 'Keyboard shortcuts')}>
      <table className="pte-shortcuts" data-testid="text-editor-shortcuts">
        <tbody>
          {rows.map(([keys, what]) => (
            <tr key={keys}>
              <th scope="row">
                <kbd>{keys}</kbd>
              </th>
              <td>{what}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </Modal>
  );
}
