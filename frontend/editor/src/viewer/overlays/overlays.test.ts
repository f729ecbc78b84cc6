// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { PdfActionType, PdfAnnotationLineEnding, PdfAnnotationSubtype } from '@embedpdf/models';
import { ANNOTATION_TOOLS, matchScore, stylePreset } from './annotationTools';
import { createAnnotationApi, createHistoryApi, createRedactionTracker, isPlacedSignature, type AnnotationScopeLike, type RedactionScopeLike } from './handles';
import { linkDestination, linkLabel, safeUrl } from './links';
import { registerAnnotationTools } from './registerTools';
import { annotationMenuModel, inputColour } from './annotationMenuModel';

function fakeScope(annotations: Array<{ id: string; pageIndex: number }> = []) {
  let active: string | null = null;
  const known = new Set(ANNOTATION_TOOLS.map((t) => t.id));
  const scope = {
    getActiveTool: () => (active ? { id: active } : null),
    setActiveTool: vi.fn((id: string | null) => {
      active = id && known.has(id) ? id : null;
    }),
    setToolDefaults: vi.fn(),
    getSelectedAnnotation: () => null,
    getSelectedAnnotations: () => [],
    getAnnotations: () => annotations.map((object) => ({ object: { ...object, type: 9, rect: null } })),
    deselectAnnotation: vi.fn(),
    selectAnnotation: vi.fn(),
    createAnnotation: vi.fn(),
    updateAnnotation: vi.fn(),
    deleteAnnotation: vi.fn(),
    deleteAnnotations: vi.fn(),
    purgeAnnotation: vi.fn(),
    getPageAnnotations: () => ({ toPromise: async () => [] }),
    onAnnotationEvent: () => () => {},
  };
  return scope as typeof scope & AnnotationScopeLike;
}

describe('annotation tools', () => {
  it.each([
    ['ink', { type: PdfAnnotationSubtype.INK, strokeColor: '#1f2933' }, 10],
    ['inkHighlighter', { type: PdfAnnotationSubtype.INK, strokeColor: '#FFD54F' }, 8],
    ['inkHighlighter', { type: PdfAnnotationSubtype.INK, strokeColor: '#000000' }, 0],
    ['lineArrow', { type: PdfAnnotationSubtype.LINE, lineEndings: { end: PdfAnnotationLineEnding.ClosedArrow } }, 9],
    ['note', { type: PdfAnnotationSubtype.FREETEXT }, 8],
    ['stamp', { type: PdfAnnotationSubtype.STAMP }, 5],
    ['signatureStamp', { type: PdfAnnotationSubtype.STAMP }, 0],
    ['signatureInk', { type: PdfAnnotationSubtype.INK }, 0],
    ['square', { type: PdfAnnotationSubtype.CIRCLE }, 0],
  ])('%s claims %o with score %i', (tool, annotation, score) => {
    expect(matchScore(tool, annotation)).toBe(score);
  });

  it('builds presets from the caller options over the tool defaults', () => {
    expect(stylePreset('select')).toBeNull();
    expect(stylePreset('nope')).toBeNull();
    expect(stylePreset('ink', { color: '#ff0000', thickness: 5 })).toEqual({ color: '#ff0000', strokeColor: '#ff0000', opacity: 1, strokeWidth: 5 });
    expect(stylePreset('inkHighlighter')).toMatchObject({ strokeColor: '#ffd54f', opacity: 0.5, strokeWidth: 6 });
    expect(stylePreset('square', { opacity: 0.8 })).toMatchObject({ color: '#0000ff', strokeColor: '#cf5b5b', opacity: 0.8, strokeWidth: 1 });
    expect(stylePreset('textComment')).toMatchObject({ color: '#ffd54f' });
    expect(stylePreset('insertText')).toMatchObject({ color: '#E44234' });
    expect(stylePreset('highlight', { customData: { by: 'me' } })).toMatchObject({ color: '#ffd54f', opacity: 0.6, custom: { by: 'me' } });
  });

  it('adds the tools the engine lacks on the engine tool of their kind, and restyles those it has', () => {
    const engine = new Map<string, Record<string, unknown>>([
      ['ink', { id: 'ink', defaults: { strokeColor: '#E44234', strokeWidth: 6 }, behavior: { commitDelay: 800 }, interaction: {} }],
      ['freeText', { id: 'freeText', defaults: { contents: 'Insert text' }, interaction: { isRotatable: true } }],
    ]);
    const registry = {
      getTool: (id: string) => engine.get(id),
      addTool: (tool: Record<string, unknown>) => engine.set(tool.id as string, tool),
      setToolDefaults: vi.fn(),
    };
    const added = registerAnnotationTools(registry);
    expect(added).toEqual(['text', 'note', 'signatureInk']);
    expect(engine.get('ink')).toMatchObject({ defaults: { strokeColor: '#1f2933', strokeWidth: 2 }, behavior: { commitDelay: 800, deactivateToolAfterCreate: false } });
    expect(engine.get('note')).toMatchObject({ name: 'Note', defaults: { contents: 'Note', fontSize: 12 }, interaction: { isRotatable: false }, clickBehavior: { defaultSize: { width: 160, height: 100 } } });
    expect((engine.get('text')!.behavior as Record<string, unknown>).deactivateToolAfterCreate).toBe(true);
    // A second start adds nothing again.
    expect(registerAnnotationTools(registry)).toEqual([]);
  });
});

