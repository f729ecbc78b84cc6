import { useContext, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { FileViewScopeContext, useAllFiles, useFileManagement } from '../../documents';
import { useOptionalNavigationActions } from '../../workbench/navigation/NavigationContext';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ButtonSelector, ToggleSwitch } from '../shared/widgets/settingWidgets';
import { ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { mergeTool, sortedFileOrder, type MergeParameters, type MergeSortKey } from './mergeTool';

export function MergeSettings({ parameters: p, onParameterChange, disabled }: ToolSettingsProps<MergeParameters>) {
  const { t } = useTranslation();
  return (
    <>
      <ToggleSwitch
        checked={p.removeDigitalSignature}
        onChange={(v) => onParameterChange('removeDigitalSignature', v)}
        disabled={disabled}
        label={t('merge.removeDigitalSignature', 'Remove digital signatures')}
        testId="merge-remove-signatures"
      />
      <ToggleSwitch
        checked={p.generateTableOfContents}
        onChange={(v) => onParameterChange('generateTableOfContents', v)}
        disabled={disabled}
        label={t('merge.generateTableOfContents', 'Add a bookmark for each file')}
        testId="merge-toc"
      />
    </>
  );
}

/** Reorders the workbench's files by name or date; the merge follows the workbench order. */
function SortFiles({ files, disabled }: { files: File[]; disabled: boolean }) {
  const { t } = useTranslation();
  const { fileIds } = useAllFiles();
  const { reorderFiles } = useFileManagement();
  const [key, setKey] = useState<MergeSortKey>('name');
  const sort = (ascending: boolean) => {
    const sortable = files.map((file) => ({ id: (file as File & { fileId?: string }).fileId ?? '', name: file.name, lastModified: file.lastModified })).filter((f) => f.id);
    reorderFiles(sortedFileOrder(fileIds, sortable, key, ascending));
  };
  return (
    <div className="tool-setting" data-testid="merge-sort">
      <ButtonSelector<MergeSortKey>
        label={t('merge.sortBy', 'Sort by')}
        value={key}
        onChange={setKey}
        disabled={disabled}
        options={[
          { value: 'name', label: t('merge.sortByName', 'File Name') },
          { value: 'date', label: t('merge.sortByDate', 'Date Modified') },
        ]}
      />
      <div className="tool-selector">
        <Button variant="secondary" size="sm" disabled={disabled} onClick={() => sort(true)} data-testid="merge-sort-asc">
          {t('merge.ascending', 'Ascending')}
        </Button>
        <Button variant="secondary" size="sm" disabled={disabled} onClick={() => sort(false)} data-testid="merge-sort-desc">
          {t('merge.descending', 'Descending')}
        </Button>
      </div>
    </div>
  );
}

export default function MergePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const scope = useContext(FileViewScopeContext);
  const nav = useOptionalNavigationActions();
  // Opened over the viewer, the tool moves to the file editor once, where several files can be chosen.
  const switched = useRef(false);
  useEffect(() => {
    if (switched.current || !scope.inViewer || !nav) return;
    switched.current = true;
    nav.setWorkbench('fileEditor');
  }, [scope.inViewer, nav]);
  return (
    <ServerToolPanel
      tool={mergeTool}
      panelProps={props}
      Settings={MergeSettings}
      options={{ minFiles: 2, ignoreViewerScope: true }}
      texts={{ submit: t('merge.submit', 'Merge PDFs'), results: t('merge.title', 'Merge Results') }}
      disabledReason={() => (scope.inViewer ? 'viewerMode' : null)}
      stepsBefore={(base) => [
        {
          title: t('merge.sort', 'Sort'),
          isCollapsed: base.settingsCollapsed,
          content: scope.inViewer ? (
            <div className="tool-setting" data-testid="merge-viewer-hint">
              <span>{t('merge.viewerHint', 'Merge needs 2 or more files. Head to the file editor to select them.')}</span>
              <Button variant="secondary" size="sm" onClick={() => nav?.setWorkbench('fileEditor')}>
                {t('merge.goToFileEditor', 'Go to file editor')}
              </Button>
            </div>
          ) : (
            <SortFiles files={base.selectedFiles} disabled={base.operation.isLoading} />
          ),
        },
      ]}
    />
  );
}
