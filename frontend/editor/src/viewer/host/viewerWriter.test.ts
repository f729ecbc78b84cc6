import { describe, expect, it, vi } from 'vitest';
import { createNewStub, type VantorelFileStub } from '../../documents';
import type { SignatureApply } from '../context';
import { createViewerWriter, type ViewerWriterDeps, type WriteTarget } from './viewerWriter';

const pdf = (text: string) => new TextEncoder().encode(`%PDF-1.7 ${text}`);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((ok) => (resolve = ok));
  return { promise, resolve };
}

/** A writer over fakes that record every step in order. */
function setup(overrides: Partial<ViewerWriterDeps> & { target?: WriteTarget | null } = {}) {
  const parent: VantorelFileStub = createNewStub(new File([pdf('v1')], 'a.pdf', { type: 'application/pdf' }), 'file-1');
  const steps: string[] = [];
  const written: { name: string; text: Promise<string>; history: string[] }[] = [];
  let signatureApply: SignatureApply | null = null;
  const target = overrides.target === undefined ? { fileId: 'file-1', name: 'a.pdf', parent } : overrides.target;
  const deps: ViewerWriterDeps = {
    getTarget: () => target,
    commitPendingRedactions: vi.fn(async () => void steps.push('redactions')),
    getSignatureApply: () => signatureApply,
    exportCopy: vi.fn(async () => {
      steps.push('export');
      return pdf('edited');
    }),
    finishRedaction: vi.fn(async (bytes) => {
      steps.push('finish');
      return bytes;
    }),
    toolId: () => 'multiTool',
    consume: vi.fn(async (p: VantorelFileStub, output: File, child: VantorelFileStub) => {
      steps.push('consume');
      written.push({ name: output.name, text: output.text(), history: child.toolHistory.map((h) => h.toolId) });
      expect(child.parentFileId).toBe(p.id);
      return `new-${written.length}`;
    }),
    onWritten: vi.fn(),
    reportFailure: vi.fn(),
    ...overrides,
  };
  return {
    writer: createViewerWriter(deps),
    deps,
    steps,
    written,
    setSignatureApply: (fn: SignatureApply | null) => (signatureApply = fn),
  };
}

describe('applying changes', () => {
  it('commits pending redaction marks first, then exports, finishes the redacted areas and writes one version', async () => {
    const { writer, deps, steps, written } = setup();
    expect(await writer.applyChanges()).toBe(true);
    expect(steps).toEqual(['redactions', 'export', 'finish', 'consume']);
    expect(deps.finishRedaction).toHaveBeenCalledWith(pdf('edited'), 'a.pdf');
    expect(written).toHaveLength(1);
    expect(written[0]).toMatchObject({ name: 'a.pdf', history: ['multiTool'] });
    expect(await written[0].text).toBe('%PDF-1.7 edited');
    expect(deps.onWritten).toHaveBeenCalledWith('new-1');
  });

  it('applying twice quickly writes one version; a later apply writes again', async () => {
    const gate = deferred<Uint8Array>();
    const exportCopy = vi.fn(() => gate.promise);
    const { writer, written } = setup({ exportCopy });
    const first = writer.applyChanges();
    const second = writer.applyChanges();
    expect(second).toBe(first);
    gate.resolve(pdf('edited'));
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(exportCopy).toHaveBeenCalledTimes(1);
    expect(written).toHaveLength(1);
    await writer.applyChanges();
    expect(written).toHaveLength(2);
  });

  it('does nothing without a shown workbench file', async () => {
    const { writer, steps, deps } = setup({ target: null });
    expect(await writer.applyChanges()).toBe(true);
    expect(steps).toEqual([]);
    expect(deps.reportFailure).not.toHaveBeenCalled();
  });

  it('runs the installed signature apply instead of the export', async () => {
    const { writer, steps, written, setSignatureApply } = setup();
    setSignatureApply(async () => {
      steps.push('sign');
      return pdf('signed');
    });
    await writer.applyChanges();
    expect(steps).toEqual(['redactions', 'sign', 'consume']);
    expect(await written[0].text).toBe('%PDF-1.7 signed');

    // A signing flow that wrote the version itself answers nothing: the viewer writes none.
    steps.length = 0;
    setSignatureApply(async () => void steps.push('sign'));
    expect(await writer.applyChanges()).toBe(true);
    expect(steps).toEqual(['redactions', 'sign']);
    expect(written).toHaveLength(1);
  });

  it.each<[string, Partial<ViewerWriterDeps> & { target?: WriteTarget | null }, string | null]>([
    ['no bytes from the export', { exportCopy: async () => null }, 'Failed to export PDF'],
    ['a file without id', { target: { fileId: undefined, name: 'a.pdf', parent: undefined } }, 'Current file ID not found'],
    ['a stub that left the file context', { target: { fileId: 'gone', name: 'a.pdf', parent: undefined } }, 'Parent stub not found'],
    [
      'redactions the engine refuses',
      { commitPendingRedactions: async () => Promise.reject(new Error('Document lacks ModifyContents permission')) },
      'Document lacks ModifyContents permission',
    ],
    [
      'redacted areas the server could not finish',
      { finishRedaction: async () => Promise.reject(new Error('text remains under a redacted area')) },
      'text remains under a redacted area',
    ],
    ['a failure without a message', { consume: async () => Promise.reject(new Error('')) }, null],
  ])('%s keeps the file and reports it', async (_name, overrides, message) => {
    const { writer, deps, written } = setup(overrides);
    expect(await writer.applyChanges()).toBe(false);
    expect(deps.reportFailure).toHaveBeenCalledWith(message);
    expect(deps.onWritten).not.toHaveBeenCalled();
    expect(written).toHaveLength(0);
  });
});