describe('annotation and history handles', () => {
  it('clearing answers whether there was a document and anything to delete', async () => {
    expect(await createAnnotationApi(() => null).clearDocumentAnnotations()).toEqual({ available: false, cleared: false });
    expect(await createAnnotationApi(() => fakeScope()).clearDocumentAnnotations()).toEqual({ available: true, cleared: false });
    const scope = fakeScope([{ id: 'a', pageIndex: 0 }, { id: 'b', pageIndex: 2 }]);
    expect(await createAnnotationApi(() => scope).clearDocumentAnnotations()).toEqual({ available: true, cleared: true });
    expect(scope.deleteAnnotations).toHaveBeenCalledWith([{ pageIndex: 0, id: 'a' }, { pageIndex: 2, id: 'b' }]);
  });

  it('arms a tool after clearing the active one and applies its preset only when it became active', () => {
    const scope = fakeScope();
    const api = createAnnotationApi(() => scope);
    api.activateAnnotationTool('ink', { color: '#00ff00' });
    expect(scope.setActiveTool.mock.calls).toEqual([[null], ['ink']]);
    expect(scope.setToolDefaults).toHaveBeenCalledWith('ink', expect.objectContaining({ strokeColor: '#00ff00' }));
    scope.setToolDefaults.mockClear();
    api.activateAnnotationTool('unknownTool');
    expect(scope.setToolDefaults).not.toHaveBeenCalled();
    api.activateAnnotationTool('select');
    expect(api.getActiveTool()).toBeNull();
  });

  it('answers fixed defaults without a document', () => {
    const api = createAnnotationApi(() => null);
    expect(api.isReady()).toBe(false);
    expect(api.getSelectedAnnotation()).toBeNull();
    expect(api.getSelectedAnnotations()).toEqual([]);
    const history = createHistoryApi(() => null);
    expect([history.canUndo(), history.canRedo(), history.isReady(), history.purgeByMetadata(() => true)]).toEqual([false, false, false, 0]);
    expect(typeof history.subscribe(() => {})).toBe('function');
  });

  it('the redaction tracker answers as without a document once the engine has dropped the document', async () => {
    const gone = () => {
      throw new Error('Redaction state not found for document: d1');
    };
    const closed = { toggleRedact: gone, enableRedact: gone, isRedactActive: gone, endRedact: gone, commitAllPending: gone, getState: gone } as unknown as RedactionScopeLike;
    const tracker = createRedactionTracker(() => closed);
    expect([tracker.getPendingCount(), tracker.getActiveType(), tracker.isRedactActive()]).toEqual([0, null, false]);
    expect(() => tracker.toggleRedact()).not.toThrow();
    await expect(tracker.commitAllPending()).resolves.toBeUndefined();
    const commit = vi.fn(() => ({ toPromise: async () => true }));
    const open = { getState: () => ({ activeType: 'redactSelection', pendingCount: 2 }), commitAllPending: commit } as unknown as RedactionScopeLike;
    await createRedactionTracker(() => open).commitAllPending();
    expect(commit).toHaveBeenCalledTimes(1);
    expect(createRedactionTracker(() => open).getPendingCount()).toBe(2);
  });

  it('a selected-annotation failure is logged unless there is simply no document', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = (message: string) => ({ ...fakeScope(), getSelectedAnnotation: () => { throw new Error(message); } });
    expect(createAnnotationApi(() => failing('No active document')).getSelectedAnnotation()).toBeNull();
    expect(warn).not.toHaveBeenCalled();
    expect(createAnnotationApi(() => failing('broken')).getSelectedAnnotation()).toBeNull();
    expect(warn).toHaveBeenCalledWith('[AnnotationAPIBridge]', expect.any(Error));
    warn.mockRestore();
  });

  it('counts only unlocked stamps with a signature subject as placed signatures', () => {
    const stamp = (subject: string, flags: string[] = []) => ({ type: PdfAnnotationSubtype.STAMP, custom: { subject }, flags });
    expect(isPlacedSignature(stamp('Digital Signature'))).toBe(true);
    expect(isPlacedSignature(stamp('Text Signature - Ada'))).toBe(true);
    expect(isPlacedSignature(stamp('Approved'))).toBe(false);
    expect(isPlacedSignature(stamp('Digital Signature', ['locked']))).toBe(false);
    expect(isPlacedSignature(stamp('Digital Signature', ['readOnly']))).toBe(false);
  });
});

