// The compare tool's panel: an original and an edited PDF, swap, clear, and the run button. The result
// opens in the compare view of the workbench.
import { lazy, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal, SegmentedControl } from '../../app/kit';
import { showToast } from '../../app/toast';
import { useAllFiles, useFileActions, useFileManagement, type VantorelFile } from '../../documents';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { useServerStorage } from '../../workbench/files/serverStorage';
import { isServerStub } from '../../workbench/storage/serverFiles';
import { useRecentFiles } from '../../workbench/storage/useRecentFiles';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import { useEndpointEnabled } from '../../workbench/toolRegistry/endpointQueries';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import type { CompareViewData } from '../../viewer/compare/CompareWorkbenchView';
import { compareParametersValid, defaultCompareParameters, useCompareOperation, type CompareParameters } from './useCompareOperation';
import '../shared/toolPanel.css';
import './comparePanel.css';

const CompareWorkbenchView = lazy(() => import('../../viewer/compare/CompareWorkbenchView'));
export const COMPARE_VIEW_ID = 'compareWorkbenchView';
const COMPARE_WORKBENCH = `custom:${COMPARE_VIEW_ID}` as const;

const isPdf = (file: { type: string; name: string }) => file.type === 'application/pdf' || file.name.toLowerCase().endsWith('.pdf');

function Slot({
  testId,
  label,
  fileId,
  files,
  saved,
  pageCounts,
  placeholder,
  disabled,
  onChange,
  onChooseSaved,
  onUpload,
}: {
  testId: string;
  label: string;
  fileId: string | null;
  files: VantorelFile[];
  /** Recent files of the library that are not open; choosing one opens it. */
  saved: VantorelFileStub[];
  pageCounts: Record<string, number | undefined>;
  placeholder: string;
  disabled: boolean;
  onChange: (id: string | null) => void;
  onChooseSaved: (stub: VantorelFileStub) => void;
  onUpload: (file: File) => void;
}) {
  const { t, i18n } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const chosen = files.find((f) => f.fileId === fileId) ?? null;
  return (
    <div className="tool-setting compare-slot" data-testid={testId}>
      <span className="tool-setting__label">{label}</span>
      {chosen ? (
        <div className="compare-slot__file">
          <strong className="ph-no-capture" data-testid={`${testId}-name`}>{chosen.name}</strong>
          <span>
            {new Date(chosen.lastModified).toLocaleDateString(i18n.language)}
            {pageCounts[chosen.fileId] ? ` · ${t('compare.pages', '{{count}} pages', { count: pageCounts[chosen.fileId] })}` : ''}
          </span>
          <Button variant="quiet" size="sm" onClick={() => onChange(null)} data-testid={`${testId}-remove`}>
            {t('compare.removeFile', 'Remove file')}
          </Button>
        </div>
      ) : (
        <>
          <select
            className="tool-select"
            aria-label={label}
            data-testid={`${testId}-select`}
            disabled={disabled}
            value=""
            onChange={(event) => {
              const [kind, id] = event.target.value.split(/:(.*)/s);
              const stub = kind === 'saved' ? saved.find((s) => s.id === id) : undefined;
              if (stub) onChooseSaved(stub);
              else if (kind === 'open' && id) onChange(id);
            }}
          >
            <option value="">{placeholder}</option>
            {[
              { kind: 'open', label: t('workbenchBar.activeFiles', 'Active Files'), entries: files.map((f) => ({ id: f.fileId, name: f.name })) },
              { kind: 'saved', label: t('fileSidebar.group.library', 'Recent files'), entries: saved },
            ].map(
              (group) =>
                group.entries.length > 0 && (
                  <optgroup key={group.kind} label={group.label}>
                    {group.entries.map((entry) => (
                      <option key={entry.id} value={`${group.kind}:${entry.id}`}>
                        {entry.name}
                      </option>
                    ))}
                  </optgroup>
                ),
            )}
          </select>
          <Button variant="quiet" size="sm" disabled={disabled} onClick={() => input.current?.click()}>
            {t('files.upload', 'Upload')}
          </Button>
          <input
            ref={input}
            type="file"
            accept=".pdf,application/pdf"
            hidden
            data-testid={`${testId}-upload`}
            onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = '';
              if (file) onUpload(file);
            }}
          />
        </>
      )}
    </div>
  );
}

function ConfirmDialog({ open, onCancel, onConfirm, title, body, confirmText, testId }: {
  open: boolean;
  onCancel: () => void;
  onConfirm: () => void;
  title: string;
  body: string;
  confirmText: string;
  testId: string;
}) {
  const { t } = useTranslation();
  return (
    <Modal
      open={open}
      onClose={onCancel}
      title={title}
      footer={
        <>
          <Button variant="quiet" onClick={onCancel}>
            {t('cancel', 'Cancel')}
          </Button>
          <Button
            variant="primary"
            data-testid={testId}
            onClick={() => {
              onCancel();
              onConfirm();
            }}
          >
            {confirmText}
          </Button>
        </>
      }
    >
      {body}
    </Modal>
  );
}

