import { useTranslation } from 'react-i18next';
import { isVantorelFile, useFileSelectors } from '../../documents';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolPanel } from '../content/SettingsToolPanel';
import { stampHooks, type StampParameters } from './stampOperation';
import StampSettings, { StampPreview } from './StampSettings';
import { firstStampPage } from './stampText';

/** The size in points of a page of a workbench file, when its page data holds it. */
function usePageSize(): (file: File | undefined, page: number) => { width: number; height: number } | null {
  const selectors = useFileSelectors();
  return (file, page) => {
    if (!file || !isVantorelFile(file)) return null;
    const info = selectors.getVantorelFileStub(file.fileId)?.processedFile?.pages?.[page - 1];
    return info?.width && info?.height ? { width: info.width, height: info.height } : null;
  };
}

export default function StampPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const pageSize = usePageSize();
  return (
    <SettingsToolPanel<StampParameters>
      props={props}
      config={{
        toolId: 'addStamp',
        ...stampHooks,
        Settings: StampSettings,
        texts: { settings: t('AddStampRequest.settings.title', 'Stamp'), submit: t('AddStampRequest.submit', 'Add stamp'), results: t('AddStampRequest.title', 'Stamped PDFs') },
        below: (parameters, files, update) => (
          <StampPreview
            parameters={parameters}
            fileName={files[0]?.name ?? null}
            pageSize={pageSize(files[0], firstStampPage(parameters.pageNumbers))}
            onMove={(x, y) => {
              update('overrideX', x);
              update('overrideY', y);
            }}
          />
        ),
      }}
    />
  );
}
