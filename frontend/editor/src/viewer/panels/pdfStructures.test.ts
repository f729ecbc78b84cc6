// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFString } from 'pdf-lib';
import { parsePdfDate, readPortfolio, writeLayerVisibility } from './pdfStructures';

/** A document with optional-content groups of the given names, all on, with an /AS entry. */
async function layered(names: string[]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.addPage();
  const refs = names.map((name) => doc.context.register(doc.context.obj({ Type: 'OCG', Name: PDFString.of(name) })));
  const config = doc.context.obj({ ON: refs, AS: [] });
  doc.catalog.set(PDFName.of('OCProperties'), doc.context.obj({ OCGs: refs, D: config }));
  return doc.save();
}

async function defaultConfig(bytes: Uint8Array) {
  const doc = await PDFDocument.load(bytes);
  const props = doc.catalog.lookup(PDFName.of('OCProperties'), PDFDict);
  const ocgs = props.lookup(PDFName.of('OCGs'), PDFArray).asArray();
  const d = props.lookup(PDFName.of('D'), PDFDict);
  const indexes = (key: string) => {
    const list = d.lookupMaybe(PDFName.of(key), PDFArray);
    return list ? list.asArray().map((ref) => ocgs.findIndex((o) => o === ref)) : null;
  };
  return { base: d.get(PDFName.of('BaseState'))?.toString(), on: indexes('ON'), off: indexes('OFF'), as: d.has(PDFName.of('AS')) };
}

describe('layer visibility', () => {
  it('starts from off, lists the visible and hidden groups by name and drops the automatic states', async () => {
    const bytes = await writeLayerVisibility(await layered(['Notes', 'Plan', 'Notes', 'Other']), new Map([['Notes', false], ['Plan', true]]));
    // Both groups named Notes are hidden; a name the map does not know counts visible.
    expect(await defaultConfig(bytes)).toEqual({ base: '/OFF', on: [1, 3], off: [0, 2], as: false });
  });

  it('leaves out a list that would be empty', async () => {
    const bytes = await writeLayerVisibility(await layered(['A', 'B']), new Map([['A', true], ['B', true]]));
    expect(await defaultConfig(bytes)).toEqual({ base: '/OFF', on: [0, 1], off: null, as: false });
  });

  it('refuses a document without layers', async () => {
    const doc = await PDFDocument.create();
    doc.addPage();
    await expect(writeLayerVisibility(await doc.save(), new Map())).rejects.toThrow('no layers');
  });
});

describe('portfolios', () => {
  async function withAttachments(collection: boolean): Promise<Uint8Array> {
    const doc = await PDFDocument.create();
    doc.addPage();
    await doc.attach(btoa('zeta text'), 'zeta.txt', { mimeType: 'text/plain', description: 'Last one', creationDate: new Date(Date.UTC(2024, 2, 5, 6, 7, 8)) });
    await doc.attach(btoa('%PDF-1.4 report'), 'report.pdf', { mimeType: 'application/pdf' });
    if (collection) doc.catalog.set(PDFName.of('Collection'), doc.context.obj({}));
    return doc.save();
  }

  it('lists the members of a portfolio by name with their details and reads their bytes', async () => {
    const portfolio = await readPortfolio(await withAttachments(true));
    expect(portfolio?.members.map((m) => [m.name, m.mimeType, m.description, m.size, m.checksum])).toEqual([
      ['report.pdf', 'application/pdf', '', 15, ''],
      ['zeta.txt', 'text/plain', 'Last one', 9, ''],
    ]);
    const zeta = portfolio!.members[1];
    expect(zeta.creationDate?.toISOString()).toBe('2024-03-05T06:07:08.000Z');
    expect(new TextDecoder().decode(portfolio!.read(zeta.index)!)).toBe('zeta text');
  });

  it('a PDF with attachments but no collection is no portfolio', async () => {
    expect(await readPortfolio(await withAttachments(false))).toBeNull();
  });

  it.each([
    ['D:20240305060708', '2024-03-05T06:07:08.000Z'],
    ['D:2024', '2024-01-01T00:00:00.000Z'],
    ['D:202403', '2024-03-01T00:00:00.000Z'],
    ['2024', null],
    ['', null],
  ])('reads the date %j as %j', (text, iso) => expect(parsePdfDate(text)?.toISOString() ?? null).toBe(iso));
});
