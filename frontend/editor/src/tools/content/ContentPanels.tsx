// The panels of the sanitise, watermark, colour, flatten and signature-removal tools.
import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { FlattenSettings, ReplaceColorSettings, SanitizeSettings, WatermarkSettings } from './ContentSettings';
import { flattenHooks, removeCertSignHooks, replaceColorHooks, sanitizeHooks, watermarkHooks } from './contentOperations';
import { SettingsToolPanel } from './SettingsToolPanel';

export function SanitizePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('sanitize.settings.title', 'What to remove'), submit: t('sanitize.submit', 'Sanitise'), results: t('sanitize.title', 'Sanitised PDFs') };
  return <SettingsToolPanel props={props} config={{ toolId: 'sanitize', ...sanitizeHooks, Settings: SanitizeSettings, texts }} />;
}

export function WatermarkPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('watermark.settings.title', 'Watermark'), submit: t('watermark.submit', 'Add watermark'), results: t('watermark.title', 'Watermarked PDFs') };
  return <SettingsToolPanel props={props} config={{ toolId: 'watermark', ...watermarkHooks, Settings: WatermarkSettings, texts }} />;
}

export function ReplaceColorPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('replaceColor.settings.title', 'Colours'), submit: t('replaceColor.submit', 'Replace colours'), results: t('replaceColor.title', 'Recoloured PDFs') };
  return <SettingsToolPanel props={props} config={{ toolId: 'replaceColor', ...replaceColorHooks, Settings: ReplaceColorSettings, texts }} />;
}

export function FlattenPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('flatten.settings.title', 'Settings'), submit: t('flatten.submit', 'Flatten'), results: t('flatten.title', 'Flattened PDFs') };
  return <SettingsToolPanel props={props} config={{ toolId: 'flatten', ...flattenHooks, Settings: FlattenSettings, texts }} />;
}

export function RemoveCertSignPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: '', submit: t('removeCertSign.submit', 'Remove Signature'), results: t('removeCertSign.title', 'Certificate Removal Results') };
  return <SettingsToolPanel props={props} config={{ toolId: 'removeCertSign', ...removeCertSignHooks, Settings: null, texts }} />;
}
