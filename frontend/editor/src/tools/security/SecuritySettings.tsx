// The settings of the password and permission tools.
import { useTranslation } from 'react-i18next';
import { Checkbox, TextInput } from '../../app/kit';
import type { ToolSettingsProps } from '../content/SettingsToolPanel';
import { ButtonSelector } from '../shared/widgets/settingWidgets';
import {
  PERMISSION_FLAGS,
  type AddPasswordParameters,
  type ChangePermissionsParameters,
  type PermissionFlag,
  type Permissions,
  type RemovePasswordParameters,
} from './securityOperations';

function PasswordField({ label, value, onChange, disabled, testId }: { label: string; value: string; onChange: (v: string) => void; disabled: boolean; testId: string }) {
  return (
    <label className="tool-setting">
      <span className="tool-setting__label">{label}</span>
      <TextInput type="password" autoComplete="new-password" value={value} disabled={disabled} data-testid={testId} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

export function PermissionsSettings({ value, onChange, disabled = false }: { value: Permissions; onChange: (p: Permissions) => void; disabled?: boolean }) {
  const { t } = useTranslation();
  const labels: Record<PermissionFlag, string> = {
    preventAssembly: t('permissions.preventAssembly', 'Prevent assembly of document'),
    preventExtractContent: t('permissions.preventExtractContent', 'Prevent content extraction'),
    preventExtractForAccessibility: t('permissions.preventExtractForAccessibility', 'Prevent extraction for accessibility'),
    preventFillInForm: t('permissions.preventFillInForm', 'Prevent filling in form'),
    preventModify: t('permissions.preventModify', 'Prevent modification'),
    preventModifyAnnotations: t('permissions.preventModifyAnnotations', 'Prevent annotation modification'),
    preventPrinting: t('permissions.preventPrinting', 'Prevent printing'),
    preventPrintingFaithful: t('permissions.preventPrintingFaithful', 'Prevent printing different formats'),
  };
  return (
    <div className="tool-setting" data-testid="permission-flags">
      <span className="tool-setting__label">{t('permissions.title', 'Document permissions')}</span>
      {PERMISSION_FLAGS.map((flag) => (
        <Checkbox key={flag} label={labels[flag]} checked={value[flag]} disabled={disabled} data-flag={flag} onChange={(e) => onChange({ ...value, [flag]: e.target.checked })} />
      ))}
    </div>
  );
}

export function AddPasswordSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<AddPasswordParameters>) {
  const { t } = useTranslation();
  return (
    <div className="tool-step__content" data-testid="addPassword-settings">
      <PasswordField label={t('addPassword.password', 'Password to open')} value={p.password} onChange={(v) => onParameterChange('password', v)} disabled={disabled} testId="addPassword-password" />
      <PasswordField label={t('addPassword.ownerPassword', 'Owner password (lifts the restrictions)')} value={p.ownerPassword} onChange={(v) => onParameterChange('ownerPassword', v)} disabled={disabled} testId="addPassword-owner" />
      <span className="content-hint">{t('addPassword.ownerHint', 'Without an owner password a random one is set, so the restrictions below cannot be lifted.')}</span>
      <ButtonSelector<AddPasswordParameters['keyLength']>
        label={t('addPassword.keyLength', 'Encryption strength')}
        value={p.keyLength}
        onChange={(value) => onParameterChange('keyLength', value)}
        disabled={disabled}
        options={[
          { value: 256, label: t('addPassword.aes256', 'AES 256-bit (recommended)') },
          { value: 128, label: t('addPassword.aes128', 'AES 128-bit') },
        ]}
      />
      <PermissionsSettings value={p.permissions} onChange={(v) => onParameterChange('permissions', v)} disabled={disabled} />
    </div>
  );
}

export function ChangePermissionsSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<ChangePermissionsParameters>) {
  return <PermissionsSettings value={p.permissions} onChange={(v) => onParameterChange('permissions', v)} disabled={disabled} />;
}

export function RemovePasswordSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<RemovePasswordParameters>) {
  const { t } = useTranslation();
  return <PasswordField label={t('removePassword.password', 'Current password')} value={p.password} onChange={(v) => onParameterChange('password', v)} disabled={disabled} testId="removePassword-password" />;
}
