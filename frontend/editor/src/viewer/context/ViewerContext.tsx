import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type MutableRefObject,
  type ReactNode,
} from 'react';
import { useFileState } from '../../documents/fileContext/hooks';
import { isVantorelFile } from '../../documents/fileIdentity';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import type { PdfRenderMode } from '../../app/preferences/preferencesService';
import { createBridgeRegistry, type ViewerBridge, type ViewerSlot } from './bridges';
import {
  createActionGroups,
  createImmediateChannels,
  createStateGetters,
  type ImmediateChannels,
  type StateGetters,
  type ViewerActionGroups,
} from './actions';
import type {
  DocumentBytes,
  DocumentBytesSource,
  DocumentBytesWriter,
  FormServiceProvider,
  SignatureAnnotationCallback,
  SignatureApply,
  StoredVersionSource,
} from './edits';
import type { AnnotationAPI, HistoryAPI, RedactionTracker, SignatureAPI, ViewerHandleRefs } from './handles';

export interface HighlightCommentRequest {
  documentId: string;
  pageIndex: number;
  annotationId: string;
  action: 'highlight' | 'focus';
}

export interface SearchInterfaceActions {
  open: () => void;
  close: () => void;
  toggle: () => void;
}

export type ApplyChangesHandler = () => Promise<void>;

export interface ViewerContextValue extends StateGetters, ViewerActionGroups, ImmediateChannels, ViewerHandleRefs {
  registerBridge: (slot: ViewerSlot, bridge: ViewerBridge | null) => void;
  setApplyChanges: (handler: ApplyChangesHandler | null) => void;
  applyChanges: () => Promise<void>;
  /** The viewer installs the writer of bytes made by forms or the layer panel. */
  setDocumentBytesWriter: (writer: DocumentBytesWriter | null) => void;
  /** Writes `bytes` as a new version of the shown file through the viewer's apply steps; false while no viewer. */
  applyDocumentBytes: (bytes: DocumentBytes, source: DocumentBytesSource) => Promise<boolean>;
  /** The viewer installs the source of the stored version a download writes. */
  setStoredVersionSource: (source: StoredVersionSource | null) => void;
  /**
   * The shown file's stored version for a download, with pending viewer edits saved first; null to cancel;
   * undefined while no viewer is mounted (the caller then takes the stored file itself).
   */
  storedVersionForDownload: () => Promise<File | null | undefined>;
  setSignatureApply: (fn: SignatureApply | null) => void;
  getSignatureApply: () => SignatureApply | null;
  setSignatureAnnotationCallback: (fn: SignatureAnnotationCallback | null) => void;
  getSignatureAnnotationCallback: () => SignatureAnnotationCallback | null;
  /** Form filling in the viewer (the form tool is selected): the page image then leaves the widgets out. */
  isFormFillMode: boolean;
  setFormFillMode: (value: boolean) => void;
  formServiceProvider: FormServiceProvider;
  setFormServiceProvider: (provider: FormServiceProvider) => void;

  isThumbnailSidebarVisible: boolean;
  isBookmarkSidebarVisible: boolean;
  isAttachmentSidebarVisible: boolean;
  isLayerSidebarVisible: boolean;
  hasLayers: boolean;
  isCommentsSidebarVisible: boolean;
  highlightCommentRequest: HighlightCommentRequest | null;
  isSearchInterfaceVisible: boolean;
  isAnnotationsVisible: boolean;
  isAnnotationMode: boolean;
  activeFileId: string | null;
  activeFileIndex: number;
  pdfRenderMode: PdfRenderMode;
  zoomRestoreSettledTick: number;
  zoomRestorePendingRef: MutableRefObject<boolean>;
  /** The ruler (measuring distances on the pages) is on. */
  isRulerActive: boolean;
  setRulerActive: (value: boolean) => void;

  toggleThumbnailSidebar: () => void;
  toggleBookmarkSidebar: () => void;
  toggleAttachmentSidebar: () => void;
  toggleLayerSidebar: () => void;
  toggleCommentsSidebar: () => void;
  toggleAnnotationsVisibility: () => void;
  setHasLayers: (value: boolean) => void;
  setCommentsSidebarVisible: (value: boolean) => void;
  setAnnotationMode: (value: boolean) => void;
  requestCommentFocus: (documentId: string, pageIndex: number, annotationId: string, highlight: boolean) => void;
  clearHighlightCommentRequest: () => void;
  searchInterfaceActions: SearchInterfaceActions;
  setActiveFileId: (id: string | null) => void;
  setActiveFileIndex: (index: number) => void;
  cyclePdfRenderMode: () => void;
  notifyZoomRestoreSettled: () => void;
}

