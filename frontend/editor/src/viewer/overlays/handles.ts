import { PdfAnnotationSubtype, uuidV4 } from '@embedpdf/models';
import type {
  AnnotationAPI,
  AnnotationChangeEvent,
  HistoryAPI,
  PlacedSignature,
  RedactionTracker,
  SignatureAPI,
  ViewerAnnotation,
  ViewerRect,
} from '../context/handles';
import { ANNOTATION_TOOLS, stylePreset, type AnnotationStyleOptions } from './annotationTools';
import type { SignaturePreviewStore } from './signaturePreviews';

// The viewer's handles over one loaded document. Each takes the engine's per-document scope (or a function that
// answers it, null while there is no document) so that it keeps answering after the document is gone.

type Task<T> = { toPromise(): Promise<T> };
type Unsubscribe = () => void;

/** The part of the engine's annotation scope the handles use. */
export interface AnnotationScopeLike {
  getActiveTool(): { id: string } | null;
  setActiveTool(toolId: string | null): void;
  getTool?(toolId: string): unknown;
  setToolDefaults(toolId: string, patch: Record<string, unknown>): void;
  getSelectedAnnotation(): { object: ViewerAnnotation } | null;
  getSelectedAnnotations(): Array<{ object: ViewerAnnotation }>;
  getAnnotations(options?: { pageIndex?: number }): Array<{ object: ViewerAnnotation }>;
  deselectAnnotation(): void;
  selectAnnotation(pageIndex: number, id: string): void;
  createAnnotation(pageIndex: number, annotation: ViewerAnnotation, context?: Record<string, unknown>): void;
  updateAnnotation(pageIndex: number, id: string, patch: Partial<ViewerAnnotation>): void;
  deleteAnnotation(pageIndex: number, id: string): void;
  deleteAnnotations(list: Array<{ pageIndex: number; id: string }>): void;
  deleteAllAnnotations?(): void;
  purgeAnnotation(pageIndex: number, id: string): void;
  getPageAnnotations(options: { pageIndex: number }): Task<ViewerAnnotation[]>;
  onAnnotationEvent(listener: (event: AnnotationChangeEvent) => void): Unsubscribe;
}

type ScopeSource<S> = () => S | null;

const NO_DOCUMENT = 'No active document';

function logFailure(error: unknown) {
  const message = error instanceof Error ? error.message : String(error);
  if (!message.includes(NO_DOCUMENT)) console.warn('[AnnotationAPIBridge]', error);
}

const rectPatch = (rect: ViewerRect) => ({ rect: { origin: { ...rect.origin }, size: { ...rect.size } } });

/** The annotation handle of the viewer. */
export function createAnnotationApi(scopeOf: ScopeSource<AnnotationScopeLike>): AnnotationAPI {
  const withScope = <T>(fallback: T, run: (scope: AnnotationScopeLike) => T): T => {
    const scope = scopeOf();
    if (!scope) return fallback;
    return run(scope);
  };
  const applyPreset = (scope: AnnotationScopeLike, toolId: string, options?: AnnotationStyleOptions) => {
    const preset = stylePreset(toolId, options);
    if (preset && Object.keys(preset).length > 0) scope.setToolDefaults(toolId, preset);
  };
  return {
    activateAnnotationTool(toolId, options) {
      withScope(undefined, (scope) => {
        scope.setActiveTool(null);
        if (toolId === 'select') return;
        scope.setActiveTool(toolId);
        if (scope.getActiveTool()?.id === toolId) applyPreset(scope, toolId, options);
      });
    },
    setAnnotationStyle(toolId, options) {
      withScope(undefined, (scope) => applyPreset(scope, toolId, options));
    },
    isReady: () => scopeOf() !== null,
    getActiveTool: () => withScope(null, (scope) => scope.getActiveTool()),
    deactivateTools: () => withScope(undefined, (scope) => scope.setActiveTool(null)),
    getSelectedAnnotation() {
      try {
        return withScope(null, (scope) => scope.getSelectedAnnotation()?.object ?? null);
      } catch (error) {
        logFailure(error);
        return null;
      }
    },
    getSelectedAnnotations: () => withScope([], (scope) => scope.getSelectedAnnotations().map((a) => a.object)),
    deselectAnnotation: () => withScope(undefined, (scope) => scope.deselectAnnotation()),
    createAnnotation: (pageIndex, annotation) => withScope(undefined, (scope) => scope.createAnnotation(pageIndex, annotation)),
    updateAnnotation: (pageIndex, id, patch) => withScope(undefined, (scope) => scope.updateAnnotation(pageIndex, id, patch)),
    moveAnnotation: (pageIndex, id, rect) => withScope(undefined, (scope) => scope.updateAnnotation(pageIndex, id, rectPatch(rect))),
    deleteAnnotation: (pageIndex, id) => withScope(undefined, (scope) => scope.deleteAnnotation(pageIndex, id)),
    deleteAnnotations: (list) => withScope(undefined, (scope) => scope.deleteAnnotations(list)),
    purgeAnnotation: (pageIndex, id) => withScope(undefined, (scope) => scope.purgeAnnotation(pageIndex, id)),
    async clearDocumentAnnotations() {
      const scope = scopeOf();
      if (!scope) return { available: false, cleared: false };
      const all = scope.getAnnotations().map((a) => ({ pageIndex: a.object.pageIndex, id: a.object.id }));
      if (all.length === 0) return { available: true, cleared: false };
      scope.deleteAnnotations(all);
      return { available: true, cleared: true };
    },
    onAnnotationEvent(listener) {
      const scope = scopeOf();
      return scope ? scope.onAnnotationEvent(listener) : () => {};
    },
  };
}

