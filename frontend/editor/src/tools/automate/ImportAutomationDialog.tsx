// Importing an automation from pasted text or one dropped or chosen file, with a live reading of it.
import { useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../../app/kit';
import { showToast } from '../../app/toast';
import { MAX_IMPORT_BYTES, parseAutomationImport, type ParsedImport, type ToolLookup } from './automationFormats';
import type { NewAutomation } from './automationTypes';

const ACCEPTED_TYPES = ['application/json', 'text/plain', ''];

export function ImportAutomationDialog({ open, tools, onClose, onImport }: {
  open: boolean;
  tools: ToolLookup;
  onClose: () => void;
  onImport: (automation: NewAutomation) => Promise<unknown>;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [fileError, setFileError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const reading = useMemo<{ parsed: ParsedImport | null; error: string | null }>(() => {
    if (text.trim() === '') return { parsed: null, error: null };
    try {
      return { parsed: parseAutomationImport(text, tools), error: null };
    } catch (error) {
      return { parsed: null, error: error instanceof Error ? error.message : String(error) };
    }
  }, [text, tools]);

  const takeFile = async (file: File | undefined) => {
    if (!file) return;
    const jsonName = /\.(json|txt)$/i.test(file.name);
    if (!ACCEPTED_TYPES.includes(file.type) && !jsonName) {
      setFileError(t('automate.import.wrongType', 'Only JSON or plain text files can be imported.'));
      return;
    }
    if (file.size > MAX_IMPORT_BYTES) {
      setFileError(t('automate.import.tooLarge', 'The file is larger than 10 MB and was not read.'));
      return;
    }
    setFileError(null);
    setText(await file.text());
  };

  const submit = async () => {
    const parsed = reading.parsed;
    if (!parsed) return;
    try {
      await onImport(parsed.automation);
      if (parsed.unresolved.length > 0) {
        showToast({
          alertType: 'warning',
          title: t('automate.import.unmappedResult', 'Imported with {{count}} unmapped operation(s): {{ops}}', {
            count: parsed.unresolved.length,
            ops: parsed.unresolved.join(', '),
          }),
        });
      } else {
        showToast({ alertType: 'success', title: t('automate.import.success', 'Imported automation: {{name}}', { name: parsed.automation.name }) });
      }
      setText('');
      onClose();
    } catch (error) {
      showToast({ alertType: 'error', title: error instanceof Error && error.message ? error.message : t('automate.import.failed', 'Failed to import automation') });
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      title={t('automate.import.title', 'Import automation')}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('cancel', 'Cancel')}
          </Button>
          <Button variant="primary" disabled={!reading.parsed} onClick={() => void submit()} data-testid="automate-import-submit">
            {t('automate.import.submit', 'Import')}
          </Button>
        </>
      }
    >
      <div
        className="automate-import"
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => {
          e.preventDefault();
          void takeFile(e.dataTransfer.files[0]);
        }}
      >
        <textarea
          className="automate-textarea automate-import__text"
          value={text}
          placeholder={t('automate.import.placeholder', 'Paste an automation here, or drop or choose a JSON file.')}
          onChange={(e) => setText(e.target.value)}
          data-testid="automate-import-text"
        />
        <Button variant="secondary" size="sm" onClick={() => input.current?.click()}>
          {t('automate.import.chooseFile', 'Choose file')}
        </Button>
        <input ref={input} type="file" accept=".json,application/json,text/plain" hidden onChange={(e) => void takeFile(e.target.files?.[0])} />
        {fileError && <p className="automate-error">{fileError}</p>}
        {reading.error && (
          <p className="automate-error" data-testid="automate-import-error">
            {t('automate.import.parseError', 'Could not parse: {{message}}', { message: reading.error })}
          </p>
        )}
        {reading.parsed && (
          <dl className="automate-import__summary" data-testid="automate-import-summary">
            <dt>{reading.parsed.format === 'automate' ? t('automate.import.formatAutomate', 'Automate JSON') : t('automate.import.formatFolderScan', 'Folder Scanning JSON')}</dt>
            <dd className="ph-no-capture">{reading.parsed.automation.name}</dd>
            <dd>{t('automate.import.operationCount', '{{count}} operation(s)', { count: reading.parsed.automation.operations.length })}</dd>
            {reading.parsed.unresolved.length > 0 && <dd>{t('automate.import.unmapped', 'Unmapped: {{ops}}', { ops: reading.parsed.unresolved.join(', ') })}</dd>}
          </dl>
        )}
      </div>
    </Modal>
  );
}