const ViewerContext = createContext<ViewerContextValue | null>(null);

const RENDER_MODE_CYCLE: Record<PdfRenderMode, PdfRenderMode> = { normal: 'dark', dark: 'sepia', sepia: 'normal' };

const flip = (value: boolean) => !value;

/** The one access point to the document viewer; mounted once above every workbench view. */
export function ViewerProvider({ children }: { children?: ReactNode }) {
  const { state: fileState, selectors } = useFileState();
  const { preferences, updatePreference } = usePreferences();

  // Registry, channels, getters and action groups live as long as the provider, with stable identity.
  const [core] = useState(() => {
    const registry = createBridgeRegistry();
    const channels = createImmediateChannels();
    const getters = createStateGetters(registry);
    const actions = createActionGroups(registry, getters, channels);
    return { registry, channels, getters, actions };
  });
  const applyChangesRef = useRef<ApplyChangesHandler | null>(null);
  const zoomRestorePendingRef = useRef(false);
  // Filled by the viewer while a document is loaded.
  const annotationApiRef = useRef<AnnotationAPI | null>(null);
  const historyApiRef = useRef<HistoryAPI | null>(null);
  const signatureApiRef = useRef<SignatureAPI | null>(null);
  const redactionTrackerRef = useRef<RedactionTracker | null>(null);
  const [isRulerActive, setRulerActive] = useState(false);
  const bytesWriterRef = useRef<DocumentBytesWriter | null>(null);
  const signatureApplyRef = useRef<SignatureApply | null>(null);
  const storedVersionRef = useRef<StoredVersionSource | null>(null);
  const signatureCallbackRef = useRef<SignatureAnnotationCallback | null>(null);
  const [isFormFillMode, setFormFillMode] = useState(false);
  const [formServiceProvider, setFormServiceProvider] = useState<FormServiceProvider>('pdflib');

  const [isThumbnailSidebarVisible, setThumbnailSidebar] = useState(false);
  const [isBookmarkSidebarVisible, setBookmarkSidebar] = useState(false);
  const [isAttachmentSidebarVisible, setAttachmentSidebar] = useState(false);
  const [isLayerSidebarVisible, setLayerSidebar] = useState(false);
  const [hasLayers, setHasLayers] = useState(false);
  const [isCommentsSidebarVisible, setCommentsSidebarVisible] = useState(false);
  const [highlightCommentRequest, setHighlightCommentRequest] = useState<HighlightCommentRequest | null>(null);
  const [isSearchInterfaceVisible, setSearchInterfaceVisible] = useState(false);
  const [isAnnotationsVisible, setAnnotationsVisible] = useState(true);
  const [isAnnotationMode, setAnnotationMode] = useState(false);
  const [activeFileId, setActiveFileId] = useState<string | null>(null);
  const [zoomRestoreSettledTick, setZoomRestoreSettledTick] = useState(0);

  const fileIds = fileState.files.ids;
  useEffect(() => {
    if (activeFileId !== null && !fileIds.includes(activeFileId)) setActiveFileId(null);
  }, [fileIds, activeFileId]);
  // Files in workbench order; the active index is the active id's position among them.
  const files = useMemo(() => selectors.getFiles(), [selectors, fileState]); // eslint-disable-line react-hooks/exhaustive-deps
  const activeFileIndex = activeFileId === null ? 0 : Math.max(0, files.findIndex((f) => f.fileId === activeFileId));

  const registerBridge = useCallback(
    (slot: ViewerSlot, bridge: ViewerBridge | null) => {
      core.registry[slot] = bridge;
    },
    [core],
  );
  const setApplyChanges = useCallback((handler: ApplyChangesHandler | null) => {
    applyChangesRef.current = handler;
  }, []);
  const applyChanges = useCallback(async () => {
    const handler = applyChangesRef.current;
    if (handler) await handler();
  }, []);

  const editSeams = useMemo(
    () => ({
      setDocumentBytesWriter: (writer: DocumentBytesWriter | null) => {
        bytesWriterRef.current = writer;
      },
      applyDocumentBytes: async (bytes: DocumentBytes, source: DocumentBytesSource) => {
        const writer = bytesWriterRef.current;
        return writer ? writer(bytes, source) : false;
      },
      setStoredVersionSource: (source: StoredVersionSource | null) => {
        storedVersionRef.current = source;
      },
      storedVersionForDownload: async () => {
        const source = storedVersionRef.current;
        return source ? source() : undefined;
      },
      setSignatureApply: (fn: SignatureApply | null) => {
        signatureApplyRef.current = fn;
      },
      getSignatureApply: () => signatureApplyRef.current,
      setSignatureAnnotationCallback: (fn: SignatureAnnotationCallback | null) => {
        signatureCallbackRef.current = fn;
      },
      getSignatureAnnotationCallback: () => signatureCallbackRef.current,
    }),
    [],
  );

  const filesRef = useRef(files);
  filesRef.current = files;
  const setActiveFileIndex = useCallback((index: number) => {
    const file = filesRef.current[index];
    if (isVantorelFile(file)) setActiveFileId(file.fileId);
  }, []);

  const pdfRenderMode = preferences.pdfRenderMode ?? 'normal';
  const cyclePdfRenderMode = useCallback(() => {
    updatePreference('pdfRenderMode', RENDER_MODE_CYCLE[pdfRenderMode] ?? 'normal');
  }, [pdfRenderMode, updatePreference]);

  const requestCommentFocus = useCallback(
    (documentId: string, pageIndex: number, annotationId: string, highlight: boolean) => {
      setCommentsSidebarVisible(true);
      setHighlightCommentRequest({ documentId, pageIndex, annotationId, action: highlight ? 'highlight' : 'focus' });
    },
    [],
  );

  const searchInterfaceActions = useMemo<SearchInterfaceActions>(
    () => ({
      open: () => setSearchInterfaceVisible(true),
      close: () => setSearchInterfaceVisible(false),
      toggle: () => setSearchInterfaceVisible(flip),
    }),
    [],
  );

  const panelOps = useMemo(
    () => ({
      toggleThumbnailSidebar: () => setThumbnailSidebar(flip),
      toggleBookmarkSidebar: () => setBookmarkSidebar(flip),
      toggleAttachmentSidebar: () => setAttachmentSidebar(flip),
      toggleLayerSidebar: () => setLayerSidebar(flip),
      toggleCommentsSidebar: () => setCommentsSidebarVisible(flip),
      toggleAnnotationsVisibility: () => setAnnotationsVisible(flip),
      clearHighlightCommentRequest: () => setHighlightCommentRequest(null),
      notifyZoomRestoreSettled: () => setZoomRestoreSettledTick((n) => n + 1),
    }),
    [],
  );

  const value = useMemo<ViewerContextValue>(
    () => ({
      ...core.getters,
      ...core.actions,
      ...core.channels,
      ...panelOps,
      ...editSeams,
      isFormFillMode,
      setFormFillMode,
      formServiceProvider,
      setFormServiceProvider,
      registerBridge,
      setApplyChanges,
      applyChanges,
      isThumbnailSidebarVisible,
      isBookmarkSidebarVisible,
      isAttachmentSidebarVisible,
      isLayerSidebarVisible,
      hasLayers,
      isCommentsSidebarVisible,
      highlightCommentRequest,
      isSearchInterfaceVisible,
      isAnnotationsVisible,
      isAnnotationMode,
      activeFileId,
      activeFileIndex,
      pdfRenderMode,
      zoomRestoreSettledTick,
      zoomRestorePendingRef,
      annotationApiRef,
      historyApiRef,
      signatureApiRef,
      redactionTrackerRef,
      isRulerActive,
      setRulerActive,
      setHasLayers,
      setCommentsSidebarVisible,
      setAnnotationMode,
      requestCommentFocus,
      searchInterfaceActions,
      setActiveFileId,
      setActiveFileIndex,
      cyclePdfRenderMode,
    }),
    [
      core,
      panelOps,
      editSeams,
      isFormFillMode,
      formServiceProvider,
      registerBridge,
      setApplyChanges,
      applyChanges,
      isThumbnailSidebarVisible,
      isBookmarkSidebarVisible,
      isAttachmentSidebarVisible,
      isLayerSidebarVisible,
      hasLayers,
      isCommentsSidebarVisible,
      highlightCommentRequest,
      isSearchInterfaceVisible,
      isAnnotationsVisible,
      isAnnotationMode,
      activeFileId,
      activeFileIndex,
      pdfRenderMode,
      zoomRestoreSettledTick,
      isRulerActive,
      requestCommentFocus,
      searchInterfaceActions,
      setActiveFileIndex,
      cyclePdfRenderMode,
    ],
  );

  return <ViewerContext.Provider value={value}>{children}</ViewerContext.Provider>;
}

export function useViewer(): ViewerContextValue {
  const value = useContext(ViewerContext);
  if (!value) throw new Error('useViewer must be used within a ViewerProvider');
  return value;
}

/** The context or null outside the provider, for parts that also render without a viewer. */
export function useViewerOptional(): ViewerContextValue | null {
  return useContext(ViewerContext);
}
