import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ClipboardEvent as ReactClipboardEvent,
  type KeyboardEvent as ReactKeyboardEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal, ProgressBar, TextInput } from '../../app/kit';
import { createVantorelFilesAndStubs, useFileContext, useFileSelection, useFileState } from '../../documents';
import { downloadFile } from '../../workbench/chrome/downloadFile';
import { useViewer } from '../../viewer/context';
import { DeleteObjectCommand, EditTextCommand, InsertTextCommand, SetLockCommand } from '../commands/textCommands';
import { getActiveCharcodeStrategy } from '../emission/charcodeEvents';
import { prewarmBackendCacheForPage } from '../emission/emitText';
import { exportDocument, exportFileName } from '../save/pdfiumSave';
import { processingServerOcr, recogniseDocument } from '../save/ocrHandOver';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { isToolAvailable } from '../../workbench/toolRegistry/toolAvailability';
import { isRisky, riskKey, riskLines, saveRisks } from '../save/saveRisks';
import { retainEditorStore, sharedEditorStore, type EditorStore, type PageSnapshot } from '../store/editorStore';
import type { Selection } from '../store/selectionStore';
import { bitmapScale, clampZoom, clipboardText, fileToEdit, fitZoom } from './editorFile';
import { ImageFileInput } from './fields';
import { FindBar } from './FindBar';
import { Inspector } from './Inspector';
import { ShortcutsHelp } from './ShortcutsHelp';
import { deleteSelection, handleShortcut } from './editorShortcuts';
import { ImageOverlays } from './ImageOverlays';
import { AnnotationBoxes, ShapeOverlays } from './PageObjectOverlays';
import { startMarquee } from './marquee';
import { ImageDecodeError, centredPlacement, imageSourceFromFile } from './imageFile';
import { InsertImageCommand } from '../commands/objectCommands';
import { drawPage, screenRect } from './pageRender';
import { useNarrowScreen } from '../../workbench/chrome/useNarrowScreen';
import { DocumentTab, SelectionDetails } from './DocumentTab';
import { PhoneSheets } from './PhoneSheets';
import { PageRulers } from './Rulers';
import { RunFrame, dispatchRunMove } from './RunFrame';
import { dragElement } from './dragMove';
import { SidePanel } from './SidePanel';
import { spellcheckLanguage, useSpellcheck } from './spellcheck';
import { StageDropOverlay, useStageDrop } from './stageDrop';
import { typeIntoRun } from './wrapTyping';
import { TableOverlay } from './TableOverlay';
import { InsertTableCommand } from '../tables/tableCommands';
import './textEditor.css';

// The text editor's work area: the open file's pages with their text runs over them, a toolbar,
// saving into the workbench file as its next version, and the prompts that go with it.

export const TOOL_ID = 'pdfTextEditor';

const isMac = typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);
const commandKey = (e: { ctrlKey: boolean; metaKey: boolean }) => (isMac ? e.metaKey : e.ctrlKey);

function useEditorState(store: EditorStore) {
  return useSyncExternalStore(
    useCallback((l: () => void) => store.subscribe(l), [store]),
    () => store.getState(),
  );
}

function useSelection(store: EditorStore): Selection {
  return useSyncExternalStore(
    useCallback((l: () => void) => store.selection.subscribe(l), [store]),
    () => store.selection.get(),
  );
}

interface EditingRun {
  pageIndex: number;
  runId: string;
}

