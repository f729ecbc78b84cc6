import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { PdfAnnotationSubtype } from '@embedpdf/models';
import { MAX_PREVIEW_STEPS, SignaturePreviewStore, newPreviewId, placeAt, resizeFromCorner, typedSignatureSize } from './signaturePreviews';
import { SignaturePreviewLayer } from './SignaturePreviewLayer';
import { trackPlacedSignatures, type AnnotationScopeLike } from './handles';
import type { AnnotationChangeEvent } from '../context/handles';

const preview = { pageIndex: 0, x: 0.1, y: 0.1, width: 0.2, height: 0.1, signatureData: 'data:image/png;base64,AA==', signatureType: 'image' };

describe('signature previews', () => {
  it('keeps at most 100 undo steps; redo goes forward again; a new step clears redo', () => {
    const store = new SignaturePreviewStore();
    for (let i = 0; i < MAX_PREVIEW_STEPS + 5; i++) store.add({ ...preview, x: i / 1000 });
    let undone = 0;
    while (store.canUndo()) {
      store.undo();
      undone++;
    }
    expect(undone).toBe(MAX_PREVIEW_STEPS);
    expect(store.getSignaturePreviews()).toHaveLength(5);
    store.redo();
    expect(store.getSignaturePreviews()).toHaveLength(6);
    store.add(preview);
    expect(store.canRedo()).toBe(false);
  });

  it('a drag is one step; a cancelled drag restores the state before it', () => {
    const store = new SignaturePreviewStore();
    const id = store.add(preview);
    store.update(id, { x: 0.2 }, true);
    store.update(id, { x: 0.3 }, true);
    store.finishTransient();
    expect(store.getSignaturePreviews()[0].x).toBe(0.3);
    store.undo();
    expect(store.getSignaturePreviews()[0].x).toBe(0.1);
    store.redo();
    store.update(id, { x: 0.5 }, true);
    store.cancelTransient();
    expect(store.getSignaturePreviews()[0].x).toBe(0.3);
  });

  it('read-only previews ignore undo and redo; deleting the selected one and clearing are steps', () => {
    const store = new SignaturePreviewStore();
    const id = store.add(preview);
    expect(store.hasSelected()).toBe(true);
    store.setReadOnly(true);
    store.undo();
    expect(store.getSignaturePreviews()).toHaveLength(1);
    store.setReadOnly(false);
    store.deleteSelected();
    expect([store.getSignaturePreviews().length, store.hasSelected()]).toEqual([0, false]);
    store.undo();
    expect(store.getSignaturePreviews()[0].id).toBe(id);
    store.clearPreviews();
    expect(store.getSignaturePreviews()).toEqual([]);
  });

  it('places, resizes within limits and names previews', () => {
    expect(placeAt(0.99, 0.01, 0.2, 0.1)).toEqual({ x: 0.8, y: 0, width: 0.2, height: 0.1 });
    const min = { width: 0.1, height: 0.05 };
    const shrunk = resizeFromCorner({ x: 0.5, y: 0.5, width: 0.2, height: 0.2 }, 'nw', 0.5, 0.5, min);
    for (const [key, value] of Object.entries({ x: 0.6, y: 0.65, width: 0.1, height: 0.05 })) expect(shrunk[key as keyof typeof shrunk]).toBeCloseTo(value, 9);
    const grown = resizeFromCorner({ x: 0.5, y: 0.5, width: 0.2, height: 0.2 }, 'se', 1, 1, min);
    expect([grown.x + grown.width, grown.y + grown.height]).toEqual([1, 1]);
    expect(newPreviewId(1700000000000, 0.5)).toBe('sig-preview-1700000000000-500000000');
  });

  it('sizes a typed signature with its padding and fits it into the box', () => {
    expect(typedSignatureSize(100, 16)).toMatchObject({ width: 126, height: 36 });
    expect(typedSignatureSize(1, 2)).toMatchObject({ width: 12, height: 12 });
    const fitted = typedSignatureSize(100, 16, { width: 63, height: 100 });
    expect([fitted.width, fitted.height]).toEqual([63, 18]);
  });

  it('a click in placement mode adds a 150 × 75 px preview there; its delete button removes it', () => {
    const store = new SignaturePreviewStore();
    store.setPlacement({ active: true, signatureData: preview.signatureData });
    render(<SignaturePreviewLayer store={store} pageIndex={0} width={600} height={800} />);
    const layer = screen.getByTestId('signature-preview-layer');
    act(() => {
      fireEvent.click(layer, { clientX: 0, clientY: 0 });
    });
    // jsdom has no layout: the click lands at the page's top left and the preview is kept inside the page.
    expect(store.getSignaturePreviews()).toMatchObject([{ x: 0, y: 0, width: 0.25, height: 75 / 800, pageIndex: 0 }]);
    expect(store.hasSelected()).toBe(true);
    act(() => {
      fireEvent.click(screen.getByRole('button', { name: 'Delete signature' }));
    });
    expect(store.getSignaturePreviews()).toEqual([]);
  });
});

describe('placed signatures', () => {
  it('reload on "loaded", add on create, remove on delete; other stamps do not count', () => {
    const stamp = (id: string, subject: string) => ({ id, pageIndex: 1, type: PdfAnnotationSubtype.STAMP, rect: null, custom: { subject, imageSrc: `img-${id}` } });
    let annotations = [stamp('a', 'Digital Signature')];
    let emit: (e: AnnotationChangeEvent) => void = () => {};
    const scope = {
      getAnnotations: () => annotations.map((object) => ({ object })),
      onAnnotationEvent: (listener: (e: AnnotationChangeEvent) => void) => {
        emit = listener;
        return () => {};
      },
    } as unknown as AnnotationScopeLike;
    const seen: string[][] = [];
    const tracker = trackPlacedSignatures(scope, (list) => seen.push(list.map((s) => s.id)));
    expect(tracker.get()).toEqual([{ id: 'a', pageIndex: 1, imageSrc: 'img-a' }]);
    emit({ type: 'create', annotation: stamp('b', 'Text Signature'), pageIndex: 1 });
    emit({ type: 'create', annotation: stamp('c', 'Approved'), pageIndex: 1 });
    emit({ type: 'delete', annotation: stamp('a', 'Digital Signature'), pageIndex: 1 });
    annotations = [stamp('z', 'Digital Signature')];
    emit({ type: 'loaded' });
    expect(seen).toEqual([['a'], ['a', 'b'], ['b'], ['z']]);
  });
});
