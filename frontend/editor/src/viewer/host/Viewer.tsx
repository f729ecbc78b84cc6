import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  createChildStub,
  useAllFiles,
  useFileActions,
  wrapAsVantorelFile,
  type VantorelFile,
} from '../../documents';
import { showToast } from '../../app/toast';
import { Icon } from '../../app/kit';
import { useViewer } from '../context';
import { EmbedPdfViewer, type ViewerDocument } from './EmbedPdfViewer';
import {
  documentLoadKey,
  documentName,
  fileIdentityKey,
  firstPageAspectRatio,
  looksLikePdfFile,
  pickShownFile,
  versionRoot,
} from './viewerHostModel';

export interface ViewerProps {
  /** A file previewed from a tool, shown with a close button. */
  previewFile?: File | null;
  onClose?: () => void;
  /** The tool whose id goes into the history of a version the viewer writes. */
  selectedToolId?: string | null;
}

const ANNOTATION_TOOLS = new Set(['sign', 'addText', 'addImage', 'annotate']);

type LoadState = { status: 'loading' } | { status: 'loaded'; doc: ViewerDocument } | { status: 'failed'; message: string };

/** The default workbench view: shows the current file in the PDF engine and writes its edits back as versions. */
export default function Viewer({ previewFile = null, onClose, selectedToolId = null }: ViewerProps) {
  const { t } = useTranslation();
  const { files, fileStubs } = useAllFiles();
  const { actions } = useFileActions();
  const viewer = useViewer();
  const { activeFileId, setApplyChanges, setActiveFileId } = viewer;
  const shown = pickShownFile(files, activeFileId, previewFile);
  const isPreview = !!previewFile;
  const stub = shown && !isPreview ? fileStubs.find((s) => s.id === (shown as VantorelFile).fileId) : undefined;
  const key = shown ? fileIdentityKey(shown, isPreview) : null;
  const [load, setLoad] = useState<LoadState>({ status: 'loading' });
  // The id of the version the viewer itself wrote last; its swap keeps the engine's own layout.
  const selfAppliedId = useRef<string | null>(null);

  useEffect(() => {
    if (!shown || !looksLikePdfFile(shown)) return;
    let cancelled = false;
    shown
      .arrayBuffer()
      .then((bytes) => {
        if (cancelled) return;
        setLoad({
          status: 'loaded',
          doc: {
            id: documentLoadKey(shown),
            name: documentName(shown),
            bytes,
            root: versionRoot(shown, stub, isPreview),
            aspectRatio: firstPageAspectRatio(stub?.processedFile),
            isEncrypted: !!stub?.processedFile?.isEncrypted,
            selfApplied: documentLoadKey(shown) === selfAppliedId.current,
          },
        });
      })
      .catch((error: unknown) => {
        console.error('[LocalEmbedPDF] Failed to read the file bytes:', error);
        if (!cancelled) setLoad({ status: 'failed', message: error instanceof Error ? error.message : String(error) });
      });
    return () => {
      cancelled = true;
    };
    // The identity key stands for the file and its version.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  // Applying changes: one run at a time; a second call while one runs shares it.
  const running = useRef<Promise<void> | null>(null);
  const applyChanges = useCallback(async () => {
    if (running.current) return running.current;
    const run = (async () => {
      if (!shown || isPreview) return;
      const current = shown as VantorelFile;
      try {
        if (!current.fileId) throw new Error('Current file ID not found');
        const parent = fileStubs.find((s) => s.id === current.fileId);
        if (!parent) throw new Error('Parent stub not found');
        const bytes = await viewer.exportActions.saveAsCopy();
        if (!bytes) throw new Error('Failed to export PDF');
        const output = new File([bytes as ArrayBuffer], documentName(current), { type: 'application/pdf' });
        const child = createChildStub(parent, { toolId: selectedToolId ?? 'multiTool', timestamp: Date.now() }, output);
        const [newId] = await actions.consumeFiles([current.fileId], [wrapAsVantorelFile(output, child.id)], [child]);
        if (newId) {
          selfAppliedId.current = newId;
          setActiveFileId(newId);
        }
      } catch (error) {
        showToast({
          alertType: 'error',
          title: t('viewer.saveFailedTitle', 'Could not save changes'),
          body: error instanceof Error && error.message ? error.message : t('viewer.saveFailedBody', 'The document could not be saved. Try again.'),
        });
      }
    })();
    running.current = run;
    try {
      await run;
    } finally {
      running.current = null;
    }
  }, [shown, isPreview, fileStubs, viewer.exportActions, actions, selectedToolId, setActiveFileId, t]);

  // Tools that place marks on the page edit annotations in the viewer.
  const { setAnnotationMode } = viewer;
  useEffect(() => {
    setAnnotationMode(!!selectedToolId && ANNOTATION_TOOLS.has(selectedToolId));
  }, [selectedToolId, setAnnotationMode]);

  useEffect(() => {
    setApplyChanges(applyChanges);
  }, [applyChanges, setApplyChanges]);
  useEffect(() => () => setApplyChanges(null), [setApplyChanges]);

  const doc = load.status === 'loaded' ? load.doc : null;
  const body = useMemo(() => {
    if (!shown) return <div className="viewer-message">{t('viewer.noPdf', 'No PDF provided')}</div>;
    if (!looksLikePdfFile(shown))
      return <div className="viewer-message">{t('viewer.notPdf', 'This file cannot be shown in the PDF viewer.')}</div>;
    if (stub?.processedFile?.isEncrypted && !isPreview && load.status !== 'loaded')
      return (
        <div className="viewer-message" data-testid="viewer-locked">
          <Icon name="lock" size={32} />
          <p>{t('viewer.locked', 'This PDF is password-protected')}</p>
          <button type="button" onClick={() => actions.openEncryptedUnlockPrompt(stub.id)}>
            {t('viewer.unlock', 'Unlock')}
          </button>
        </div>
      );
    if (load.status === 'failed') return <div className="viewer-message" role="alert">{load.message}</div>;
    if (!doc) return <div className="viewer-message" role="status">{t('viewer.loadingDocument', 'Loading document...')}</div>;
    return <EmbedPdfViewer doc={doc} />;
  }, [shown, stub, isPreview, load, doc, actions, t]);

  return (
    <section className="viewer" data-testid="viewer" aria-label={t('viewer.label', 'Viewer')}>
      {isPreview && onClose && (
        <button type="button" className="viewer-close" onClick={onClose}>
          {t('viewer.closePreview', 'Close preview')}
        </button>
      )}
      {body}
    </section>
  );
}
