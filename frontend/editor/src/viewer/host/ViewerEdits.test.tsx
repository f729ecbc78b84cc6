import { act, render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { EditSession, EditSessionContext } from './editSession';
import { ViewerEdits } from './ViewerEdits';

// The engine's plugins, faked: event hooks the test fires and the calls the viewer makes.
function hook<T>() {
  const listeners = new Set<(value: T) => void>();
  const on = (listener: (value: T) => void) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  };
  return Object.assign(on, { fire: (value: T) => listeners.forEach((l) => l(value)) });
}

const engine = vi.hoisted(() => ({ current: null as unknown as ReturnType<typeof makeEngine> }));

function makeEngine() {
  const history = { onHistoryChange: hook<string | undefined>(), undoSteps: 3, undo: vi.fn(), canUndo: vi.fn() };
  history.canUndo.mockImplementation(() => history.undo.mock.calls.length < history.undoSteps);
  const redaction = {
    pendingCount: 0,
    pending: {} as Record<number, unknown[]>,
    onStateChange: hook<{ pendingCount: number; pending: Record<number, unknown[]> }>(),
    onRedactionEvent: hook<Record<string, unknown>>(),
    getState: () => ({ pendingCount: redaction.pendingCount, pending: redaction.pending }),
    commitAllPending: vi.fn(() => ({ toPromise: async () => true })),
    isRedactActive: vi.fn(() => true),
    endRedact: vi.fn(),
  };
  const annotation = {
    activeTool: 'signature' as string | null,
    onAnnotationEvent: hook<Record<string, unknown>>(),
    getActiveTool: () => (annotation.activeTool ? { id: annotation.activeTool } : null),
    updateAnnotation: vi.fn(),
    selectAnnotation: vi.fn(),
    commit: vi.fn(() => ({ toPromise: async () => true })),
  };
  const renderConfig = { withForms: true, withAnnotations: true };
  const dispatch = vi.fn();
  return { history, redaction, annotation, renderConfig, dispatch };
}

vi.mock('@embedpdf/plugin-history/react', () => ({
  useHistoryCapability: () => ({ provides: { forDocument: () => engine.current.history } }),
}));
vi.mock('@embedpdf/plugin-redaction/react', () => ({
  useRedactionCapability: () => ({ provides: { forDocument: () => engine.current.redaction } }),
}));
vi.mock('@embedpdf/plugin-annotation/react', () => ({
  useAnnotationCapability: () => ({ provides: { forDocument: () => engine.current.annotation } }),
}));
vi.mock('@embedpdf/core/react', () => ({
  useRegistry: () => ({
    registry: {
      getPluginConfig: () => engine.current.renderConfig,
      getStore: () => ({
        getState: () => ({ core: { documents: { doc: { document: { pages: [{ index: 0 }, { index: 1 }] } } } } }),
        dispatch: engine.current.dispatch,
      }),
    },
  }),
}));

const viewerSeams = vi.hoisted(() => ({
  isAnnotationMode: false,
  isFormFillMode: false,
  callback: null as null | ((event: unknown) => void),
}));
vi.mock('../context', () => ({
  useViewer: () => ({
    isAnnotationMode: viewerSeams.isAnnotationMode,
    isFormFillMode: viewerSeams.isFormFillMode,
    getSignatureAnnotationCallback: () => viewerSeams.callback,
  }),
}));

function mount(selectedToolId: string | null = null) {
  engine.current = makeEngine();
  const session = new EditSession();
  const wrap = (tool: string | null, children: ReactNode) => (
    <EditSessionContext.Provider value={{ session, selectedToolId: tool }}>{children}</EditSessionContext.Provider>
  );
  const view = render(wrap(selectedToolId, <ViewerEdits documentId="doc" />));
  return { session, engine: engine.current, rerender: (tool: string | null) => view.rerender(wrap(tool, <ViewerEdits documentId="doc" />)) };
}

