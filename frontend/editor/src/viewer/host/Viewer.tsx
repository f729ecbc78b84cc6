import { finishAreaRedaction } from './areaRedaction';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllFiles, useFileActions, useFileSelectors, wrapAsVantorelFile, type VantorelFile } from '../../documents';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import { useNavigationGuard } from '../../workbench/navigation/useNavigationGuard';
import { showToast } from '../../app/toast';
import { Button, Icon, Modal } from '../../app/kit';
import { useViewer, type DocumentBytes } from '../context';
import { EmbedPdfViewer, type ViewerDocument } from './EmbedPdfViewer';
import { EditSession, EditSessionContext, type EditSessionValue } from './editSession';
import { claimEarlyDocument } from './viewerEngine';
import { ownBytes } from '../../documents/intake/fileIntake';
import { toolModes } from './viewerEditsModel';
import { ViewerTools } from '../overlays/ViewerTools';
import { createViewerWriter, type ViewerWriterDeps } from './viewerWriter';
import { carriesSignature } from './signedBytes';
import { storedVersionForDownload } from './storedVersion';
import { withSoundFormDictionaries } from '../forms/formDictionaries';
import { ViewerControls } from '../controls/ViewerControls';
import { ViewerToolbar } from '../controls/ViewerToolbar';
import { ViewerSidePanels } from '../panels/ViewerSidePanels';
import { NonPdfPreview } from '../previews/NonPdfPreview';
import { useOptionalFormFill } from '../../signing/forms/FormFillProvider';
import { FormSaveBar } from '../forms/FormSaveBar';
import '../controls/controls.css';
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

