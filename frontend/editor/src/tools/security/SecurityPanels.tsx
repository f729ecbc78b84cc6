// The panels of the password and permission tools.
import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolPanel } from '../content/SettingsToolPanel';
import { AddPasswordSettings, ChangePermissionsSettings, RemovePasswordSettings } from './SecuritySettings';
import { addPasswordHooks, changePermissionsHooks, removePasswordHooks } from './securityOperations';

export function AddPasswordPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('addPassword.settings.title', 'Passwords & Encryption'), submit: t('addPassword.submit', 'Encrypt'), results: t('addPassword.title', 'Encrypted PDFs') };
  return <SettingsToolPanel props={props} config={{ toolId: 'addPassword', ...addPasswordHooks, Settings: AddPasswordSettings, texts }} />;
}

export function ChangePermissionsPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('changePermissions.settings.title', 'Restrictions'), submit: t('changePermissions.submit', 'Apply restrictions'), results: t('changePermissions.title', 'Restricted PDFs') };
  return <SettingsToolPanel props={props} config={{ toolId: 'changePermissions', ...changePermissionsHooks, Settings: ChangePermissionsSettings, texts }} />;
}

export function RemovePasswordPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('removePassword.settings.title', 'Password'), submit: t('removePassword.submit', 'Remove password'), results: t('removePassword.title', 'Unlocked PDFs') };
  return <SettingsToolPanel props={props} config={{ toolId: 'removePassword', ...removePasswordHooks, Settings: RemovePasswordSettings, texts }} />;
}