describe('links', () => {
  it.each([
    ['https://example.org/a', 'https://example.org/a'],
    ['mailto:ada@example.org', 'mailto:ada@example.org'],
    ['/relative/page', 'http://app.local/relative/page'],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['data:text/html,<b>x</b>', null],
    ['', null],
  ])('%s opens as %s', (raw, expected) => {
    expect(safeUrl(raw, 'http://app.local/')).toBe(expected);
  });

  it('leads to a page, a safe URL, or is blocked', () => {
    const uri = (value: string) => ({ type: 'action' as const, action: { type: PdfActionType.URI, uri: value } });
    expect(linkDestination({ type: 'destination', destination: { pageIndex: 3 } })).toEqual({ kind: 'page', pageIndex: 3 });
    expect(linkDestination({ type: 'action', action: { type: PdfActionType.RemoteGoto, destination: { pageIndex: 1 } } })).toEqual({ kind: 'page', pageIndex: 1 });
    expect(linkDestination(uri('javascript:x()'))).toEqual({ kind: 'blocked', raw: 'javascript:x()' });
    expect(linkDestination({ type: 'action', action: { type: PdfActionType.LaunchAppOrOpenFile, path: '/bin/sh' } }).kind).toBe('blocked');
    expect(linkLabel({ kind: 'page', pageIndex: 3 })).toEqual({ kind: 'page', page: 4 });
    expect(linkLabel(linkDestination(uri('https://example.org/a/very/long/path/that/goes/on/and/on')))).toEqual({
      kind: 'url',
      text: 'example.org/a/very/long/path/tha…',
    });
  });
});

describe('annotation menu', () => {
  it.each([
    ['highlight', { type: PdfAnnotationSubtype.HIGHLIGHT }, ['change'], null, false],
    ['pen', { type: PdfAnnotationSubtype.INK }, ['change'], 12, false],
    ['ink highlighter', { type: PdfAnnotationSubtype.INK, custom: { toolId: 'inkHighlighter' } }, ['change'], 20, false],
    ['text', { type: PdfAnnotationSubtype.FREETEXT, custom: { toolId: 'text' } }, ['textColour', 'background'], null, true],
    ['note', { type: PdfAnnotationSubtype.FREETEXT, custom: { toolId: 'note' } }, ['noteStyle'], null, true],
    ['square', { type: PdfAnnotationSubtype.SQUARE }, ['stroke', 'fill'], null, false],
    ['line', { type: PdfAnnotationSubtype.LINE }, ['stroke'], 12, false],
  ])('a %s offers its colours, width and text controls', (_name, annotation, colours, width, text) => {
    const model = annotationMenuModel(annotation);
    expect(model.colours.map((c) => c.field)).toEqual(colours);
    expect(model.width?.max ?? null).toBe(width);
    expect([model.editText, model.fontSize, model.textAlign, model.border]).toEqual([text, text, text, text]);
  });

  it('hands the colour input a colour it accepts', () => {
    expect([inputColour('#ABCDEF'), inputColour('#abc'), inputColour('transparent'), inputColour(undefined)]).toEqual(['#abcdef', '#aabbcc', '#000000', '#000000']);
  });
});
