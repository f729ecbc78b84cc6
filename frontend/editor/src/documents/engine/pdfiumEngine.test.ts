import { describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from './testing/engineBinaryServer';
import { fixtureBytes, formPdf, pagesPdf, signedPdf } from './testing/fixturePdfs';
import { getEngine } from './pdfiumModule';
import {
  cachedDocumentState,
  closeDocument,
  getFormType,
  getPageBox,
  getPageCount,
  getPageInfo,
  importPages,
  insertBlankPage,
  isDocumentOpen,
  openDocument,
  releaseCachedDocument,
  renderPage,
  renderPagePixels,
  resetEngine,
  rotationCode,
  runSerially,
  saveDocument,
  setPageRotation,
} from './pdfiumEngine';
import { PdfiumOpenError } from './pdfiumOpenError';
import { extractFormFields } from './pdfiumForms';
import { listSignatures, renderPushButtonAppearances, signatureFieldsAsFormFields } from './pdfiumSignatures';

// These tests run the real engine binary, served on loopback as the app serves it.

const server = useEngineBinaryServer();

async function withDoc<T>(bytes: Uint8Array, work: (doc: number) => Promise<T>, password?: string): Promise<T> {
  const m = await getEngine();
  const doc = await openDocument(bytes, password);
  try {
    return await work(doc);
  } finally {
    closeDocument(m, doc);
  }
}

describe('opening documents', () => {
  it('reads page count, sizes with rotation applied, rotations and page boxes', async () => {
    const bytes = await pagesPdf();
    await withDoc(bytes, async (doc) => {
      expect(await getPageCount(doc)).toBe(4);
      const infos = await Promise.all([0, 1, 2, 3, 4].map((i) => getPageInfo(doc, i)));
      expect(infos).toEqual([
        { width: 200, height: 100, rotation: 0 },
        { width: 100, height: 200, rotation: 90 },
        { width: 100, height: 50, rotation: 0 },
        { width: 200, height: 300, rotation: 270 },
        null,
      ]);
      const m = await getEngine();
      const page = m.FPDF_LoadPage(doc, 2);
      expect(getPageBox(m, page)).toEqual({ left: 10, bottom: 20, right: 110, top: 70 });
      m.FPDF_ClosePage(page);
    });
  });

  it.each([
    ['not a PDF', () => new TextEncoder().encode('hello, this is no PDF'), undefined, 3],
    ['a user password, none given', () => fixtureBytes('user-password.pdf'), undefined, 4],
    ['a user password, wrong one given', () => fixtureBytes('user-password.pdf'), 'nope', 4],
    ['an unknown security handler', () => fixtureBytes('unknown-security.pdf'), undefined, 5],
  ])('refuses %s with the engine code and its text', async (_label, make, password, code) => {
    const error = await openDocument(make(), password).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(PdfiumOpenError);
    expect((error as PdfiumOpenError).code).toBe(code);
    expect((error as PdfiumOpenError).message).toBe(new PdfiumOpenError(code).message);
    expect(new PdfiumOpenError(4).message).toBe('This PDF is password-protected.');
    expect(new PdfiumOpenError(77).message).toBe('Could not open the PDF (error 77).');
  });

  it('opens encrypted files with the right password, and owner-only encryption without one', async () => {
    expect(await withDoc(fixtureBytes('user-password.pdf'), getPageCount, 'user-secret')).toBe(2);
    expect(await withDoc(fixtureBytes('owner-password-only.pdf'), getPageCount)).toBe(2);
  });
});

describe('the cached document', () => {
  it('is opened once per byte array, kept after its users close it, and closed by a release', async () => {
    await releaseCachedDocument();
    const m = await getEngine();
    const bytes = await pagesPdf();
    const a = await openDocument(bytes);
    const b = await openDocument(bytes);
    expect(b).toBe(a);
    expect(cachedDocumentState()).toMatchObject({ docPtr: a, refs: 2 });
    closeDocument(m, a);
    closeDocument(m, a);
    closeDocument(m, a);
    expect(cachedDocumentState()).toMatchObject({ docPtr: a, refs: 0 });
    expect(isDocumentOpen(a)).toBe(true);
    await releaseCachedDocument();
    expect(cachedDocumentState()).toBeNull();
    expect(isDocumentOpen(a)).toBe(false);
  });

  it('is neither used nor replaced by a password open; a copy of the bytes opens a document of its own', async () => {
    await releaseCachedDocument();
    const m = await getEngine();
    const bytes = fixtureBytes('user-password.pdf');
    const plain = await pagesPdf();
    const cachedDoc = await openDocument(plain);
    const withPassword = await openDocument(bytes, 'user-secret');
    expect(withPassword).not.toBe(cachedDoc);
    expect(cachedDocumentState()).toMatchObject({ docPtr: cachedDoc, refs: 1 });
    const copy = await openDocument(plain.slice());
    expect(copy).not.toBe(cachedDoc);
    closeDocument(m, withPassword);
    closeDocument(m, copy);
    expect(isDocumentOpen(withPassword)).toBe(false);
    expect(isDocumentOpen(copy)).toBe(false);
    closeDocument(m, cachedDoc);
    // An unreferenced cached document gives way to the next bytes.
    const next = await openDocument(plain.slice());
    expect(isDocumentOpen(cachedDoc) && cachedDoc !== next).toBe(false);
    closeDocument(m, next);
  });

  it('closes on the last close when a release was asked for while in use', async () => {
    await releaseCachedDocument();
    const m = await getEngine();
    const doc = await openDocument(await pagesPdf());
    await releaseCachedDocument();
    expect(cachedDocumentState()).toMatchObject({ refs: 1, releaseRequested: true });
    expect(isDocumentOpen(doc)).toBe(true);
    closeDocument(m, doc);
    expect(cachedDocumentState()).toBeNull();
    expect(isDocumentOpen(doc)).toBe(false);
  });

  it('runs queued tasks one after another whatever the outcome', async () => {
    const order: string[] = [];
    const slow = runSerially(async () => {
      await new Promise((r) => setTimeout(r, 20));
      order.push('slow');
      throw new Error('boom');
    });
    const fast = runSerially(() => {
      order.push('fast');
      return 7;
    });
    await expect(slow).rejects.toThrow('boom');
    expect(await fast).toBe(7);
    expect(order).toEqual(['slow', 'fast']);
  });
});

describe('rendering and page edits', () => {
  it('renders with or without the page rotation, white background and page content', async () => {
    const m = await getEngine();
    await withDoc(await pagesPdf(), async (doc) => {
      const size = (page: number, rotate: boolean, scale = 1) =>
        renderPagePixels(m, doc, page, scale, rotate, (px, w, h) => ({ w, h, first: [...px.subarray(0, 4)], last: [...px.subarray(px.length - 4)] }));
      expect(size(1, true)).toMatchObject({ w: 100, h: 200 });
      expect(size(1, false)).toMatchObject({ w: 200, h: 100 });
      expect(size(3, false, 0.5)).toMatchObject({ w: 150, h: 100 });
      // Page 1: a red band on the left edge, white elsewhere (RGBA order).
      expect(size(0, true)).toMatchObject({ first: [255, 0, 0, 255], last: [255, 255, 255, 255] });
      expect(size(0, true, 0.001)).toMatchObject({ w: 1, h: 1 });
      expect(size(9, true)).toBeNull();
      const png = await renderPage(doc, 1, 0.5, { applyRotation: false });
      expect(png).toMatch(/^data:image\/png;base64,/);
      const header = Uint8Array.from(atob(png!.slice(22, 60)), (c) => c.charCodeAt(0));
      const view = new DataView(header.buffer);
      expect([view.getUint32(16), view.getUint32(20)]).toEqual([100, 50]);
    });
  });

  it('maps degrees to rotation codes', () => {
    expect([0, 90, 180, 270, 360, 450, -90, -180, 45].map(rotationCode)).toEqual([0, 1, 2, 3, 0, 1, 3, 2, 0]);
  });

  it('rotates, inserts, imports and saves pages', async () => {
    const m = await getEngine();
    const bytes = await pagesPdf();
    const doc = await openDocument(bytes, undefined);
    const other = await openDocument(bytes.slice());
    try {
      await setPageRotation(doc, 0, rotationCode(-90));
      await expect(setPageRotation(doc, 12, 1)).rejects.toThrow('PDFium: failed to load page 12');
      await insertBlankPage(doc, 1, 50, 60);
      expect(await importPages(doc, other, '1,2', 0)).toBe(true);
      expect(await importPages(doc, other)).toBe(true);
      const saved = await saveDocument(doc);
      await withDoc(saved, async (copy) => {
        expect(await getPageCount(copy)).toBe(4 + 1 + 2 + 4);
        // Imported pages went in front: two, then all four.
        expect(await getPageInfo(copy, 6)).toEqual({ width: 100, height: 200, rotation: 270 });
        expect(await getPageInfo(copy, 7)).toEqual({ width: 50, height: 60, rotation: 0 });
      });
    } finally {
      closeDocument(m, other);
      closeDocument(m, doc);
    }
  });
});

describe('forms and signatures', () => {
  it('extracts form fields with their widgets, flags, options and tooltips', async () => {
    const bytes = await formPdf();
    expect(await getFormType(bytes)).toBe(1); // an AcroForm
    const fields = await extractFormFields(bytes);
    const byName = Object.fromEntries(fields.map((f) => [f.name, f]));
    expect(fields.map((f) => f.name)).toEqual(['person.name', 'id', 'agree', 'colour', 'size', 'go', 'thin']);
    expect(byName['person.name']).toMatchObject({
      type: 6,
      value: 'Ada',
      isRequired: true,
      isReadOnly: false,
      tooltip: 'Your full name',
      widgets: [
        { pageIndex: 0, x: 50, y: 70, width: 200, height: 30, fontSize: 14 },
        { pageIndex: 1, x: 60, y: 180, width: 100, height: 20, fontSize: 14 },
      ],
    });
    expect(byName.id).toMatchObject({ type: 6, value: '42', isReadOnly: true, isRequired: false, tooltip: null });
    expect(byName.agree).toMatchObject({ type: 2, isChecked: true, widgets: [{ isChecked: true }] });
    expect(byName.colour.type).toBe(3);
    expect(byName.colour.widgets.map((w) => [w.exportValue, w.isChecked])).toEqual([
      ['red', false],
      ['blue', true],
    ]);
    expect(byName.size).toMatchObject({
      type: 4,
      value: 'M',
      options: [
        { label: 'S', isSelected: false },
        { label: 'M', isSelected: true },
        { label: 'L', isSelected: false },
      ],
    });
    expect(byName.go.type).toBe(1);
    // Only page 2 asked for: the fields with a widget there.
    expect((await extractFormFields(bytes, undefined, [1, 7])).map((f) => f.name)).toEqual(['person.name', 'go', 'thin']);
  });

  it('draws push-button appearances, none for a hairline widget', async () => {
    const appearances = await renderPushButtonAppearances(await formPdf());
    expect(appearances.map((a) => [a.fieldName, a.pageIndex, a.imageData !== null])).toEqual([
      ['go', 1, true],
      ['thin', 1, false],
    ]);
    const go = appearances[0];
    expect(go).toMatchObject({ x: 100, y: 380, width: 80, height: 20, sourcePageWidth: 400, sourcePageHeight: 500 });
    expect([go.imageData!.width, go.imageData!.height]).toEqual([80, 20]);
  });

  it('lists signatures and shows signature widgets as form fields', async () => {
    const bytes = await signedPdf();
    const [sig, ...rest] = await listSignatures(bytes);
    expect(rest).toEqual([]);
    expect(sig).toMatchObject({
      byteRange: [0, 100, 200, 50],
      subFilter: 'adbe.pkcs7.detached',
      reason: 'Approved',
      time: 'D:20240102030405Z',
    });
    expect([...sig.contents]).toEqual([0x30, 0x82, 0x01, 0x0a, 0x01, 0x02]);
    expect(await listSignatures(await formPdf())).toEqual([]);
    const [field] = await signatureFieldsAsFormFields(bytes);
    expect(field).toMatchObject({
      name: 'Signer1',
      label: 'Signer1',
      type: 'signature',
      value: '',
      readOnly: true,
      required: false,
      options: null,
      tooltip: null,
      widgets: [{ pageIndex: 0, x: 20, y: 240, width: 100, height: 40 }],
    });
  });
});

describe('engine instances', () => {
  it('makes a fresh instance after a reset without fetching or compiling the binary again', async () => {
    const before = await getEngine();
    const doc = await openDocument(await pagesPdf());
    resetEngine();
    expect(cachedDocumentState()).toBeNull();
    const after = await getEngine();
    expect(after).not.toBe(before);
    expect(server.requests().filter((r) => r === '/pdfium.wasm')).toHaveLength(1);
    expect(isDocumentOpen(doc)).toBe(false);
    await withDoc(await pagesPdf(), async (d) => expect(await getPageCount(d)).toBe(4));
  });
});
