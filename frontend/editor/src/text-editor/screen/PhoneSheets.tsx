import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import type { EditorStore } from '../store/editorStore';

// The editor on a phone: its tools sit in bottom sheets (Style, Details, Document) and an actions menu.

export type PhoneSheet = 'style' | 'details' | 'document' | 'actions';

export interface PhoneActions {
  addText(): void;
  addTable(): void;
  addImage(): void;
  find(): void;
  /** Null when nothing lockable is selected; else whether the selection is locked. */
  locked: boolean | null;
  toggleLock(): void;
  canDelete: boolean;
  remove(): void;
  done(): void;
  save(): void;
  saveAndDownload(): void;
}

export function PhoneSheets({
  store,
  sheet,
  style,
  details,
  document,
  actions,
}: {
  store: EditorStore;
  sheet: string | null;
  style: ReactNode;
  details: ReactNode;
  document: ReactNode;
  actions: PhoneActions;
}) {
  const { t } = useTranslation();
  const titles: Record<PhoneSheet, string> = {
    style: t('pdfTextEditor.sheets.style', 'Style'),
    details: t('pdfTextEditor.sheets.details', 'Details'),
    document: t('pdfTextEditor.sheets.document', 'Document'),
    actions: t('pdfTextEditor.sheets.actions', 'Editor actions'),
  };
  const open = (name: PhoneSheet | null) => store.setMobileSheet(name);
  const act = (run: () => void) => () => {
    open(null);
    run();
  };
  const shown = sheet && sheet in titles ? (sheet as PhoneSheet) : null;
  const menu: { label: string; onClick: () => void; disabled?: boolean; variant?: 'secondary' | 'primary' }[] = [
    { label: t('pdfTextEditor.actions.text', 'Text'), onClick: act(actions.addText) },
    { label: t('pdfTextEditor.actions.table', 'Table'), onClick: act(actions.addTable) },
    { label: t('pdfTextEditor.actions.image', 'Image'), onClick: act(actions.addImage) },
    { label: t('pdfTextEditor.actions.find', 'Find'), onClick: act(actions.find) },
    { label: titles.document, onClick: () => open('document') },
    {
      label: actions.locked ? t('pdfTextEditor.inspector.unlock', 'Unlock') : t('pdfTextEditor.inspector.lock', 'Lock'),
      onClick: act(actions.toggleLock),
      disabled: actions.locked === null,
    },
    { label: t('pdfTextEditor.actions.delete', 'Delete'), onClick: act(actions.remove), disabled: !actions.canDelete },
    { label: t('pdfTextEditor.actions.done', 'Done'), onClick: act(actions.done) },
    { label: t('pdfTextEditor.actions.save', 'Save'), onClick: act(actions.save), variant: 'secondary' },
    { label: t('pdfTextEditor.actions.saveAndDownload', 'Save and download'), onClick: act(actions.saveAndDownload), variant: 'primary' },
  ];
  return (
    <>
      <nav className="pte-phone-bar" data-testid="text-editor-phone-bar">
        {(['style', 'details', 'document'] as const).map((name) => (
          <Button key={name} variant={shown === name ? 'primary' : 'quiet'} onClick={() => open(shown === name ? null : name)} data-testid={`text-editor-sheet-${name}`}>
            {titles[name]}
          </Button>
        ))}
        <Button variant={shown === 'actions' ? 'primary' : 'secondary'} onClick={() => open(shown === 'actions' ? null : 'actions')} data-testid="text-editor-sheet-actions">
          {titles.actions}
        </Button>
      </nav>
      {shown && (
        <section className="pte-sheet" role="dialog" aria-label={titles[shown]} data-testid="text-editor-sheet" data-sheet={shown}>
          <header className="pte-sheet-head">
            <strong>{titles[shown]}</strong>
            <Button variant="quiet" onClick={() => open(null)}>
              {t('pdfTextEditor.actions.done', 'Done')}
            </Button>
          </header>
          <div className="pte-sheet-body">
            {shown === 'style' && style}
            {shown === 'details' && details}
            {shown === 'document' && document}
            {shown === 'actions' && (
              <div className="pte-sheet-actions" data-testid="text-editor-actions">
                {menu.map((item) => (
                  <Button key={item.label} variant={item.variant ?? 'quiet'} disabled={item.disabled} onClick={item.onClick}>
                    {item.label}
                  </Button>
                ))}
              </div>
            )}
          </div>
        </section>
      )}
    </>
  );
}