describe('writing bytes made elsewhere', () => {
  it('writes form, layer and bookmark bytes through the same steps, without export or redactions', async () => {
    const { writer, steps, written } = setup();
    expect(await writer.writeBytes(pdf('form'), 'form')).toBe(true);
    expect(await writer.writeBytes(pdf('layers'), 'layers')).toBe(true);
    expect(await writer.writeBytes(pdf('bookmarks'), 'bookmarks')).toBe(true);
    expect(steps).toEqual(['consume', 'consume', 'consume']);
    expect(await Promise.all(written.map((w) => w.text))).toEqual(['%PDF-1.7 form', '%PDF-1.7 layers', '%PDF-1.7 bookmarks']);
    // A bookmark added in the viewer is recorded as the bookmark editor's work.
    expect(written.map((w) => w.history.at(-1))).toEqual(['multiTool', 'multiTool', 'editTableOfContents']);
  });

  it('refuses a second form save while one runs and a form save without an open PDF', async () => {
    const gate = deferred<string>();
    const { writer, deps } = setup({ consume: vi.fn(async () => gate.promise) });
    const first = writer.writeBytes(pdf('form'), 'form');
    await expect(writer.writeBytes(pdf('form again'), 'form')).rejects.toThrow('A form save is already in progress.');
    gate.resolve('new-1');
    expect(await first).toBe(true);
    expect(deps.consume).toHaveBeenCalledTimes(1);
    // Once the first save is done, the next one runs.
    expect(await writer.writeBytes(pdf('form again'), 'form')).toBe(true);

    const none = setup({ target: null });
    await expect(none.writer.writeBytes(pdf('form'), 'form')).rejects.toThrow('No PDF is open.');
    expect(await none.writer.writeBytes(pdf('layers'), 'layers')).toBe(false);
    expect(none.deps.reportFailure).not.toHaveBeenCalled();
  });

  it('reports a failed write of form bytes like a failed apply', async () => {
    const { writer, deps } = setup({ consume: async () => Promise.reject(new Error('quota exceeded')) });
    expect(await writer.writeBytes(pdf('form'), 'form')).toBe(false);
    expect(deps.reportFailure).toHaveBeenCalledWith('quota exceeded');
  });

  it('waits for a running apply before writing, so versions never interleave', async () => {
    const gate = deferred<Uint8Array>();
    const { writer, steps } = setup({
      exportCopy: vi.fn(async () => {
        steps.push('export');
        return gate.promise;
      }),
    });
    const apply = writer.applyChanges();
    const layers = writer.writeBytes(pdf('layers'), 'layers');
    await Promise.resolve();
    gate.resolve(pdf('edited'));
    await Promise.all([apply, layers]);
    expect(steps).toEqual(['redactions', 'export', 'finish', 'consume', 'consume']);
  });
});
