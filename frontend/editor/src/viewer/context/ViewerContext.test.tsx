import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences/PreferencesProvider';
import { PREFERENCES_STORAGE_KEY } from '../../app/preferences/preferencesService';
import { FileContextProvider } from '../../documents/fileContext/FileContextProvider';
import { useFileContext, useFileManagement } from '../../documents/fileContext/hooks';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { makeFile } from '../../documents/testing/keepBlobsInClones';
import { PdfPermissionFlag } from './bridges';
import { useViewer, ViewerProvider } from './ViewerContext';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));

useFreshFileDatabase();

const wrapper = ({ children }: { children: ReactNode }) => (
  <PreferencesProvider>
    <FileContextProvider>
      <ViewerProvider>{children}</ViewerProvider>
    </FileContextProvider>
  </PreferencesProvider>
);

const renderViewer = () => renderHook(() => useViewer(), { wrapper });

describe('viewer context', () => {
  it('throws outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useViewer())).toThrow('useViewer must be used within a ViewerProvider');
  });

  it('answers fixed defaults and does nothing while every slot is empty', async () => {
    const v = renderViewer().result.current;
    const zoomHeard = vi.fn();
    v.registerImmediateZoomUpdate(zoomHeard);
    expect(v.getZoomState()).toEqual({ currentZoom: 1.4, zoomPercent: 140 });
    expect(v.getScrollState()).toEqual({ currentPage: 1, totalPages: 0 });
    expect(v.getPanState()).toEqual({ isPanning: false });
    expect(v.getSelectionState()).toEqual({ hasSelection: false });
    expect(v.getSpreadState()).toEqual({ spreadMode: 'none', isDualPage: false });
    expect(v.getRotationState()).toEqual({ rotation: 0 });
    expect(v.getSearchState()).toEqual({ results: null, activeIndex: 0 });
    expect(v.getThumbnailAPI()).toBeNull();
    expect(v.getExportState()).toEqual({ canExport: false });
    expect(v.getBookmarkState()).toEqual({ bookmarks: null, isLoading: false, error: null });
    expect(v.getAttachmentState()).toEqual({ attachments: null, isLoading: false, error: null });
    expect([v.hasBookmarkSupport(), v.hasAttachmentSupport()]).toEqual([false, false]);
    expect(v.hasPermission(PdfPermissionFlag.Print)).toBe(true);
    expect(v.getDocumentPermissions()).toMatchObject({ isEncrypted: false, permissions: 3900, canFillForms: true });
    // Every action is a harmless no-op with its fallback answer.
    v.scrollActions.scrollToLastPage();
    v.zoomActions.zoomIn();
    v.zoomActions.setZoomLevel(2);
    v.printActions.print();
    expect(v.selectionActions.getFormattedSelection()).toBeNull();
    expect(await v.selectionActions.selectAll(3)).toBe(false);
    expect(await v.selectionActions.selectWordAt(0, 1, 1)).toBe(false);
    expect(v.spreadActions.getSpreadMode()).toBeNull();
    expect(v.rotationActions.getRotation()).toBe(0);
    expect(v.searchActions.search('x')).toBeUndefined();
    expect(v.bookmarkActions.fetchBookmarks()).toBeNull();
    expect(v.attachmentActions.getAttachments()).toBeNull();
    expect(await v.exportActions.saveAsCopy()).toBeNull();
    await v.applyChanges();
    expect(zoomHeard).not.toHaveBeenCalled();
  });

  it.each([
    ['zoom in at 280 %', 'zoomIn', 280, 300],
    ['zoom in at 290 %', 'zoomIn', 290, 300],
    ['zoom in at 100 %', 'zoomIn', 100, 120],
    ['zoom out at 22 %', 'zoomOut', 22, 20],
    ['zoom out at 120 %', 'zoomOut', 120, 100],
  ] as const)('%s announces %s then calls the engine', (_name, op, percent, announced) => {
    const v = renderViewer().result.current;
    const heard: number[] = [];
    const api = { zoomIn: vi.fn(), zoomOut: vi.fn() };
    v.registerImmediateZoomUpdate((p) => heard.push(p));
    v.registerBridge('zoom', { state: { currentZoom: percent / 100, zoomPercent: percent }, api });
    v.zoomActions[op]();
    expect(heard).toEqual([announced]);
    expect(api[op]).toHaveBeenCalledOnce();
  });

  it('looks bridges up at call time and swallows scroll failures', () => {
    const v = renderViewer().result.current;
    const scrollToPage = vi.fn();
    v.registerBridge('scroll', { state: { currentPage: 2, totalPages: 7 }, api: { scrollToPage } });
    v.scrollActions.scrollToLastPage();
    v.scrollActions.scrollToFirstPage();
    expect(scrollToPage.mock.calls).toEqual([
      [{ pageNumber: 7, behavior: 'smooth' }],
      [{ pageNumber: 1, behavior: 'smooth' }],
    ]);
    v.registerBridge('scroll', { state: { currentPage: 1, totalPages: 3 }, api: { scrollToPage: () => { throw new Error('gone'); } } });
    expect(() => v.scrollActions.scrollToPage(2)).not.toThrow();
    v.registerBridge('scroll', null);
    expect(v.getScrollState()).toEqual({ currentPage: 1, totalPages: 0 });
  });

  it('logs a failed copy and a throwing immediate listener without stopping the others', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const v = renderViewer().result.current;
    v.registerBridge('export', { state: { canExport: true }, api: { saveAsCopy: () => ({ toPromise: () => Promise.reject(new Error('x')) }) } });
    expect(await v.exportActions.saveAsCopy()).toBeNull();
    expect(error).toHaveBeenCalledWith('Failed to save PDF copy:', expect.any(Error));
    const second = vi.fn();
    v.registerImmediateSpreadUpdate(() => { throw new Error('bad'); });
    v.registerImmediateSpreadUpdate(second);
    v.triggerImmediateSpreadUpdate('odd');
    expect(second).toHaveBeenCalledWith('odd', true);
    expect(error).toHaveBeenCalledWith('Immediate callback error:', expect.any(Error));
  });

  it.each([
    ['encrypted with a word of 0 allows everything', { isEncrypted: true, isOwnerUnlocked: false, permissions: 0 }, true, true],
    ['a word of 4 allows printing only', { isEncrypted: true, isOwnerUnlocked: false, permissions: 4 }, true, false],
    ['owner-unlocked allows everything', { isEncrypted: true, isOwnerUnlocked: true, permissions: 4 }, true, true],
  ])('%s', (_name, state, canPrint, canFillForms) => {
    const v = renderViewer().result.current;
    v.registerBridge('permissions', { state, api: {} });
    expect(v.getDocumentPermissions()).toMatchObject({ canPrint, canFillForms, canCopyContents: canFillForms });
    expect(v.hasPermission(PdfPermissionFlag.FillForms)).toBe(canFillForms);
  });

  it('cycles the render mode through the preferences and takes comment focus requests', () => {
    const { result } = renderViewer();
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      act(() => result.current.cyclePdfRenderMode());
      seen.push(result.current.pdfRenderMode);
      expect(JSON.parse(localStorage.getItem(PREFERENCES_STORAGE_KEY) ?? '{}').pdfRenderMode ?? 'normal').toBe(seen[i]);
    }
    expect(seen).toEqual(['dark', 'sepia', 'normal']);
    act(() => result.current.requestCommentFocus('doc', 2, 'a1', false));
    expect(result.current.isCommentsSidebarVisible).toBe(true);
    expect(result.current.highlightCommentRequest).toEqual({ documentId: 'doc', pageIndex: 2, annotationId: 'a1', action: 'focus' });
  });

  it('keeps its actions stable and clears the active file when it leaves the workbench', async () => {
    const { result } = renderHook(() => ({ v: useViewer(), ctx: useFileContext(), mgmt: useFileManagement() }), { wrapper });
    const actions = result.current.v.zoomActions;
    const [a, b] = await act(() => result.current.ctx.addFiles([makeFile('a.pdf'), makeFile('b.pdf')]));
    act(() => result.current.v.setActiveFileIndex(1));
    expect(result.current.v.activeFileId).toBe(b.fileId);
    expect(result.current.v.activeFileIndex).toBe(1);
    await act(() => result.current.mgmt.removeFiles([b.fileId]));
    expect(result.current.v.activeFileId).toBeNull();
    expect(result.current.v.activeFileIndex).toBe(0);
    expect(result.current.v.zoomActions).toBe(actions);
    void a;
  });
});

