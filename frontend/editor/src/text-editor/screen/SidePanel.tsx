import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Tabs } from '../../app/kit';

// The inspector beside the stage: the selection's details, and the document as a whole.

export type SideTab = 'details' | 'document';

export function SidePanel({ hasSelection, details, document }: { hasSelection: boolean; details: ReactNode; document: ReactNode }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<SideTab>('details');
  // A new selection brings its details forward.
  useEffect(() => {
    if (hasSelection) setTab('details');
  }, [hasSelection]);
  return (
    <div className="pte-side" data-testid="text-editor-side">
      <Tabs<SideTab>
        variant="underline"
        activeKey={tab}
        onChange={setTab}
        items={[
          { key: 'details', label: t('pdfTextEditor.sheets.details', 'Details') },
          { key: 'document', label: t('pdfTextEditor.sheets.document', 'Document') },
        ]}
      />
      {tab === 'details' ? details : document}
    </div>
  );
}
