// Automate's settings of Manage Attachments: the files to add and the PDF/A-3b choice.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { formatBytes } from '../../documents/fileNames';
import { ToggleSwitch } from '../shared/widgets/settingWidgets';
import type { AddAttachmentsParameters } from './addAttachmentsOperation';

export interface AddAttachmentsSettingsProps {
  parameters: AddAttachmentsParameters;
  onParameterChange: <K extends keyof AddAttachmentsParameters>(key: K, value: AddAttachmentsParameters[K]) => void;
  disabled?: boolean;
}

export default function AddAttachmentsSettings({ parameters, onParameterChange, disabled = false }: AddAttachmentsSettingsProps) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  return (
    <div className="tool-step__content" data-testid="add-attachments-settings">
      <Button variant="secondary" disabled={disabled} onClick={() => input.current?.click()}>
        {t('attachments.chooseFiles', 'Add files')}
      </Button>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        onChange={(event) => {
          const chosen = [...(event.target.files ?? [])];
          event.target.value = '';
          if (chosen.length > 0) onParameterChange('attachments', [...parameters.attachments, ...chosen]);
        }}
      />
      <ul className="attachment-manager__list">
        {parameters.attachments.map((file, index) => (
          <li key={`${file.name}-${index}`} className="attachment-manager__item">
            <span className="attachment-manager__name ph-no-capture">{file.name}</span>
            <span className="attachment-manager__size">{formatBytes(file.size)}</span>
            <button
              type="button"
              className="tool-link"
              disabled={disabled}
              onClick={() => onParameterChange('attachments', parameters.attachments.filter((_, i) => i !== index))}
            >
              {t('attachments.remove', 'Remove')}
            </button>
          </li>
        ))}
      </ul>
      <ToggleSwitch
        checked={parameters.convertToPdfA3b}
        onChange={(value) => onParameterChange('convertToPdfA3b', value)}
        disabled={disabled}
        label={t('attachments.convertToPdfA3b', 'Convert to PDF/A-3b')}
      />
    </div>
  );
}