describe('viewer edits on the engine', () => {
  it('counts history changes and redactions into the session', () => {
    const { session, engine: e } = mount();
    act(() => e.history.onHistoryChange.fire('annotations'));
    expect(session.getCounters().historyCount).toBe(1);
    // Three marks: a drawn area, a text mark over two lines, and one the user takes back before applying.
    const rect = (x: number, y: number) => ({ origin: { x, y }, size: { width: 10, height: 5 } });
    const area = { id: 'a', page: 0, kind: 'area', rect: rect(1, 2) };
    const text = { id: 't', page: 1, kind: 'text', rect: rect(0, 0), rects: [rect(3, 4), rect(5, 6)], text: 'word' };
    const dropped = { id: 'd', page: 0, kind: 'area', rect: rect(7, 8) };
    act(() => e.redaction.onStateChange.fire({ pendingCount: 2, pending: { 0: [area, dropped] } }));
    act(() => e.redaction.onRedactionEvent.fire({ type: 'add', items: [text] }));
    act(() => e.redaction.onRedactionEvent.fire({ type: 'remove', page: 0, id: 'd' }));
    expect(session.getCounters().pendingRedactions).toBe(2);
    // One mark is still pending when the commit reports: it was not applied.
    const later = { id: 'l', page: 2, kind: 'area', rect: rect(9, 9) };
    e.redaction.pending = { 2: [later] };
    act(() => e.redaction.onRedactionEvent.fire({ type: 'commit', success: true }));
    expect(session.getCounters()).toMatchObject({ pendingRedactions: 0, appliedRedactionsUnsaved: true });
    expect(session.redactedAreas).toEqual([
      { page: 0, x: 1, y: 2, width: 10, height: 5 },
      { page: 1, x: 3, y: 4, width: 10, height: 5 },
      { page: 1, x: 5, y: 6, width: 10, height: 5 },
    ]);
    // A failed commit applies nothing; saving forgets the areas it finished.
    act(() => e.redaction.onRedactionEvent.fire({ type: 'commit', success: false }));
    expect(session.redactedAreas).toHaveLength(3);
    session.markSaved();
    expect(session.redactedAreas).toEqual([]);
  });

  it('tags, selects and reports a committed new annotation without a tool id, and tracks deletions', () => {
    const heard = vi.fn();
    viewerSeams.callback = heard;
    const { session, engine: e } = mount();
    const fire = (event: Record<string, unknown>) => act(() => e.annotation.onAnnotationEvent.fire(event));

    fire({ type: 'create', committed: false, pageIndex: 0, annotation: { id: 'a0' } });
    fire({ type: 'create', committed: true, pageIndex: 1, annotation: { id: 'a1', custom: { toolId: 'ink' } } });
    expect(e.annotation.selectAnnotation).not.toHaveBeenCalled();

    fire({ type: 'create', committed: true, pageIndex: 1, annotation: { id: 'a2', custom: { note: 'x' } } });
    expect(e.annotation.updateAnnotation).toHaveBeenCalledWith(1, 'a2', { custom: { note: 'x', toolId: 'signature' } });
    expect(e.annotation.selectAnnotation).toHaveBeenCalledWith(1, 'a2');

    // With the selection tool active nothing is tagged, but the annotation is still taken over.
    e.annotation.activeTool = 'select';
    fire({ type: 'create', committed: true, pageIndex: 0, annotation: { id: 'a3' } });
    expect(e.annotation.updateAnnotation).toHaveBeenCalledTimes(1);
    expect(e.annotation.selectAnnotation).toHaveBeenLastCalledWith(0, 'a3');

    fire({ type: 'delete', committed: true, pageIndex: 1, annotation: { id: 'a2', custom: { toolId: 'signature' } } });
    expect([...session.deletedAnnotationIds]).toEqual(['a2']);
    expect(heard.mock.calls.map(([event]) => event)).toEqual([
      { type: 'created', documentId: 'doc', pageIndex: 1, annotationId: 'a2', toolId: 'signature' },
      { type: 'created', documentId: 'doc', pageIndex: 0, annotationId: 'a3', toolId: null },
      { type: 'deleted', documentId: 'doc', pageIndex: 1, annotationId: 'a2', toolId: 'signature' },
    ]);
    viewerSeams.callback = null;
  });

  it('commits redaction marks only while some are pending, and undoes every step before the final commit', async () => {
    const { session, engine: e } = mount();
    await session.engine!.commitPendingRedactions();
    expect(e.redaction.commitAllPending).not.toHaveBeenCalled();
    e.redaction.pendingCount = 2;
    await session.engine!.commitPendingRedactions();
    expect(e.redaction.commitAllPending).toHaveBeenCalledTimes(1);

    e.redaction.commitAllPending.mockReturnValueOnce({
      toPromise: () => Promise.reject(Object.assign(new Error('Task rejected'), { reason: { message: 'Document lacks ModifyContents permission' } })),
    });
    await expect(session.engine!.commitPendingRedactions()).rejects.toThrow('Document lacks ModifyContents permission');

    await session.engine!.undoAll();
    expect(e.history.undo).toHaveBeenCalledTimes(3);
    expect(e.annotation.commit).toHaveBeenCalledTimes(1);
  });

  it('ends the redaction mode for any tool but "redact" and redraws pages when the render flags change', () => {
    const { engine: e, rerender } = mount('redact');
    expect(e.redaction.endRedact).not.toHaveBeenCalled();
    expect(e.dispatch).not.toHaveBeenCalled();
    rerender('compress');
    expect(e.redaction.endRedact).toHaveBeenCalledTimes(1);

    viewerSeams.isAnnotationMode = true;
    rerender('sign');
    expect(e.renderConfig).toEqual({ withForms: true, withAnnotations: false });
    expect(e.dispatch).toHaveBeenCalledWith(expect.objectContaining({ payload: { documentId: 'doc', pageIndexes: [0, 1] } }));
    viewerSeams.isAnnotationMode = false;
  });
});
