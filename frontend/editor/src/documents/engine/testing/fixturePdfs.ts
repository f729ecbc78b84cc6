import { readFileSync } from 'node:fs';
import path from 'node:path';
import { constants, deflateRawSync } from 'node:zlib';
import {
  PDFDocument,
  PDFHexString,
  PDFName,
  PDFNumber,
  PDFString,
  degrees,
  rgb,
} from 'pdf-lib';

// Small PDFs for the engine and thumbnail tests, made on the fly.

export function fixtureBytes(name: string): Uint8Array {
  return new Uint8Array(readFileSync(path.join(import.meta.dirname, '..', 'fixtures', name)));
}

/** Pages: 200×100; 200×100 turned 90°; A4 with a crop box of 100×50 at (10, 20); 300×200 turned 270°. */
export async function pagesPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.addPage([200, 100]).drawRectangle({ x: 0, y: 0, width: 20, height: 100, color: rgb(1, 0, 0) });
  doc.addPage([200, 100]).setRotation(degrees(90));
  doc.addPage([595, 842]).setCropBox(10, 20, 100, 50);
  doc.addPage([300, 200]).setRotation(degrees(-90));
  return doc.save();
}

/** A document of `count` numbered pages of 612×792. */
export async function numberedPdf(count: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  for (let i = 0; i < count; i += 1) {
    const page = doc.addPage([612, 792]);
    page.drawText(`Page ${i + 1}`, { x: 50, y: 700, size: 36 });
  }
  return doc.save();
}

/**
 * A form: text field "person.name" (two widgets, required, tooltip, 14 pt), read-only text "id",
 * checked check box "agree", radio group "colour" (red, blue; blue chosen), drop-down "size"
 * (S, M, L; M chosen), a push button "go" of 80×20 and a hairline push button "thin" of 0.3×20.
 */
export async function formPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page1 = doc.addPage([400, 500]);
  const page2 = doc.addPage([400, 500]);
  const form = doc.getForm();
  const name = form.createTextField('person.name');
  name.setText('Ada');
  name.enableRequired();
  name.addToPage(page1, { x: 50, y: 400, width: 200, height: 30, borderWidth: 0 });
  name.addToPage(page2, { x: 60, y: 300, width: 100, height: 20, borderWidth: 0 });
  name.setFontSize(14);
  name.acroField.dict.set(PDFName.of('TU'), PDFHexString.fromText('Your full name'));
  const id = form.createTextField('id');
  id.setText('42');
  id.enableReadOnly();
  id.addToPage(page1, { x: 50, y: 350, width: 100, height: 20 });
  const agree = form.createCheckBox('agree');
  agree.addToPage(page1, { x: 50, y: 300, width: 15, height: 15 });
  agree.check();
  const colour = form.createRadioGroup('colour');
  colour.addOptionToPage('red', page1, { x: 50, y: 250, width: 15, height: 15 });
  colour.addOptionToPage('blue', page1, { x: 80, y: 250, width: 15, height: 15 });
  colour.select('blue');
  const size = form.createDropdown('size');
  size.addOptions(['S', 'M', 'L']);
  size.select('M');
  size.addToPage(page1, { x: 50, y: 200, width: 80, height: 20 });
  form.createButton('go').addToPage('Go', page2, { x: 100, y: 100, width: 80, height: 20, borderWidth: 0 });
  form.createButton('thin').addToPage('', page2, { x: 300, y: 100, width: 0.3, height: 20 });
  return doc.save();
}

/** An unsigned one-page document with one signed signature field "Signer1" (placeholder contents). */
export async function signedPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([300, 300]);
  const ctx = doc.context;
  const sigValue = ctx.obj({
    Type: 'Sig',
    Filter: 'Adobe.PPKLite',
    SubFilter: 'adbe.pkcs7.detached',
    ByteRange: [0, 100, 200, 50],
    Contents: PDFHexString.of('3082010a0102'),
    Reason: PDFString.of('Approved'),
    M: PDFString.of('D:20240102030405Z'),
  });
  const widget = ctx.obj({
    Type: 'Annot',
    Subtype: 'Widget',
    FT: 'Sig',
    T: PDFString.of('Signer1'),
    V: ctx.register(sigValue),
    F: 4,
    Rect: [20, 20, 120, 60],
    P: page.ref,
  });
  const widgetRef = ctx.register(widget);
  page.node.set(PDFName.of('Annots'), ctx.obj([widgetRef]));
  const acro = ctx.obj({ Fields: ctx.obj([widgetRef]), SigFlags: PDFNumber.of(3) });
  doc.catalog.set(PDFName.of('AcroForm'), ctx.register(acro));
  return doc.save({ useObjectStreams: false });
}

/**
 * zlib data that inflates to `length` zero bytes, made of one repeated block: 200 MB of zeros cost 200 KB and no
 * time to make.
 */
export function zeroFlate(length: number): Uint8Array {
  const chunk = 1 << 20;
  const whole = Math.floor(length / chunk);
  const block = deflateRawSync(Buffer.alloc(chunk), { flush: constants.Z_SYNC_FLUSH, finishFlush: constants.Z_SYNC_FLUSH });
  const adler = Buffer.alloc(4);
  adler.writeUInt32BE((((length % 65521) << 16) | 1) >>> 0);
  const parts = [Buffer.from([0x78, 0x9c]), ...Array<Buffer>(whole).fill(block), deflateRawSync(Buffer.alloc(length - whole * chunk)), adler];
  return new Uint8Array(Buffer.concat(parts));
}

/** Where an image lies on the page (points) and how many pixels it has; `inForm` draws it through a form XObject. */
export interface PlacedImage {
  pixels: number;
  x: number;
  y: number;
  size: number;
  inForm?: boolean;
}

/**
 * One page of `width`×`height` points holding black square 1-bit images. An image of 40000×40000 pixels takes the
 * file 200 KB; an engine that decodes it works for seconds.
 */
export async function blackImagesPdf(width: number, height: number, images: PlacedImage[]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([width, height]);
  const ctx = doc.context;
  const ops: string[] = [];
  images.forEach((image, i) => {
    const data = zeroFlate(Math.ceil(image.pixels / 8) * image.pixels);
    const ref = ctx.register(
      ctx.stream(data, {
        Type: 'XObject',
        Subtype: 'Image',
        Width: image.pixels,
        Height: image.pixels,
        ColorSpace: 'DeviceGray',
        BitsPerComponent: 1,
        Filter: 'FlateDecode',
      }),
    );
    const draw = `q ${image.size} 0 0 ${image.size} ${image.x} ${image.y} cm /Im${i} Do Q`;
    if (!image.inForm) {
      page.node.setXObject(PDFName.of(`Im${i}`), ref);
      ops.push(draw);
      return;
    }
    // The form draws the image in its own space, twice as large, and is shrunk by half where it is used.
    const inner = `q ${image.size * 2} 0 0 ${image.size * 2} 0 0 cm /Im${i} Do Q`;
    const form = ctx.register(
      ctx.stream(inner, {
        Type: 'XObject',
        Subtype: 'Form',
        BBox: [0, 0, image.size * 2, image.size * 2],
        Resources: { XObject: { [`Im${i}`]: ref } },
      }),
    );
    page.node.setXObject(PDFName.of(`Fm${i}`), form);
    ops.push(`q 0.5 0 0 0.5 ${image.x} ${image.y} cm /Fm${i} Do Q`);
  });
  page.node.addContentStream(ctx.register(ctx.stream(ops.join('\n'))));
  return doc.save();
}