export default function ComparePanel(_props: ToolPanelProps) {
  const { t } = useTranslation();
  const { files, fileStubs } = useAllFiles();
  const { addFiles } = useFileManagement();
  const { actions: fileActions } = useFileActions();
  const server = useServerStorage();
  const { loadRecentFiles } = useRecentFiles();
  const nav = useNavigationActions();
  const { registerCustomWorkbenchView, unregisterCustomWorkbenchView, setCustomWorkbenchViewData, clearCustomWorkbenchViewData } = useToolWorkflow();
  const { enabled: endpointEnabled } = useEndpointEnabled('compare');
  const [parameters, setParameters] = useState<CompareParameters>(defaultCompareParameters);
  const [confirm, setConfirm] = useState<'swap' | 'clear' | null>(null);
  const pdfs = useMemo(() => files.filter(isPdf), [files]);
  // The library's recent files besides the open ones, read again whenever files open or close.
  const [recent, setRecent] = useState<VantorelFileStub[]>([]);
  useEffect(() => {
    let live = true;
    void loadRecentFiles().then((list) => live && setRecent(list));
    return () => {
      live = false;
    };
  }, [loadRecentFiles, files.length]);
  const saved = useMemo(() => {
    const open = new Set(files.map((f) => f.fileId));
    return recent.filter((stub) => !open.has(stub.id) && isPdf(stub));
  }, [recent, files]);
  const pageCounts = useMemo(() => Object.fromEntries(fileStubs.map((s) => [s.id, s.processedFile?.totalPages ?? s.processedFile?.pages?.length])), [fileStubs]);
  const filesRef = useRef(files);
  filesRef.current = files;
  const lookupFile = useCallback((id: string) => filesRef.current.find((f) => f.fileId === id), []);
  const operation = useCompareOperation({ lookupFile });
  const { executeOperation, cancelOperation, resetResults } = operation;

  // The compare view lives as long as the tool.
  useEffect(() => {
    registerCustomWorkbenchView({
      id: COMPARE_VIEW_ID,
      workbenchId: COMPARE_WORKBENCH,
      label: t('compare.view.label', 'Compare view'),
      component: CompareWorkbenchView as never,
    });
    return () => unregisterCustomWorkbenchView(COMPARE_VIEW_ID);
  }, [registerCustomWorkbenchView, unregisterCustomWorkbenchView, t]);

  const baseLocalFile = parameters.baseFileId ? (lookupFile(parameters.baseFileId) ?? null) : null;
  const comparisonLocalFile = parameters.comparisonFileId ? (lookupFile(parameters.comparisonFileId) ?? null) : null;
  const viewData = useMemo<CompareViewData | null>(
    () =>
      operation.result || operation.isLoading
        ? {
            result: operation.result,
            baseFileId: parameters.baseFileId,
            comparisonFileId: parameters.comparisonFileId,
            baseLocalFile,
            comparisonLocalFile,
            isLoading: operation.isLoading,
          }
        : null,
    [operation.result, operation.isLoading, parameters.baseFileId, parameters.comparisonFileId, baseLocalFile, comparisonLocalFile],
  );
  useEffect(() => {
    if (viewData) setCustomWorkbenchViewData(COMPARE_VIEW_ID, viewData);
  }, [viewData, setCustomWorkbenchViewData]);

  const run = useCallback(
    (p: CompareParameters) => {
      setCustomWorkbenchViewData(COMPARE_VIEW_ID, { result: null, baseFileId: p.baseFileId, comparisonFileId: p.comparisonFileId, baseLocalFile: null, comparisonLocalFile: null, isLoading: true });
      nav.setWorkbench(COMPARE_WORKBENCH);
      void executeOperation(p, filesRef.current);
    },
    [executeOperation, nav, setCustomWorkbenchViewData],
  );

  const clearSelected = useCallback(() => {
    cancelOperation();
    resetResults();
    setParameters(defaultCompareParameters);
    clearCustomWorkbenchViewData(COMPARE_VIEW_ID);
    nav.setWorkbench('viewer');
  }, [cancelOperation, resetResults, clearCustomWorkbenchViewData, nav]);

  useEffect(() => {
    const onClear = () => clearSelected();
    window.addEventListener('compare:clear-selected', onClear);
    return () => window.removeEventListener('compare:clear-selected', onClear);
  }, [clearSelected]);

  const setSlot = (key: 'baseFileId' | 'comparisonFileId', id: string | null) => setParameters((p) => ({ ...p, [key]: id }));
  const upload = async (key: 'baseFileId' | 'comparisonFileId', file: File) => {
    const added = (await addFiles([file])) as unknown;
    const first = Array.isArray(added) ? (added[0] as { fileId?: string } | undefined) : undefined;
    if (first?.fileId) setSlot(key, first.fileId);
  };
  const chooseSaved = async (key: 'baseFileId' | 'comparisonFileId', stub: VantorelFileStub) => {
    try {
      // A server file is downloaded first (its own toast says when that fails); a file of this browser opens as it is.
      const opened = isServerStub(stub) ? await server.openServerStubs([stub]) : await fileActions.addVantorelFileStubs([stub], { selectFiles: false });
      const id = opened?.at(-1);
      if (id) setSlot(key, id);
    } catch (error) {
      console.error('[compare] could not open a saved file', error);
      showToast({ alertType: 'error', title: t('compare.error.filesMissing', 'Unable to locate the selected files. Please re-select them.') });
    }
  };
  const swapped = (p: CompareParameters) => ({ ...p, baseFileId: p.comparisonFileId, comparisonFileId: p.baseFileId });
  const hasResult = operation.result !== null;
  const onSwap = () => {
    if (hasResult) setConfirm('swap');
    else setParameters(swapped);
  };
  const ready = compareParametersValid(parameters) && endpointEnabled !== false;

  return (
    <div className="tool-panel compare-panel" data-testid="compare-panel">
      <Slot
        testId="compare-original"
        label={t('compare.original', 'Original PDF')}
        fileId={parameters.baseFileId}
        files={pdfs}
        saved={saved}
        pageCounts={pageCounts}
        placeholder={t('compare.choose', 'Choose a PDF')}
        disabled={operation.isLoading}
        onChange={(id) => setSlot('baseFileId', id)}
        onChooseSaved={(stub) => void chooseSaved('baseFileId', stub)}
        onUpload={(file) => void upload('baseFileId', file)}
      />
      <Slot
        testId="compare-edited"
        label={t('compare.edited', 'Edited PDF')}
        fileId={parameters.comparisonFileId}
        files={pdfs}
        saved={saved}
        pageCounts={pageCounts}
        placeholder={parameters.baseFileId ? t('compare.choose', 'Choose a PDF') : t('compare.selectOriginalFirst', 'Select original PDF first')}
        disabled={operation.isLoading || !parameters.baseFileId}
        onChange={(id) => setSlot('comparisonFileId', id)}
        onChooseSaved={(stub) => void chooseSaved('comparisonFileId', stub)}
        onUpload={(file) => void upload('comparisonFileId', file)}
      />
      <SegmentedControl<CompareParameters['mode']>
        aria-label={t('compare.mode', 'Compare by')}
        size="sm"
        fullWidth
        value={parameters.mode}
        onChange={(mode) => setParameters((p) => ({ ...p, mode }))}
        options={[
          { value: 'text', label: t('compare.modeText', 'Words') },
          { value: 'pixel', label: t('compare.modePixel', 'Pixels') },
        ]}
      />
      <div className="compare-panel__actions">
        <Button variant="secondary" size="sm" onClick={onSwap} disabled={operation.isLoading} data-testid="compare-swap">
          {t('compare.swap', 'Swap')}
        </Button>
        <Button variant="quiet" size="sm" onClick={() => setConfirm('clear')} data-testid="compare-clear">
          {t('compare.clearSelected', 'Clear selected')}
        </Button>
      </div>
      <Button
        variant="primary"
        disabled={!ready || operation.isLoading}
        onClick={() => run(parameters)}
        data-testid="compare-run"
      >
        {operation.isLoading ? t('compare.running', 'Comparing...') : t('compare.run', 'Compare')}
      </Button>
      {operation.isLoading && (
        <Button variant="quiet" size="sm" onClick={cancelOperation} data-testid="compare-cancel">
          {t('cancel', 'Cancel')}
        </Button>
      )}
      {operation.status && (
        <div className="tool-run__hint" role="status" data-testid="compare-status">
          {operation.status}
        </div>
      )}
      {operation.errorMessage && (
        <div className="tool-error" role="alert" data-testid="compare-error">
          {operation.errorMessage}
        </div>
      )}
      {operation.downloadUrl && operation.downloadFilename && (
        <a className="tool-link" href={operation.downloadUrl} download={operation.downloadFilename} data-testid="compare-download">
          {t('compare.downloadSummary', 'Download summary')}
        </a>
      )}
      <ConfirmDialog
        open={confirm === 'swap'}
        onCancel={() => setConfirm(null)}
        title={t('compare.swapConfirm.title', 'Re-run comparison?')}
        body={t('compare.swapConfirm.body', 'This will rerun the tool. Are you sure you want to swap the order of Original and Edited?')}
        confirmText={t('compare.swapConfirm.confirm', 'Swap and Re-run')}
        testId="compare-swap-confirm"
        onConfirm={() => {
          const next = swapped(parameters);
          setParameters(next);
          run(next);
        }}
      />
      <ConfirmDialog
        open={confirm === 'clear'}
        onCancel={() => setConfirm(null)}
        title={t('compare.clearConfirm.title', 'Clear selected PDFs?')}
        body={t('compare.clearConfirm.body', 'This will clear the current file selections.')}
        confirmText={t('compare.clearSelected', 'Clear selected')}
        testId="compare-clear-confirm"
        onConfirm={clearSelected}
      />
    </div>
  );
}
