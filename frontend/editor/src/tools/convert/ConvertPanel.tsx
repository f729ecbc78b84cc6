import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import { useAllFiles, useFileSelection, useViewScopedFiles } from '../../documents';
import { useEndpointsAvailability } from '../../workbench/toolRegistry/endpointQueries';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { createToolFlow } from '../shared/createToolFlow';
import { scopeHoldsRunOutputs, useBaseTool } from '../shared/useBaseTool';
import { useConvertOperation, useConvertParameters } from './convertOperation';
import { defaultConvertParameters, withSource, withTarget, type ConvertParameters } from './convertParameters';
import ConvertSettings from './ConvertSettings';
import { hasSignatureField } from './convertSignatures';
import { ENDPOINT_PATHS, IMAGE_EXTENSIONS, detectFormats, extensionOf, keptTarget } from './convertTable';

const ENDPOINT_NAMES = Object.keys(ENDPOINT_PATHS);

/** The parameters after the files in scope changed, or the same object when nothing changes. */
export function analyzeFileTypes(p: ConvertParameters, names: readonly string[]): ConvertParameters {
  const detected = detectFormats(names);
  if (!detected) return p.isSmartDetection ? { ...p, isSmartDetection: false, smartDetectionType: 'none' } : p;
  const to = detected.toExtension ?? keptTarget(detected.fromExtension, p.toExtension);
  if (
    p.fromExtension === detected.fromExtension &&
    p.toExtension === to &&
    p.isSmartDetection === detected.isSmartDetection &&
    p.smartDetectionType === detected.smartDetectionType
  ) {
    return p;
  }
  return { ...p, fromExtension: detected.fromExtension, toExtension: to, isSmartDetection: detected.isSmartDetection, smartDetectionType: detected.smartDetectionType };
}

/** Whether a file belongs to a source format when that format is chosen. */
function matchesSource(name: string, from: string): boolean {
  const ext = extensionOf(name);
  if (from === 'any') return true;
  if (from === 'image') return IMAGE_EXTENSIONS.includes(ext);
  return ext === (from.startsWith('file-') ? from.slice(5) : from);
}

export default function ConvertPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('convert', useConvertParameters, useConvertOperation, props, { skipResetParamsOnFirstFiles: true });
  const { params, operation } = base;
  const p = params.parameters;
  const { setParameters } = params;
  const scoped = useViewScopedFiles();
  const { fileIds } = useAllFiles();
  const { setSelectedFiles } = useFileSelection();
  const { preferences } = usePreferences();
  const { config } = useAppConfig();
  const availability = useEndpointsAvailability(ENDPOINT_NAMES);
  const isEnabled = useCallback((name: string) => availability.data?.[name]?.enabled !== false, [availability.data]);

  // The formats follow the files in scope, except once right after a run put its results in scope.
  const names = useMemo(() => scoped.map((file) => file.name), [scoped]);
  // Keyed by file id too: a run's results are new files (or versions) even when they keep their input's name.
  const scopeKey = scoped.map((file) => `${file.fileId}/${file.name}`).join('\u0000');
  const skipNextDetection = useRef(false);
  const seenResults = useRef<File[] | null>(null);
  useEffect(() => {
    if (operation.files.length > 0 && seenResults.current !== operation.files) {
      seenResults.current = operation.files;
      skipNextDetection.current = true;
    }
  }, [operation.files]);
  useEffect(() => {
    if (skipNextDetection.current) {
      skipNextDetection.current = false;
      return;
    }
    // While the run's outputs are in scope, the settings that made them (and so the results shown) stay.
    if (scopeHoldsRunOutputs(scoped, operation.outputFileIds)) return;
    if (names.length === 0 && fileIds.length === 0) {
      setParameters((previous) => (previous === defaultConvertParameters ? previous : defaultConvertParameters));
      return;
    }
    setParameters((previous) => analyzeFileTypes(previous, names));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  const onSourceChange = useCallback(
    (from: string) => {
      setParameters((previous) => withSource(previous, from, keptTarget));
      setSelectedFiles(scoped.filter((file) => matchesSource(file.name, from)).map((file) => file.fileId));
    },
    [setParameters, setSelectedFiles, scoped],
  );
  const onTargetChange = useCallback((to: string) => setParameters((previous) => withTarget(previous, to)), [setParameters]);

  // Signed PDFs lose their signatures' validity on the way to PDF/A or PDF/UA: say so first.
  const [signed, setSigned] = useState(false);
  const checksSignatures = p.fromExtension === 'pdf' && (p.toExtension === 'pdfa' || p.toExtension === 'pdfua');
  const selected = base.selectedFiles;
  useEffect(() => {
    let live = true;
    setSigned(false);
    if (checksSignatures) {
      void Promise.all(selected.map(hasSignatureField)).then((found) => live && setSigned(found.some(Boolean)));
    }
    return () => {
      live = false;
    };
  }, [checksSignatures, selected]);

  // Image descriptions belong to the pictures of the files they were written for (a run's own results, shown
  // with the settings that made them, keep them).
  const selectionKey = selected.map((file) => `${file.name}\u0000${file.size}`).join('\u0001');
  const firstSelection = useRef(true);
  useEffect(() => {
    if (firstSelection.current) {
      firstSelection.current = false;
      return;
    }
    // (while a run swaps its inputs for its outputs the selection passes through nothing: that is no new choice)
    if (selected.length === 0 || operation.isLoading || scopeHoldsRunOutputs(scoped, operation.outputFileIds)) return;
    setParameters((previous) =>
      previous.pdfUaOptions.altText === '' ? previous : { ...previous, pdfUaOptions: { ...previous.pdfUaOptions, altText: '' } },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectionKey, setParameters]);

  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults },
    steps: [
      {
        title: t('convert.settings', 'Settings'),
        isCollapsed: base.settingsCollapsed,
        onCollapsedClick: base.hasResults ? base.handleSettingsReset : undefined,
        content: (
          <ConvertSettings
            parameters={p}
            onChange={setParameters}
            onSourceChange={onSourceChange}
            onTargetChange={onTargetChange}
            isEnabled={isEnabled}
            hideUnavailable={preferences.hideUnavailableConversions}
            officeDefault={config?.vantorelOfficeConversion === true}
            signatureWarning={signed ? (p.toExtension === 'pdfa' ? 'pdfa' : 'pdfua') : null}
            selectedFiles={selected}
            disabled={operation.isLoading}
          />
        ),
      },
    ],
    executeButton: {
      text: t('convert.convertFiles', 'Convert Files'),
      loadingText: t('convert.converting', 'Converting...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: 'convert-run',
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: t('convert.conversionResults', 'Conversion Results'),
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId: 'convert',
    },
  });
}