/** What the engine holds; `key` names the shown file it was read for. */
type LoadState =
  | { status: 'loading'; key: string | null }
  | { status: 'loaded'; key: string; doc: ViewerDocument }
  | { status: 'failed'; key: string; message: string };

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
  // A workbench PDF that still needs its password never reaches the engine: it shows the Unlock screen until the
  // unlocked version takes its place.
  const locked = !!stub?.processedFile?.isEncrypted && !isPreview;
  const [load, setLoad] = useState<LoadState>({ status: 'loading', key: null });
  // The id of the version the viewer itself wrote last; its swap keeps the engine's own layout.
  const selfAppliedId = useRef<string | null>(null);
  // The version the last write made, for a download that saved pending edits first.
  const lastWrittenId = useRef<string | null>(null);

  useEffect(() => {
    if (!shown || !key || !looksLikePdfFile(shown) || locked) return;
    let cancelled = false;
    ownBytes(shown)
      .then((bytes) => {
        if (cancelled) return;
        setLoad({
          status: 'loaded',
          key,
          doc: {
            // A launch file opened ahead keeps the id it was opened under, so the engine does not open it again.
            id: (!isPreview && claimEarlyDocument(shown)) || documentLoadKey(shown),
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
        if (!cancelled) setLoad({ status: 'failed', key, message: error instanceof Error ? error.message : String(error) });
      });
    return () => {
      cancelled = true;
    };
    // The identity key stands for the file and its version.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, locked]);

  // Bytes shown in place of the stored file without becoming a version (layers shown or hidden): the engine swaps to
  // them as to a new version of the same file, keeping page and zoom, while the stored file stays as it is.
  const viewSeq = useRef(0);
  const showViewBytes = (bytes: DocumentBytes): boolean => {
    setLoad((current) => {
      if (current.status !== 'loaded' || current.key !== key) return current;
      viewSeq.current += 1;
      const copy = bytes instanceof Uint8Array ? bytes.slice().buffer : bytes.slice(0);
      return { ...current, doc: { ...current.doc, id: `${current.doc.id.split('#view-')[0]}#view-${viewSeq.current}`, bytes: copy, selfApplied: false } };
    });
    return true;
  };
  const showViewBytesRef = useRef(showViewBytes);
  showViewBytesRef.current = showViewBytes;

  // The edits of the shown document and the one path that writes them as a new version.
  const [session] = useState(() => new EditSession());
  const latest = useRef({ shown, isPreview, fileStubs, selectedToolId, viewer, actions, t });
  latest.current = { shown, isPreview, fileStubs, selectedToolId, viewer, actions, t };
  const [writer] = useState(() => {
    const deps: ViewerWriterDeps = {
      getTarget: () => {
        const { shown: file, isPreview: preview, fileStubs: stubs } = latest.current;
        if (!file || preview) return null;
        const fileId = (file as VantorelFile).fileId;
        return { fileId, name: documentName(file), parent: stubs.find((s) => s.id === fileId) };
      },
      commitPendingRedactions: async () => session.engine?.commitPendingRedactions(),
      getSignatureApply: () => latest.current.viewer.getSignatureApply(),
      // The engine's copy keeps whatever form dictionary it was given or made; it is mended for other readers.
      exportCopy: async () => {
        const copy = await latest.current.viewer.exportActions.saveAsCopy();
        return copy ? withSoundFormDictionaries(copy) : copy;
      },
      finishRedaction: (bytes, name) => finishAreaRedaction(bytes, session.redactedAreas, name),
      toolId: () => latest.current.selectedToolId ?? 'multiTool',
      consume: async (parent, output, child) => {
        const [newId] = await latest.current.actions.consumeFiles([parent.id], [wrapAsVantorelFile(output, child.id)], [child]);
        return newId;
      },
      onWritten: (newId) => {
        session.markSaved();
        if (newId) {
          selfAppliedId.current = newId;
          lastWrittenId.current = newId;
          latest.current.viewer.setActiveFileId(newId);
        }
      },
      reportFailure: (message) => {
        // The language may have changed since the writer was made.
        const { t } = latest.current;
        showToast({
          alertType: 'error',
          title: t('viewer.saveFailedTitle', 'Could not save changes'),
          body: message ?? t('viewer.saveFailedBody', 'The document could not be saved. Try again.'),
        });
      },
    };
    return createViewerWriter(deps);
  });

  const { setDocumentBytesWriter, setStoredVersionSource } = viewer;
  const fileSelectors = useFileSelectors();
  // Asking before pending edits rewrite a signed file: resolves with the user's answer.
  const [signedRewrite, setSignedRewrite] = useState<((go: boolean) => void) | null>(null);
  useEffect(() => {
    setApplyChanges(async () => void (await writer.applyChanges()));
    // Layer visibility is a way of viewing the file, not a change to it.
    setDocumentBytesWriter((bytes, source) =>
      source === 'layers' ? Promise.resolve(showViewBytesRef.current(bytes)) : writer.writeBytes(bytes, source),
    );
    // A download writes what is stored: the file itself while nothing is pending, else the one version the pending
    // edits make. The engine saves a whole new file, which no longer matches a signature's byte range, so a signed
    // file is rewritten only when the user agrees.
    setStoredVersionSource(() =>
      storedVersionForDownload({
        shown: () => {
          const { shown: file, isPreview: preview } = latest.current;
          return file ? { file, fileId: preview ? null : (file as VantorelFile).fileId } : null;
        },
        hasPendingEdits: () => session.isChanged(),
        storedFile: (id) => fileSelectors.getFile(id),
        carriesSignature,
        askSignedRewrite: async () => {
          const go = await new Promise<boolean>((resolve) => setSignedRewrite(() => resolve));
          setSignedRewrite(null);
          return go;
        },
        writePendingEdits: async () => {
          lastWrittenId.current = null;
          return (await writer.applyChanges()) ? lastWrittenId.current : null;
        },
      }),
    );
    return () => {
      setApplyChanges(null);
      setDocumentBytesWriter(null);
      setStoredVersionSource(null);
    };
  }, [writer, session, fileSelectors, setApplyChanges, setDocumentBytesWriter, setStoredVersionSource]);

  // The form service hands its filled PDF over by a window event and awaits the save it is given back.
  useEffect(() => {
    const onFormApply = (event: Event) => {
      const detail = (event as CustomEvent<{ blob?: Blob; complete?: (save: Promise<boolean>) => void }>).detail;
      if (!(detail?.blob instanceof Blob) || typeof detail.complete !== 'function') return;
      detail.complete(
        detail.blob
          .arrayBuffer()
          .then(withSoundFormDictionaries)
          .then((bytes) => writer.writeBytes(bytes, 'form')),
      );
    };
    window.addEventListener('formfill:apply', onFormApply);
    return () => window.removeEventListener('formfill:apply', onFormApply);
  }, [writer]);

  // Unsaved edits hold back leaving the viewer; the workbench hears whenever the state flips.
  const { setHasUnsavedChanges: setNavigationUnsaved } = useNavigationActions();
  const { setHasUnsavedChanges: setFilesUnsaved } = actions;
  useEffect(() => {
    const unsubscribe = session.subscribe((changed) => {
      setNavigationUnsaved(changed);
      setFilesUnsaved(changed);
    });
    return () => {
      unsubscribe();
      if (session.isChanged()) {
        setNavigationUnsaved(false);
        setFilesUnsaved(false);
      }
    };
  }, [session, setNavigationUnsaved, setFilesUnsaved]);
  useNavigationGuard(() => session.isChanged(), {
    onApplyAndContinue: async () => {
      // A failed save keeps the dialog open instead of leaving the edits behind.
      if (!(await writer.applyChanges())) throw new Error('Could not save changes');
    },
    onDiscardAndContinue: async () => {
      const hadAppliedRedactions = session.getCounters().appliedRedactionsUnsaved;
      await session.engine?.undoAll();
      // Applied redactions cannot be undone in the engine: they are saved, without the discarded edits.
      if (hadAppliedRedactions) await writer.applyChanges();
      session.reset();
    },
  });

  // The selected tool decides the viewer's modes.
  const { setAnnotationMode, setFormFillMode, setFormServiceProvider } = viewer;
  useEffect(() => {
    const modes = toolModes(selectedToolId);
    setAnnotationMode(modes.annotationMode);
    setFormFillMode(modes.formFilling);
    setFormServiceProvider(modes.formServiceProvider);
  }, [selectedToolId, setAnnotationMode, setFormFillMode, setFormServiceProvider]);
  const editValue = useMemo<EditSessionValue>(() => ({ session, selectedToolId }), [session, selectedToolId]);

  const doc = load.status === 'loaded' ? load.doc : null;
  const shownPdf = useMemo(
    () => ({ fileKey: shown && key ? (stub?.id ?? key) : null, file: shown && looksLikePdfFile(shown) && !locked ? shown : null }),
    [shown, key, stub?.id, locked],
  );
  // The form service reads the fields of the shown PDF, on the server while the form editor is open.
  const formFill = useOptionalFormFill();
  const formSetProviderMode = formFill?.setProviderMode;
  const formFetchFields = formFill?.fetchFields;
  const { formServiceProvider } = viewer;
  useEffect(() => {
    if (!formSetProviderMode || !formFetchFields) return;
    formSetProviderMode(formServiceProvider);
    if (shownPdf.file) void formFetchFields(shownPdf.file, shownPdf.fileKey ?? undefined);
  }, [formSetProviderMode, formFetchFields, formServiceProvider, shownPdf]);

  const body = useMemo(() => {
    if (!shown) return <div className="viewer-message">{t('viewer.noPdf', 'No PDF provided')}</div>;
    if (!looksLikePdfFile(shown)) return <NonPdfPreview file={shown} />;
    if (locked && stub)
      return (
        <div className="viewer-message" data-testid="viewer-locked">
          <Icon name="lock" size={32} />
          <p>{t('viewer.locked', 'This PDF is password-protected')}</p>
          <button type="button" onClick={() => actions.openEncryptedUnlockPrompt(stub.id)}>
            {t('viewer.unlock', 'Unlock')}
          </button>
        </div>
      );
    // A failure belongs to the file it was read for; another file shown meanwhile is still loading.
    if (load.status === 'failed' && load.key === key) return <div className="viewer-message" role="alert">{load.message}</div>;
    if (!doc) return <div className="viewer-message" role="status">{t('viewer.loadingDocument', 'Loading document...')}</div>;
    return (
      <EditSessionContext.Provider value={editValue}>
        <EmbedPdfViewer doc={doc} />
      </EditSessionContext.Provider>
    );
  }, [shown, stub, locked, key, load, doc, actions, t, editValue]);

  // Controls, toolbar and panels belong to a PDF the engine shows.
  const sectionRef = useRef<HTMLElement | null>(null);
  const isPdf = !!shown && looksLikePdfFile(shown) && !locked;
  return (
    <section
      ref={sectionRef}
      className="viewer"
      data-testid="viewer"
      aria-label={t('viewer.label', 'Viewer')}
      // Side panels end above the page toolbar, so that its page and zoom controls stay in reach.
      data-toolbar={(isPdf && !!doc) || undefined}
    >
      {isPdf && <ViewerControls session={session} />}
      {isPreview && onClose && (
        <button type="button" className="viewer-close" onClick={onClose}>
          {t('viewer.closePreview', 'Close preview')}
        </button>
      )}
      <ViewerTools shown={shownPdf}>{body}</ViewerTools>
      {shown && <ViewerSidePanels shown={shown} documentKey={key} isPreview={isPreview} isPdf={isPdf} />}
      {isPdf && doc && <ViewerToolbar wheelTarget={sectionRef} />}
      {isPdf && doc && selectedToolId !== 'formFill' && <FormSaveBar fileKey={shownPdf.fileKey} />}
      <Modal
        open={signedRewrite !== null}
        onClose={() => signedRewrite?.(false)}
        title={t('viewer.signedRewrite.title', 'Break the signature?')}
        footer={
          <>
            <Button variant="quiet" onClick={() => signedRewrite?.(false)}>
              {t('cancel', 'Cancel')}
            </Button>
            <Button variant="primary" data-testid="signed-rewrite-confirm" onClick={() => signedRewrite?.(true)}>
              {t('viewer.signedRewrite.confirm', 'Save and download')}
            </Button>
          </>
        }
      >
        <p>
          {t(
            'viewer.signedRewrite.body',
            'This file is signed. Saving your changes writes a new file, and its signature will no longer be valid.',
          )}
        </p>
      </Modal>
    </section>
  );
}