/** The part of the engine's history scope the handle uses. */
export interface HistoryScopeLike {
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
  purgeByMetadata(predicate: (metadata: unknown) => boolean, topic?: string): number;
  onHistoryChange(listener: () => void): Unsubscribe;
}

export function createHistoryApi(scopeOf: ScopeSource<HistoryScopeLike>): HistoryAPI {
  return {
    undo: () => scopeOf()?.undo(),
    redo: () => scopeOf()?.redo(),
    canUndo: () => scopeOf()?.canUndo() ?? false,
    canRedo: () => scopeOf()?.canRedo() ?? false,
    isReady: () => scopeOf() !== null,
    purgeByMetadata: (filter, options) => scopeOf()?.purgeByMetadata(filter, options?.topic) ?? 0,
    subscribe(listener) {
      const scope = scopeOf();
      return scope ? scope.onHistoryChange(() => listener()) : () => {};
    },
  };
}

/** Subjects of the stamps that count as placed signatures. */
export const SIGNATURE_SUBJECTS = ['Digital Signature', 'Text Signature'] as const;

export function isPlacedSignature(annotation: { type?: number; custom?: Record<string, unknown>; subject?: string; author?: string; flags?: string[] }): boolean {
  if (annotation.type !== PdfAnnotationSubtype.STAMP) return false;
  const subject = String(annotation.subject ?? annotation.custom?.subject ?? '');
  if (!SIGNATURE_SUBJECTS.some((s) => subject.startsWith(s))) return false;
  const flags = annotation.flags ?? [];
  return !flags.includes('locked') && !flags.includes('readOnly');
}

const placedOf = (a: ViewerAnnotation): PlacedSignature => ({
  id: a.id,
  pageIndex: a.pageIndex,
  imageSrc: (a.custom?.imageSrc as string | undefined) ?? null,
});

/**
 * Keeps the list of placed signatures up to date from the engine's annotation events: a full reload when the
 * annotations are loaded, removal on delete, addition on create. Answers the list's reader and the unsubscribe.
 */
export function trackPlacedSignatures(scope: AnnotationScopeLike, onChange: (list: PlacedSignature[]) => void) {
  let list: PlacedSignature[] = [];
  const set = (next: PlacedSignature[]) => {
    list = next;
    onChange(list);
  };
  const reload = () => set(scope.getAnnotations().map((a) => a.object).filter(isPlacedSignature).map(placedOf));
  reload();
  const off = scope.onAnnotationEvent((event) => {
    if (event.type === 'loaded') reload();
    else if (event.type === 'delete' && event.annotation) set(list.filter((s) => s.id !== event.annotation!.id));
    else if (event.type === 'create' && event.annotation && isPlacedSignature(event.annotation) && !list.some((s) => s.id === event.annotation!.id))
      set([...list, placedOf(event.annotation)]);
  });
  return { get: () => list, off };
}

