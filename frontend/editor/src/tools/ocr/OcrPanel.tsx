import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolPanel } from '../content/SettingsToolPanel';
import { useOcrOperation, useOcrParameters } from './ocrOperation';
import OcrSettings from './OcrSettings';

export default function OcrPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const texts = { settings: t('ocr.settings.title', 'Settings'), submit: t('ocr.submit', 'Recognise text'), results: t('ocr.title', 'OCR Results') };
  return <SettingsToolPanel props={props} config={{ toolId: 'ocr', useParameters: useOcrParameters, useOperation: useOcrOperation, Settings: OcrSettings, texts }} />;
}