export default function PdfTextEditorView() {
  const { t, i18n } = useTranslation();
  const store = useMemo(() => sharedEditorStore(), []);
  useEffect(() => retainEditorStore(), []);
  const state = useEditorState(store);
  const selection = useSelection(store);
  const { state: files, selectors } = useFileState();
  const { selectedFileIds } = useFileSelection();
  const fileContext = useFileContext();
  const { activeFileIndex } = useViewer();
  const [fileId, setFileId] = useState<string | null>(null);
  const failedFile = useRef<string | null>(null);
  const [editing, setEditing] = useState<EditingRun | null>(null);
  const [helpOpen, setHelpOpen] = useState(false);
  const selectedRuns = useMemo(() => {
    const ids = new Set(selection.runIds);
    return ids.size ? state.pages.flatMap((p) => p.runs.filter((r) => ids.has(r.id))) : [];
  }, [selection, state.pages]);
  const selectedImages = useMemo(() => {
    const ids = new Set(selection.imageIds);
    return ids.size ? state.pages.flatMap((p) => p.images.filter((i) => ids.has(i.id))) : [];
  }, [selection, state.pages]);
  const selectedShapes = useMemo(() => {
    const ids = new Set(selection.shapeIds);
    return ids.size ? state.pages.flatMap((p) => p.shapes.filter((s) => ids.has(s.id))) : [];
  }, [selection, state.pages]);
  const allRuns = useMemo(() => state.pages.flatMap((p) => p.runs), [state.pages]);
  const [findRequest, setFindRequest] = useState<{ id: number; by: 1 | -1 } | null>(null);
  const selectedTables = useMemo(() => {
    const pagesOf = new Set(selectedRuns.map((r) => r.pageIndex));
    return state.pages.filter((p) => pagesOf.has(p.pageIndex)).flatMap((p) => p.tables);
  }, [selectedRuns, state.pages]);
  // The codes of the page's fonts are read as soon as a run on it is edited, ready for typing.
  useEffect(() => {
    const doc = store.document;
    if (!editing || !doc || doc.isDisposed || getActiveCharcodeStrategy() !== 'backend') return;
    void prewarmBackendCacheForPage(doc, doc.page(editing.pageIndex));
  }, [editing, store]);
  const [saving, setSaving] = useState(false);
  const [riskPrompt, setRiskPrompt] = useState<{ lines: string[]; key: string; download: boolean } | null>(null);
  const confirmedRisks = useRef<string | null>(null);
  const [password, setPassword] = useState('');

  // A PDF dropped on the stage joins the workbench and is the file to edit.
  const [requested, setRequested] = useState<string | null>(null);
  useEffect(() => setRequested(null), [selectedFileIds]);
  const stageDrop = useStageDrop(fileContext.addFiles, setRequested);
  const narrow = useNarrowScreen();
  const target = fileToEdit({
    requested,
    selected: selectedFileIds,
    active: files.files.ids[activeFileIndex] ?? null,
    all: files.files.ids,
  });
  // The open file stays the one shown while it is still in the workbench and no other was chosen.
  const shown = fileId && files.files.ids.includes(fileId) ? fileId : target;
  const fileName = shown ? (selectors.getVantorelFileStub(shown)?.name ?? '') : '';
  const [discardPrompt, setDiscardPrompt] = useState<string | null>(null);
  const declined = useRef<string | null>(null);

  const open = useCallback(
    (id: string) => {
      const file = selectors.getFile(id);
      if (!file) return;
      setFileId(id);
      setEditing(null);
      void store.loadFile(file).then(() => {
        if (store.getState().error && !store.getState().hasDocument) failedFile.current = id;
      });
    },
    [selectors, store],
  );

  // Opens the chosen file; one that failed is not retried until another is chosen, and unsaved
  // changes are not thrown away without asking.
  useEffect(() => {
    if (!target || state.loading || state.passwordPrompt || saving) return;
    if (fileId === target && (state.hasDocument || failedFile.current === target)) return;
    if (failedFile.current === target) return;
    if (fileId && fileId !== target && state.dirty) {
      if (declined.current !== target) setDiscardPrompt(target);
      return;
    }
    open(target);
  }, [target, fileId, state.loading, state.hasDocument, state.passwordPrompt, state.dirty, saving, open]);

  // The workbench's unsaved-changes flag and the browser's leave prompt follow the editor.
  const { setUnsavedChanges } = fileContext;
  useEffect(() => {
    setUnsavedChanges(state.dirty);
    if (!state.dirty) return;
    const ask = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [state.dirty, setUnsavedChanges]);
  useEffect(() => () => setUnsavedChanges(false), [setUnsavedChanges]);

  const runSave = useCallback(
    async (download: boolean) => {
      const doc = store.document;
      if (!doc || !fileId) return;
      setSaving(true);
      store.setError(null);
      try {
        // A version the editor saved and nothing changed since: the download is that version's bytes, no new one.
        const stored = selectors.getFile(fileId);
        if (download && stored && !store.getState().dirty && exportFileName(fileName) === fileName) {
          await downloadFile(stored, fileName);
          return;
        }
        const position = store.savedPosition();
        const result = await exportDocument(doc, fileName);
        const file = new File([result.blob], result.filename, { type: 'application/pdf', lastModified: Date.now() });
        const stub = selectors.getVantorelFileStub(fileId);
        if (stub) {
          const { vantorelFiles, stubs } = await createVantorelFilesAndStubs([file], stub, TOOL_ID);
          await fileContext.consumeFiles([fileId], vantorelFiles, stubs, { silent: true });
          setFileId(stubs[0].id);
        } else {
          const added = await fileContext.addFiles([file]);
          if (added[0]) setFileId(added[0].fileId);
        }
        store.markSaved(position);
        if (download) await downloadFile(result.blob, result.filename);
      } catch (error) {
        store.setError(error instanceof Error ? error.message : String(error));
      } finally {
        setSaving(false);
      }
    },
    [store, fileId, fileName, selectors, fileContext],
  );

  const save = useCallback(
    (download: boolean) => {
      const doc = store.document;
      if (!doc || saving || store.getState().loading) return;
      const risks = saveRisks(doc);
      const key = `${fileId}:${riskKey(risks)}`;
      if (isRisky(risks) && confirmedRisks.current !== key) {
        setRiskPrompt({ lines: riskLines(risks), key, download });
        return;
      }
      void runSave(download);
    },
    [store, saving, fileId, runSave],
  );

  // OCR: the document as it stands goes through the server's OCR and the result opens as the file's next
  // version. Another load or any edit meanwhile cancels the run.
  const { toolAvailability } = useToolWorkflow();
  const ocrAvailable = isToolAvailable(toolAvailability, 'ocr');
  const [ocrRunning, setOcrRunning] = useState(false);
  const runOcr = useCallback(async () => {
    const doc = store.document;
    if (!doc || !fileId || ocrRunning || store.getState().loading) return;
    const token = store.currentLoadToken;
    const step = store.history.peekUndo();
    const abort = new AbortController();
    const changed = () => store.currentLoadToken !== token || store.history.peekUndo() !== step;
    const unsubscribe = store.subscribe(() => {
      if (changed()) abort.abort();
    });
    setOcrRunning(true);
    store.setError(null);
    try {
      const result = await recogniseDocument(doc, fileName, processingServerOcr, i18n.language, abort.signal);
      if (changed()) throw new Error('changed');
      const stub = selectors.getVantorelFileStub(fileId);
      let opened = result;
      if (stub) {
        const { vantorelFiles, stubs } = await createVantorelFilesAndStubs([result], stub, 'ocr');
        await fileContext.consumeFiles([fileId], vantorelFiles, stubs, { silent: true });
        setFileId(stubs[0].id);
        opened = selectors.getFile(stubs[0].id) ?? result;
      }
      setEditing(null);
      await store.loadFile(opened);
    } catch (error) {
      store.setError(
        changed()
          ? t('pdfTextEditor.inspector.ocrDocumentChanged', 'The document changed while OCR was running. Run OCR again to include your latest changes.')
          : error instanceof Error
            ? error.message
            : String(error),
      );
    } finally {
      unsubscribe();
      setOcrRunning(false);
    }
  }, [store, fileId, ocrRunning, fileName, selectors, fileContext, t, i18n.language]);

  const onKeyDown = (e: ReactKeyboardEvent) => {
    const inText = ['TEXTAREA', 'INPUT', 'SELECT'].includes((e.target as HTMLElement).tagName);
    const findStep = (by: 1 | -1) => setFindRequest((r) => ({ id: (r?.id ?? 0) + 1, by }));
    if (!e.defaultPrevented && handleShortcut(e, { store, command: commandKey(e), inText, findStep, stage: stage.current })) {
      e.preventDefault();
    } else if (commandKey(e) && e.key.toLowerCase() === 's') {
      e.preventDefault();
      save(false);
    } else if (commandKey(e) && !inText && e.key.toLowerCase() === 'z') {
      e.preventDefault();
      if (e.shiftKey) store.redo();
      else store.undo();
    } else if (commandKey(e) && !inText && e.key.toLowerCase() === 'y') {
      e.preventDefault();
      store.redo();
    } else if (commandKey(e) && e.key.toLowerCase() === 'f') {
      e.preventDefault();
      store.setFindOpen(true);
    } else if (e.key === 'F1') {
      e.preventDefault();
      setHelpOpen(true);
    } else if (e.key === 'Escape') {
      setEditing(null);
      store.selection.clear();
    } else if (!inText && (e.key === 'Delete' || e.key === 'Backspace')) {
      deleteSelection(store);
    }
  };

  const zoom = (scale: number) => store.setRenderScale(clampZoom(scale));
  const stage = useRef<HTMLDivElement>(null);
  const fit = (mode: 'width' | 'page') => {
    const el = stage.current;
    const first = state.pages[0];
    if (!el || !first) return;
    const size = first.display ? { width: first.display.displayWidth, height: first.display.displayHeight } : first;
    zoom(fitZoom(mode, { width: el.clientWidth, height: el.clientHeight }, size));
  };
  // The command key with the wheel zooms by 10 % a notch (100 pixels of wheel travel; touchpads send many small
  // steps). A native listener: it must be able to cancel scrolling.
  const scaleRef = useRef(state.renderScale);
  scaleRef.current = state.renderScale;
  useEffect(() => {
    const el = stage.current;
    if (!el) return;
    let travel = 0;
    const onWheel = (e: WheelEvent) => {
      if (!commandKey(e) || e.deltaY === 0) return;
      e.preventDefault();
      travel += e.deltaMode === 0 ? e.deltaY : e.deltaY * 33;
      const notches = Math.trunc(travel / 100);
      if (!notches) return;
      travel -= notches * 100;
      scaleRef.current = clampZoom(scaleRef.current - notches * 0.1);
      store.setRenderScale(scaleRef.current);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [store, state.hasDocument]);

  // Copy, cut and paste of whole runs while no text box is being edited.
  const inTextField = (e: { target: EventTarget }) => ['TEXTAREA', 'INPUT', 'SELECT'].includes((e.target as HTMLElement).tagName);
  const onCopy = (e: ReactClipboardEvent, cut: boolean) => {
    if (inTextField(e) || !selectedRuns.length) return;
    e.preventDefault();
    e.clipboardData.setData('text/plain', clipboardText(selectedRuns));
    if (cut) deleteSelection(store);
  };
  // Add image: the chosen file goes in the middle of the page of the selection (else the first page).
  const imageInput = useRef<HTMLInputElement>(null);
  const addImage = async (file: File) => {
    const pageIndex = selectedRuns[0]?.pageIndex ?? 0;
    const page = state.pages[pageIndex];
    if (!page) return;
    let image: Awaited<ReturnType<typeof imageSourceFromFile>>;
    try {
      image = await imageSourceFromFile(file);
    } catch (error) {
      if (!(error instanceof ImageDecodeError)) console.warn('[text-editor] image decode failed', error);
      store.setError(t('pdfTextEditor.image.decodeFailed', 'Could not decode the selected image.'));
      return;
    }
    const size = page.display ? { width: page.display.displayWidth, height: page.display.displayHeight } : page;
    store.setError(null);
    store.dispatch(new InsertImageCommand(pageIndex, image.source, centredPlacement(size, image)));
    if (store.getState().error) store.setError(t('pdfTextEditor.image.insertFailed', 'Could not insert the selected image.'));
  };

  const onPaste = (e: ReactClipboardEvent) => {
    if (inTextField(e) || !state.hasDocument) return;
    const text = e.clipboardData.getData('text/plain').replace(/\r?\n/g, ' ').trim();
    if (!text) return;
    e.preventDefault();
    // Below the selected run, else near the top left of the first page.
    const anchor = selectedRuns[0];
    const pageIndex = anchor?.pageIndex ?? 0;
    const page = state.pages[pageIndex];
    const x = anchor ? anchor.bounds.x : 72;
    const y = anchor ? anchor.bounds.y - anchor.fontSize * 1.5 : (page?.height ?? 792) - 72;
    const insert = new InsertTextCommand(pageIndex, x, y, text);
    store.dispatch(insert);
    if (insert.createdId) store.selection.selectOne(insert.createdId);
  };

  const inspector = <Inspector store={store} runs={selectedRuns} tables={selectedTables} images={selectedImages} shapes={selectedShapes} allRuns={allRuns} />;
  const documentTab = (
    <DocumentTab
      store={store}
      state={state}
      currentPage={selectedRuns[0]?.pageIndex ?? 0}
      ocr={{ available: ocrAvailable, running: ocrRunning, run: () => void runOcr() }}
    />
  );

  if (!shown && !state.hasDocument) {
    return (
      <div className="pte-empty" data-testid="text-editor-empty">
        <h2>{t('pdfTextEditor.empty.title', 'No file loaded')}</h2>
        <p>{t('pdfTextEditor.empty.body', 'Pick a PDF from the Files panel on the left, or drop one in. The editor will open it automatically.')}</p>
      </div>
    );
  }

  return (
    <div
      className={`pte-root${narrow ? ' pte-root--phone' : ''}`}
      data-testid="text-editor"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onCopy={(e) => onCopy(e, false)}
      onCut={(e) => onCopy(e, true)}
      onPaste={onPaste}
    >
      <div className="pte-toolbar" role="toolbar" aria-label={t('pdfTextEditor.workbenchLabel', 'Editor')}>
        <span className="pte-name" data-testid="text-editor-file-name">
          {fileName}
          {state.dirty && <span className="pte-unsaved"> {t('pdfTextEditor.unsaved', '(unsaved)')}</span>}
        </span>
        <Button variant="quiet" onClick={() => store.undo()} disabled={!store.history.canUndo} title={t('pdfTextEditor.toolbar.undoTip', { shortcut: isMac ? '⌘Z' : 'Ctrl+Z', defaultValue: 'Undo ({{shortcut}})' })}>
          {t('pageTracks.undo', 'Undo')}
        </Button>
        <Button variant="quiet" onClick={() => store.redo()} disabled={!store.history.canRedo} title={t('pdfTextEditor.toolbar.redoTip', { shortcut: isMac ? '⌘⇧Z' : 'Ctrl+Y', defaultValue: 'Redo ({{shortcut}})' })}>
          {t('pageTracks.redo', 'Redo')}
        </Button>
        <Button variant="quiet" onClick={() => zoom(state.renderScale - 0.25)} title={t('pageTracks.zoomOut', 'Zoom out')}>
          −
        </Button>
        <span className="pte-zoom" data-testid="text-editor-zoom">
          {Math.round(state.renderScale * 100)}%
        </span>
        <Button variant="quiet" onClick={() => zoom(state.renderScale + 0.25)} title={t('pageTracks.zoomIn', 'Zoom in')}>
          +
        </Button>
        <Button variant="quiet" onClick={() => zoom(1)} title={t('pdfTextEditor.zoom.reset', 'Reset zoom to 100%')}>
          100%
        </Button>
        <Button variant="quiet" onClick={() => fit('width')} disabled={!state.hasDocument} data-testid="text-editor-fit-width">
          {t('pdfTextEditor.zoom.fitWidth', 'Fit to width')}
        </Button>
        <Button variant="quiet" onClick={() => fit('page')} disabled={!state.hasDocument}>
          {t('pdfTextEditor.zoom.fit', 'Fit')}
        </Button>
        <Button
          variant={state.mode === 'addText' ? 'secondary' : 'quiet'}
          onClick={() => store.setMode(state.mode === 'addText' ? 'select' : 'addText')}
          disabled={!state.hasDocument}
          title={t('pdfTextEditor.toolbar.addTextTip', 'Add a text box - then click the page')}
          data-testid="text-editor-add-text"
        >
          {t('pdfTextEditor.toolbar.addText', 'Add text')}
        </Button>
        <Button
          variant={state.mode === 'addTable' ? 'secondary' : 'quiet'}
          onClick={() => store.setMode(state.mode === 'addTable' ? 'select' : 'addTable')}
          disabled={!state.hasDocument}
          title={t('pdfTextEditor.toolbar.addTableTip', 'Add a table - then click the page')}
          data-testid="text-editor-add-table"
        >
          {t('pdfTextEditor.toolbar.addTable', 'Add table')}
        </Button>
        <Button variant="quiet" onClick={() => imageInput.current?.click()} disabled={!state.hasDocument} data-testid="text-editor-add-image">
          {t('pdfTextEditor.toolbar.addImage', 'Add image')}
        </Button>
        <ImageFileInput inputRef={imageInput} testId="text-editor-image-input" onFile={(file) => void addImage(file)} />
        <Button variant="quiet" onClick={() => store.setFindOpen(!state.findOpen)} disabled={!state.hasDocument} data-testid="text-editor-find-toggle">
          {t('pdfTextEditor.find.open', 'Find and replace')}
        </Button>
        <Button
          variant="quiet"
          onClick={() => void runOcr()}
          loading={ocrRunning}
          disabled={!state.hasDocument || !ocrAvailable || ocrRunning}
          title={ocrAvailable ? undefined : t('pdfTextEditor.inspector.ocrUnavailable', 'OCR is unavailable on this server.')}
          data-testid="text-editor-run-ocr"
        >
          {t('pdfTextEditor.inspector.runOcr', 'Run OCR')}
        </Button>
        {ocrRunning && <span data-testid="text-editor-ocr-running">{t('pdfTextEditor.inspector.ocrRunning', 'Recognizing text...')}</span>}
        <span className="pte-spacer" />
        <Button variant="quiet" onClick={() => setHelpOpen(true)} title={t('pdfTextEditor.help.title', 'Keyboard shortcuts')} data-testid="text-editor-help">
          ?
        </Button>
        <Button
          variant="secondary"
          onClick={() => save(true)}
          disabled={!state.hasDocument || saving}
          title={t('pdfTextEditor.toolbar.downloadTip', 'Save and download the edited PDF')}
        >
          {t('download', 'Download')}
        </Button>
        <Button
          onClick={() => save(false)}
          loading={saving}
          disabled={!state.hasDocument || saving}
          title={t('pdfTextEditor.toolbar.saveTip', { shortcut: isMac ? '⌘S' : 'Ctrl+S', defaultValue: 'Apply changes to the file in your workspace ({{shortcut}})' })}
          data-testid="text-editor-save"
        >
          {t('pdfTextEditor.toolbar.save', 'Save PDF')}
        </Button>
      </div>
      {state.findOpen && state.hasDocument && <FindBar store={store} pages={state.pages} onClose={() => store.setFindOpen(false)} request={findRequest} />}
      {state.error && (
        <div className="pte-error" role="alert" data-testid="text-editor-error">
          {state.error}
        </div>
      )}
      {state.loading && !state.hasDocument && (
        <div className="pte-loading" data-testid="text-editor-loading">
          <p>{t('pdfTextEditor.loading.opening', 'Opening document...')}</p>
          {state.progress && (
            <>
              <p>{state.progress.stage}</p>
              <ProgressBar value={state.progress.total ? state.progress.current / state.progress.total : 0} />
            </>
          )}
        </div>
      )}
      {!state.loading && !state.hasDocument && !state.error && !state.passwordPrompt && (
        <div className="pte-empty">
          <h2>{t('pdfTextEditor.empty.noDocument', 'No document loaded.')}</h2>
          <p>{t('pdfTextEditor.empty.pick', 'Pick a PDF from the Files panel on the left to begin editing.')}</p>
        </div>
      )}
      {narrow && state.mode === 'addText' && (
        <p className="pte-hint" data-testid="text-editor-add-hint">
          {t('pdfTextEditor.phone.addTextHint', 'Tap the page where the text should go')}
        </p>
      )}
      <div className="pte-body">
      <div
        ref={stage}
        className="pte-stage"
        data-testid="text-editor-stage"
        onMouseDown={(e) => e.target === e.currentTarget && store.selection.clear()}
        {...stageDrop.handlers}
      >
        {stageDrop.over && <StageDropOverlay />}
        {state.pages.map((page) => (
          <EditorPageView
            key={page.pageIndex}
            store={store}
            page={page}
            scale={state.renderScale}
            selection={selection}
            editing={editing}
            setEditing={setEditing}
          />
        ))}
      </div>
      {!narrow && state.hasDocument && (
        <SidePanel hasSelection={selectedRuns.length > 0 || selectedImages.length > 0 || selectedShapes.length > 0} details={inspector} document={documentTab} />
      )}
      </div>
      {narrow && state.hasDocument && (
        <PhoneSheets
          store={store}
          sheet={state.mobileSheet}
          style={inspector}
          details={<SelectionDetails store={store} runs={selectedRuns} />}
          document={documentTab}
          actions={{
            addText: () => store.setMode('addText'),
            addTable: () => store.setMode('addTable'),
            addImage: () => imageInput.current?.click(),
            find: () => store.setFindOpen(true),
            locked: selectedRuns.length ? selectedRuns.every((r) => r.locked) : null,
            toggleLock: () => {
              const lock = !selectedRuns.every((r) => r.locked);
              for (const r of selectedRuns) store.dispatch(new SetLockCommand(r.pageIndex, r.id, lock));
            },
            canDelete: selectedRuns.length > 0,
            remove: () => deleteSelection(store),
            done: () => {
              setEditing(null);
              store.selection.clear();
            },
            save: () => save(false),
            saveAndDownload: () => save(true),
          }}
        />
      )}
      <ShortcutsHelp open={helpOpen} onClose={() => setHelpOpen(false)} mac={isMac} />
      <Modal
        open={!!state.passwordPrompt}
        onClose={() => {
          store.clearPasswordPrompt();
          failedFile.current = fileId;
        }}
        title={t('pdfTextEditor.password.title', 'Password required')}
        footer={
          <>
            <Button
              variant="secondary"
              onClick={() => {
                store.clearPasswordPrompt();
                failedFile.current = fileId;
              }}
            >
              {t('cancel', 'Cancel')}
            </Button>
            <Button
              onClick={() => {
                const file = store.pendingPasswordFile;
                store.clearPasswordPrompt();
                if (file) void store.loadFile(file, password);
                setPassword('');
              }}
            >
              {t('pdfTextEditor.password.open', 'Open')}
            </Button>
          </>
        }
      >
        <p>{t('pdfTextEditor.password.protected', 'This PDF is password-protected.')}</p>
        {state.passwordPrompt?.retry && <p className="pte-error">{t('pdfTextEditor.password.incorrect', 'Incorrect password - try again.')}</p>}
        <TextInput
          type="password"
          aria-label={t('native.auth.password', 'Password')}
          placeholder={t('native.auth.password', 'Password')}
          value={password}
          onChange={(e) => setPassword(e.currentTarget.value)}
        />
      </Modal>
      <Modal
        open={!!discardPrompt}
        onClose={() => {
          declined.current = discardPrompt;
          setDiscardPrompt(null);
        }}
        title={t('pdfTextEditor.discard.title', 'Discard unsaved changes?')}
        footer={
          <>
            <Button
              variant="secondary"
              onClick={() => {
                declined.current = discardPrompt;
                setDiscardPrompt(null);
              }}
            >
              {t('cancel', 'Cancel')}
            </Button>
            <Button
              onClick={() => {
                const id = discardPrompt;
                setDiscardPrompt(null);
                if (id) open(id);
              }}
            >
              {t('pdfTextEditor.discard.confirm', 'Discard and open')}
            </Button>
          </>
        }
      >
        <p>
          {t('pdfTextEditor.discard.body', {
            name: discardPrompt ? (selectors.getVantorelFileStub(discardPrompt)?.name ?? '') : '',
            defaultValue: 'Opening {{name}} closes the document you are editing. Your unsaved changes will be lost.',
          })}
        </p>
        <p>{t('pdfTextEditor.discard.hint', 'Cancel, then Save PDF to keep them in your workspace first.')}</p>
      </Modal>
      <Modal
        open={!!riskPrompt}
        onClose={() => setRiskPrompt(null)}
        title={t('pdfTextEditor.saveRisk.title', 'Saving will change this PDF')}
        footer={
          <>
            <Button variant="secondary" onClick={() => setRiskPrompt(null)}>
              {t('pdfTextEditor.saveRisk.cancel', 'Cancel')}
            </Button>
            <Button
              onClick={() => {
                if (!riskPrompt) return;
                confirmedRisks.current = riskPrompt.key;
                setRiskPrompt(null);
                void runSave(riskPrompt.download);
              }}
            >
              {t('pdfTextEditor.saveRisk.saveAnyway', 'Save anyway')}
            </Button>
          </>
        }
      >
        <p>{t('pdfTextEditor.saveRisk.intro', 'Saving the edited copy changes the file. That means:')}</p>
        <ul>
          {riskPrompt?.lines.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
        <p>{t('pdfTextEditor.saveRisk.note', 'Your edits are kept. The changes listed above are unavoidable when saving the edited copy.')}</p>
      </Modal>
    </div>
  );
}

interface PageViewProps {
  store: EditorStore;
  page: PageSnapshot;
  scale: number;
  selection: Selection;
  editing: EditingRun | null;
  setEditing: (e: EditingRun | null) => void;
}

// Pages re-render only when their own snapshot, the zoom, the selection or the edited run change.
const EditorPageView = memo(function EditorPageView({ store, page, scale, selection, editing, setEditing }: PageViewProps) {
  const { t } = useTranslation();
  const holder = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [visible, setVisible] = useState(page.pageIndex === 0);
  const [failed, setFailed] = useState(false);
  const [retry, setRetry] = useState(0);
  const display = page.display;
  const adding = useSyncExternalStore(
    useCallback((l: () => void) => store.subscribe(l), [store]),
    () => store.getState().mode === 'addText' || store.getState().mode === 'addTable',
  );
  const showRulers = useSyncExternalStore(
    useCallback((l: () => void) => store.subscribe(l), [store]),
    () => store.getState().showRulers,
  );
  const framed = selection.runIds.length === 1 && editing?.runId !== selection.runIds[0] ? page.runs.find((r) => r.id === selection.runIds[0]) : undefined;
  const width = (display ? display.displayWidth : page.width) * scale;
  const height = (display ? display.displayHeight : page.height) * scale;

  useEffect(() => {
    const el = holder.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      setVisible(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setVisible(true);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (visible && !page.loaded) store.ensurePage(page.pageIndex);
  }, [visible, page.loaded, page.pageIndex, store]);

  useEffect(() => {
    const doc = store.document;
    const el = canvas.current;
    if (!visible || !doc || !el || !page.loaded) return;
    let ok = false;
    try {
      ok = drawPage(doc, page.pageIndex, bitmapScale(scale, window.devicePixelRatio, page.width, page.height), el);
    } catch {
      ok = false;
    }
    setFailed(!ok);
    if (ok && page.pageIndex === 0 && !store.getState().firstPageRendered) store.markFirstPageRendered();
  }, [visible, page.loaded, page.revision, page.pageIndex, page.width, page.height, scale, store, retry]);

  return (
    <div
      ref={holder}
      className={`pte-page${adding ? ' pte-page-adding' : ''}`}
      data-testid="text-editor-page"
      data-page={page.pageIndex + 1}
      data-rendered={!failed && page.loaded ? 'true' : 'false'}
      style={{ width, height }}
      onMouseDown={(e) => {
        if (e.target !== e.currentTarget && e.target !== canvas.current) return;
        if (!adding && e.button === 0 && holder.current) {
          startMarquee(e, holder.current, store, () => store.getState().pages[page.pageIndex] ?? page, scale);
          return;
        }
        if (!adding || !display) return;
        e.preventDefault();
        e.stopPropagation();
        const box = e.currentTarget.getBoundingClientRect();
        const [x, y] = display.invert((e.clientX - box.left) / scale, display.displayHeight - (e.clientY - box.top) / scale);
        if (store.getState().mode === 'addTable') {
          // A 3 x 3 table of 360 x 72 pt with its top-left corner where the page was clicked.
          store.dispatch(new InsertTableCommand(page.pageIndex, { x, y, width: 360, height: 72, rows: 3, cols: 3 }));
          store.setMode('select');
          return;
        }
        const insert = new InsertTextCommand(page.pageIndex, x, y, 'New text');
        store.dispatch(insert);
        store.setMode('select');
        if (insert.createdId) {
          // The new box is selected and opened for typing, its placeholder text selected so typing replaces it.
          store.selection.selectOne(insert.createdId);
          setEditing({ pageIndex: page.pageIndex, runId: insert.createdId });
        }
      }}
    >
      <canvas ref={canvas} className="pte-canvas" style={{ width, height }} />
      {showRulers && display && <PageRulers store={store} pageIndex={page.pageIndex} display={display} scale={scale} />}
      {failed && (
        <div className="pte-page-failed">
          {t('pdfTextEditor.page.failed', 'Failed to render page')}
          <Button variant="quiet" onClick={() => setRetry((n) => n + 1)}>
            {t('viewer.panels.retry', 'Retry')}
          </Button>
        </div>
      )}
      <AnnotationBoxes page={page} scale={scale} />
      <ShapeOverlays store={store} page={page} scale={scale} selection={selection} />
      <TableOverlay store={store} page={page} scale={scale} />
      <ImageOverlays store={store} page={page} scale={scale} selection={selection} commandKey={commandKey} />
      {page.runs.map((run) => {
        const box = screenRect(run.bounds, display, page.height, scale);
        const isEditing = editing?.runId === run.id && editing.pageIndex === page.pageIndex;
        const selected = selection.runIds.includes(run.id);
        if (isEditing) {
          return (
            <RunEditor
              key={run.id}
              text={run.text}
              box={box}
              fontSize={run.fontSize * scale}
              onChange={(text, wrapWidth) =>
                typeIntoRun(store, page.pageIndex, run.id, text, store.getState().widthMode === 'wrap' ? (run.wrapWidthPt ?? wrapWidth / scale) : null)
              }
              onDone={() => setEditing(null)}
            />
          );
        }
        return (
          <div
            key={run.id}
            className={`pte-run${selected ? ' pte-run-selected' : ''}${run.locked ? ' pte-run-locked' : ''}`}
            data-testid="text-editor-run"
            data-run-id={run.id}
            data-text={run.text}
            title={run.locked ? t('pdfTextEditor.run.locked', 'Locked - use the Unlock button to edit') : undefined}
            style={box}
            onMouseDown={(e) => {
              // Keeps the focus where it is, so a text box opened here is not blurred at once.
              e.preventDefault();
              e.stopPropagation();
              const movable = e.button === 0 && !e.shiftKey && !run.locked && display && holder.current;
              if (movable && commandKey(e)) {
                // With the command key a drag moves the run (snapping to guides); a click adds or removes it.
                dragElement(e, { holder: holder.current!, store, pageIndex: page.pageIndex, scale }, box, (dx, dy, moved) => {
                  if (moved) dispatchRunMove(store, page.pageIndex, run.id, display!, dx, dy);
                  else store.selection.toggle(run.id);
                });
              } else if (e.shiftKey || commandKey(e)) store.selection.toggle(run.id);
              else if (movable) {
                // A plain drag moves the run and selects it; a click selects it, or opens a selected run for typing.
                dragElement(e, { holder: holder.current!, store, pageIndex: page.pageIndex, scale }, box, (dx, dy, moved) => {
                  if (moved) {
                    dispatchRunMove(store, page.pageIndex, run.id, display!, dx, dy);
                    store.selection.selectOne(run.id);
                  } else if (selected) setEditing({ pageIndex: page.pageIndex, runId: run.id });
                  else store.selection.selectOne(run.id);
                });
              } else store.selection.selectOne(run.id);
            }}
            onDoubleClick={() => !run.locked && setEditing({ pageIndex: page.pageIndex, runId: run.id })}
          />
        );
      })}
      {framed && <RunFrame store={store} page={page} run={framed} scale={scale} />}
    </div>
  );
});

function RunEditor({
  text,
  box,
  fontSize,
  onChange,
  onDone,
}: {
  text: string;
  box: { left: number; top: number; width: number; height: number };
  fontSize: number;
  onChange: (text: string, wrapWidth: number) => string | null;
  onDone: () => void;
}) {
  const [value, setValue] = useState(text);
  const ref = useRef<HTMLTextAreaElement>(null);
  const { i18n } = useTranslation();
  const spelling = useSpellcheck();
  // The box's width when editing began: the width Wrap mode keeps.
  const [wrapWidth] = useState(box.width);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  return (
    <textarea
      ref={ref}
      className="pte-run-editor"
      data-testid="text-editor-run-input"
      aria-label={text}
      spellCheck={spelling.enabled}
      lang={spellcheckLanguage(spelling, i18n.language)}
      value={value}
      style={{ ...box, minWidth: box.width + 8, fontSize, lineHeight: 1.15 }}
      onChange={(e) => {
        const el = e.currentTarget;
        const [start, end] = [el.selectionStart, el.selectionEnd];
        const rewrapped = onChange(el.value, wrapWidth);
        setValue(rewrapped ?? el.value);
        // A wrap only turns spaces into line breaks: the caret stays where it was.
        if (rewrapped !== null) requestAnimationFrame(() => ref.current?.setSelectionRange(start, end));
      }}
      onBlur={onDone}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onDone();
        }
      }}
    />
  );
}