describe('viewer context edit seams', () => {
  it('forwards bytes to the installed writer, answers false without one, and keeps the signing seams', async () => {
    const { result } = renderViewer();
    const bytes = new Uint8Array([1, 2, 3]);
    expect(await result.current.applyDocumentBytes(bytes, 'form')).toBe(false);
    const writer = vi.fn(async () => true);
    act(() => result.current.setDocumentBytesWriter(writer));
    expect(await result.current.applyDocumentBytes(bytes, 'layers')).toBe(true);
    expect(writer).toHaveBeenCalledWith(bytes, 'layers');

    const apply = async () => bytes;
    const heard = vi.fn();
    act(() => {
      result.current.setSignatureApply(apply);
      result.current.setSignatureAnnotationCallback(heard);
    });
    expect(result.current.getSignatureApply()).toBe(apply);
    expect(result.current.getSignatureAnnotationCallback()).toBe(heard);
    act(() => result.current.setSignatureApply(null));
    expect(result.current.getSignatureApply()).toBeNull();

    expect(result.current).toMatchObject({ isFormFillMode: false, formServiceProvider: 'pdflib' });
    act(() => {
      result.current.setFormFillMode(true);
      result.current.setFormServiceProvider('pdfbox');
    });
    expect(result.current).toMatchObject({ isFormFillMode: true, formServiceProvider: 'pdfbox' });
  });
});
