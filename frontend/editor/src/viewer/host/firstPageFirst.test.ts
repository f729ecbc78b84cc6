// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Task, type PdfEngine, type PdfDocumentObject } from '@embedpdf/models';
import { firstPageFirst, UNENCODED } from './firstPageFirst';

type AnyTask = Task<unknown, unknown>;

/** An engine whose tasks the test settles by hand. */
function fakeEngine() {
  const reads: AnyTask[] = [];
  const renders: AnyTask[] = [];
  const engine = {
    getAllAnnotations: vi.fn(() => {
      const task = new Task<unknown, unknown>();
      reads.push(task);
      return task;
    }),
    renderPage: vi.fn(() => {
      const task = new Task<unknown, unknown>();
      renders.push(task);
      return task;
    }),
    closeDocument: vi.fn(() => new Task<unknown, unknown>()),
  };
  return { engine, reads, renders, wrapped: firstPageFirst(engine as unknown as PdfEngine<Blob>, 1000) };
}

const doc = (id: string) => ({ id, pageCount: 300, pages: [] }) as unknown as PdfDocumentObject;
const page = { index: 0 };

describe("a document's first page image", () => {
  it('is asked unencoded until it has been drawn once; other pages and later images keep their type', () => {
    const t = fakeEngine();
    const png = { scaleFactor: 1, imageType: 'image/png' };
    t.wrapped.renderPage(doc('a'), page as never, png as never);
    t.wrapped.renderPage(doc('a'), { index: 1 } as never, png as never);
    t.wrapped.renderPage(doc('b'), page as never);
    t.renders[0].resolve(new Blob());
    t.wrapped.renderPage(doc('a'), page as never, png as never);
    expect(t.engine.renderPage.mock.calls.map((c) => (c as unknown[])[2])).toEqual([
      { scaleFactor: 1, imageType: UNENCODED },
      png,
      { imageType: UNENCODED },
      png,
    ]);
  });
});

describe('the annotation read waits for the first page image', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['the first page image arrives', (t: ReturnType<typeof fakeEngine>) => t.renders[0].resolve(new Blob())],
    ['the wait runs out', () => vi.advanceTimersByTime(1000)],
    ['the document is closed', (t: ReturnType<typeof fakeEngine>) => t.wrapped.closeDocument(doc('a'))],
  ])('starts when %s, and hands on the answer', (_, release) => {
    const t = fakeEngine();
    const read = t.wrapped.getAllAnnotations(doc('a'));
    t.wrapped.renderPage(doc('a'), page as never);
    const got = vi.fn();
    read.wait(got, () => undefined);
    vi.advanceTimersByTime(999);
    expect(t.engine.getAllAnnotations).not.toHaveBeenCalled();
    release(t);
    expect(t.engine.getAllAnnotations).toHaveBeenCalledTimes(1);
    t.reads[0].resolve({ 0: ['note'] });
    expect(got).toHaveBeenCalledWith({ 0: ['note'] });
  });

  it('does not count a page image given up, nor one of another document', () => {
    const t = fakeEngine();
    t.wrapped.getAllAnnotations(doc('a'));
    t.wrapped.renderPage(doc('a'), page as never);
    t.wrapped.renderPage(doc('b'), page as never);
    t.renders[0].abort('newer zoom' as never);
    t.renders[1].resolve(new Blob());
    expect(t.engine.getAllAnnotations).not.toHaveBeenCalled();
  });

  it('reads at once once the document has a page on screen', () => {
    const t = fakeEngine();
    t.wrapped.renderPage(doc('a'), page as never);
    t.renders[0].resolve(new Blob());
    const read = t.wrapped.getAllAnnotations(doc('a'));
    expect(read).toBe(t.reads[0]);
  });

  it('passes a failure on, and an abort through to the running read', () => {
    const failed = fakeEngine();
    const errors = vi.fn();
    failed.wrapped.getAllAnnotations(doc('a')).wait(() => undefined, errors);
    vi.advanceTimersByTime(1000);
    failed.reads[0].reject('broken');
    expect(errors).toHaveBeenCalledWith({ type: 'reject', reason: 'broken' });

    const aborted = fakeEngine();
    const waiting = aborted.wrapped.getAllAnnotations(doc('a'));
    waiting.abort('closed' as never);
    vi.advanceTimersByTime(1000);
    expect(aborted.engine.getAllAnnotations).not.toHaveBeenCalled();

    const running = aborted.wrapped.getAllAnnotations(doc('b'));
    vi.advanceTimersByTime(1000);
    running.abort('closed' as never);
    expect(aborted.reads[0].state.stage).toBe(3);
  });
});