export function createSignatureApi(
  scopeOf: ScopeSource<AnnotationScopeLike>,
  previews: SignaturePreviewStore,
  placed: { get(): PlacedSignature[]; subscribe(listener: (list: PlacedSignature[]) => void): () => void },
): SignatureAPI {
  const annotations = createAnnotationApi(scopeOf);
  const arm = (toolId: string | null) => {
    const scope = scopeOf();
    if (!scope) return;
    scope.setActiveTool(null);
    if (toolId) scope.setActiveTool(toolId);
  };
  const signatureInk = ANNOTATION_TOOLS.find((t) => t.id === 'signatureInk')!;
  return {
    addImageSignature(imageSrc, x, y, width, height, pageIndex) {
      const scope = scopeOf();
      if (!scope) return null;
      const id = uuidV4();
      scope.createAnnotation(
        pageIndex,
        {
          id,
          pageIndex,
          type: PdfAnnotationSubtype.STAMP,
          rect: { origin: { x, y }, size: { width, height } },
          author: 'Digital Signature',
          subject: 'Digital Signature',
          custom: { subject: 'Digital Signature', imageSrc },
        },
        { imageSrc, imageSize: { width, height } },
      );
      return id;
    },
    activateDrawMode() {
      arm('signatureInk');
      scopeOf()?.setToolDefaults('signatureInk', { ...signatureInk.defaults });
    },
    updateDrawSettings(color, thickness) {
      scopeOf()?.setToolDefaults('signatureInk', { color, strokeColor: color, strokeWidth: thickness });
    },
    activateSignaturePlacementMode(stamp) {
      if (stamp) {
        const subject = SIGNATURE_SUBJECTS[0];
        scopeOf()?.setToolDefaults('signatureStamp', {
          imageSrc: stamp.imageSrc,
          imageSize: stamp.imageSize,
          subject,
          author: subject,
          custom: { subject, imageSrc: stamp.imageSrc },
        });
      }
      arm('signatureStamp');
    },
    activateDeleteMode: () => arm(null),
    deactivateTools: () => arm(null),
    deleteAnnotation: (id, pageIndex) => annotations.deleteAnnotation(pageIndex, id),
    selectAnnotation: (id, pageIndex) => scopeOf()?.selectAnnotation(pageIndex, id),
    moveAnnotation: (pageIndex, id, rect) => annotations.moveAnnotation(pageIndex, id, rect),
    async getPageAnnotations(pageIndex) {
      const scope = scopeOf();
      if (!scope) return [];
      return scope.getPageAnnotations({ pageIndex }).toPromise();
    },
    getPlacedSignatures: () => placed.get(),
    onPlacedSignaturesChange: (listener) => placed.subscribe(listener),
    previews,
    setPreviewPlacement: (placement) => previews.setPlacement(placement),
    setPreviewsReadOnly: (readOnly) => previews.setReadOnly(readOnly),
  };
}

/** The part of the engine's redaction scope the tracker uses. */
export interface RedactionScopeLike {
  toggleRedact(): void;
  enableRedact(): void;
  isRedactActive(): boolean;
  endRedact(): void;
  commitAllPending(): Task<boolean>;
  getState(): { activeType: string | null; pendingCount: number };
}

export function createRedactionTracker(scopeOf: ScopeSource<RedactionScopeLike>): RedactionTracker {
  // A document that was closed (a new version replaced it) has no redaction state left, and the engine throws when
  // asked for it; the tracker then answers as if there were no document.
  const ask = <T>(fallback: T, run: (scope: RedactionScopeLike) => T): T => {
    const scope = scopeOf();
    if (!scope) return fallback;
    try {
      return run(scope);
    } catch {
      return fallback;
    }
  };
  return {
    toggleRedact: () => ask(undefined, (scope) => scope.toggleRedact()),
    enableRedact: () => ask(undefined, (scope) => scope.enableRedact()),
    isRedactActive: () => ask(false, (scope) => scope.isRedactActive()),
    endRedact: () => ask(undefined, (scope) => scope.endRedact()),
    async commitAllPending() {
      const task = ask(null, (scope) => (scope.getState().pendingCount > 0 ? scope.commitAllPending() : null));
      if (task) await task.toPromise();
    },
    getActiveType: () => ask(null, (scope) => scope.getState().activeType),
    getPendingCount: () => ask(0, (scope) => scope.getState().pendingCount),
  };
}
