// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  contentArrayPdf,
  pdfText,
  pdfsigReport,
  qpdfCheck,
  shadingPdf,
  signedContentArrayPdf,
  taggedPdf,
  useScratchDir,
} from '../testing/editorFixtures';
import { repairMarkedContent } from './markedContentRepair';
import { restoreShadings } from './shadingRestore';
import { latin1, latin1Bytes } from './pdfBytes';
import { PdfFileStructure, PdfStructureError } from './pdfFileStructure';
import { IncrementalUpdateWriter, mergeContentArrays, streamObjectBody } from './incrementalUpdateWriter';
import { arrayItems, setDictValue, valueSpan } from './pdfSyntax';

const scratch = useScratchDir('pdf-structure-');
const text = (bytes: Uint8Array | null): string => (bytes ? latin1(bytes) : '');

describe('reading a PDF structure', () => {
  it.each([
    ['a classic table', false],
    ['object and cross-reference streams', true],
  ])('indexes %s: root, pages, contents, trailer id', async (_label, objectStreams) => {
    const bytes = await contentArrayPdf(objectStreams);
    const s = (await PdfFileStructure.parse(bytes))!;
    expect(s.usesXrefStream).toBe(objectStreams);
    expect(s.rootNum).toBeGreaterThan(0);
    expect(s.startXref).toBe(Number(/startxref\s+(\d+)/.exec(latin1(bytes))![1]));
    const pages = s.pageNumbers();
    expect(pages).toHaveLength(2);
    expect(s.contentRefs(s.objectBody(pages[0])!)).toHaveLength(3);
    // Decoded Flate content: each word's show operator is there, in order.
    const content = text(await s.pageContent(pages[0]));
    const shown = [...content.matchAll(/<([0-9A-F]+)> Tj/g)].map((m) => Buffer.from(m[1], 'hex').toString('latin1'));
    expect(shown).toEqual(['Alpha', 'Beta', 'Gamma']);
    expect(s.pageInherited(pages[1], '/MediaBox')).toMatch(/^\[\s*0 0 300 200\s*\]$/);
  });

  it('scans dictionaries past strings, comments and nesting and edits one key in place', () => {
    const body = '<< /A (x >> /B) %c /B\n/B << /C [1 (a\\)b) <00>] >> /D 12 0 R /E /F >>';
    expect(valueSpan(body, '/B')?.text).toBe('<< /C [1 (a\\)b) <00>] >>');
    expect(valueSpan(body, '/D')?.text).toBe('12 0 R');
    expect(valueSpan(body, '/E')?.text).toBe('/F');
    expect(valueSpan(body, '/C')).toBeNull();
    expect(setDictValue(body, '/D', '7 0 R')).toBe(body.replace('12 0 R', '7 0 R'));
    expect(valueSpan(setDictValue('<< /X 1 >>', '/Y', '[2]'), '/Y')?.text).toBe('[2]');
    expect(arrayItems('[ 1 0 R /N (s) [a] ]')).toEqual(['1 0 R', '/N', '(s)', '[a]']);
  });
});

describe('incremental update', () => {
  it.each([
    ['a classic table', false],
    ['object and cross-reference streams', true],
  ])('merges a three-stream page of %s into one stream, keeping the original bytes in front', async (_label, objectStreams) => {
    const input = await contentArrayPdf(objectStreams);
    const output = await mergeContentArrays(input);
    expect(output.length).toBeGreaterThan(input.length);
    expect(Buffer.from(output.subarray(0, input.length)).equals(Buffer.from(input))).toBe(true);
    const check = qpdfCheck(scratch(), output);
    expect(check.output).toContain('No syntax or stream encoding errors found');
    expect(check.status).toBe(0);
    expect(pdfText(scratch(), output)).toEqual(pdfText(scratch(), input));

    const before = (await PdfFileStructure.parse(input))!;
    const after = (await PdfFileStructure.parse(output))!;
    const page = after.pageNumbers()[0];
    const [merged] = after.contentRefs(after.objectBody(page)!);
    expect(after.contentRefs(after.objectBody(page)!)).toHaveLength(1);
    expect(text(await after.pageContent(page))).toContain(text(await before.pageContent(page)).trim().slice(0, 20));
    // The old streams stay in the file; the new one is past every old object.
    for (const old of before.contentRefs(before.objectBody(page)!)) expect(after.hasObject(old)).toBe(true);
    expect(merged).toBeGreaterThan(before.highestObjectNumber);
    // The second page had one stream and is left alone.
    expect(after.contentRefs(after.objectBody(after.pageNumbers()[1])!)).toHaveLength(1);

    const tail = latin1(output.subarray(input.length));
    expect(tail).toContain(`/Prev ${before.startXref}`);
    if (objectStreams) {
      const xrefNum = after.highestObjectNumber;
      const dict = new RegExp(`${xrefNum} 0 obj\\n(<< /Type /XRef /W \\[1 4 2\\][^\\n]*>>)`).exec(tail)![1];
      const index = arrayItems(valueSpan(dict, '/Index')!.text).map(Number);
      const listed = index.flatMap((v, k) => (k % 2 ? [] : Array.from({ length: index[k + 1] }, (_, j) => v + j)));
      expect(listed).toContain(xrefNum);
      expect(listed).toContain(page);
    } else {
      const section = /xref\n([\s\S]*?)trailer/.exec(tail)![1];
      const entries = section.split('\n').filter((l) => l.length > 12);
      expect(entries.length).toBe(2);
      for (const e of entries) expect(`${e}\n`).toMatch(/^\d{10} \d{5} n \n$/);
      expect(entries.every((e) => `${e}\n`.length === 20)).toBe(true);
    }
  });

  it('keeps a signed revision byte for byte, so its signature stays valid after an edit elsewhere', async () => {
    const signed = await signedContentArrayPdf(scratch);
    const before = pdfsigReport(scratch(), signed);
    expect(before).toContain('Signature is Valid');
    expect(before).toContain('Total document signed');
    const edited = await mergeContentArrays(signed);
    expect(edited.length).toBeGreaterThan(signed.length);
    expect(Buffer.from(edited.subarray(0, signed.length)).equals(Buffer.from(signed))).toBe(true);
    const after = pdfsigReport(scratch(), edited);
    expect(after).toContain('Signature is Valid');
    expect(after).toContain('Not total document signed');
    expect(qpdfCheck(scratch(), edited).status).toBe(0);
  });

  it('refuses what it cannot extend and leaves unreadable or foreign-filtered content alone', async () => {
    const input = await contentArrayPdf(false);
    const s = (await PdfFileStructure.parse(input))!;
    const obj = { num: 1, body: latin1Bytes('<< >>') };
    expect(IncrementalUpdateWriter.write(s, [])).toBe(input);
    expect(IncrementalUpdateWriter.write(s, [obj, obj])).toBeNull();
    const noXref = (await PdfFileStructure.parse(latin1Bytes(latin1(input).replace(/startxref[\s\S]*$/, ''))))!;
    expect(IncrementalUpdateWriter.write(noXref, [obj])).toBeNull();
    const encrypted = (await PdfFileStructure.parse(latin1Bytes(latin1(input).replace('trailer\n<<', 'trailer\n<< /Encrypt 99 0 R'))))!;
    expect(encrypted.encrypted).toBe(true);
    expect(IncrementalUpdateWriter.write(encrypted, [obj])).toBeNull();

    // A content stream in another filter than Flate is never rewritten.
    const page = s.pageNumbers()[0];
    const [first] = s.contentRefs(s.objectBody(page)!);
    const hex = await streamObjectBody(latin1Bytes('BT ET'), ['/Filter /ASCIIHexDecode']);
    const foreign = IncrementalUpdateWriter.write(s, [{ num: first, body: hex }])!;
    expect(await mergeContentArrays(foreign)).toBe(foreign);
  });
});

/** A small deterministic random source for the mutation loop. */
function seeded(seed: number): () => number {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) / 0x100000000;
  };
}

async function readEverything(bytes: Uint8Array): Promise<void> {
  const s = await PdfFileStructure.parse(bytes);
  if (!s) return;
  for (const num of s.objects.keys()) {
    const body = s.objectBody(num);
    if (body !== null) valueSpan(body, '/Length');
    await s.streamData(num);
  }
  for (const page of s.pageNumbers()) {
    await s.pageContent(page);
    s.pageInherited(page, '/Resources');
  }
  await mergeContentArrays(bytes);
  await restoreShadings(bytes, bytes, [0]);
  await repairMarkedContent(bytes, { pages: [0], original: bytes });
}

describe('hostile input', () => {
  const hostile: [string, () => Promise<Uint8Array>, 'null' | 'error' | 'ok'][] = [
    ['no PDF header', async () => latin1Bytes('hello 1 0 obj << >> endobj'), 'null'],
    ['a header but no objects', async () => latin1Bytes('%PDF-1.7\n%%EOF'), 'null'],
    ['objects but no catalog', async () => latin1Bytes('%PDF-1.7\n1 0 obj << /A 1 >> endobj\n'), 'null'],
    [
      'a page tree that loops back on itself',
      async () =>
        latin1Bytes(
          '%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R 2 0 R] >> endobj\n' +
            '3 0 obj << /Type /Pages /Kids [2 0 R 4 0 R] /Parent 3 0 R >> endobj\n4 0 obj << /Type /Page /Parent 4 0 R >> endobj\n' +
            'trailer << /Root 1 0 R >>\nstartxref\n999999\n%%EOF',
        ),
      'ok',
    ],
    [
      'an object stream with a lying header and a stream length past the end',
      async () =>
        latin1Bytes(
          '%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /ObjStm /N 99999999 /First 5 /Length 9999999 >>\nstream\n' +
            '7 0 8 99999 9\nendstream endobj\n3 0 obj << /Type /ObjStm /N 3 /First 1000 /Length 4 >>\nstream\n1 2 3\nendstream endobj\n' +
            'trailer << /Root 1 0 R /Size 4 >>\nstartxref\n0\n%%EOF',
        ),
      'ok',
    ],
    [
      'a dictionary nested thousands of levels deep',
      async () => latin1Bytes(`%PDF-1.7\n1 0 obj << /Type /Catalog /Pages ${'<< /A '.repeat(5000)} >> endobj\ntrailer << /Root 1 0 R >>`),
      'error',
    ],
  ];

  it.each(hostile)('%s: a clear answer, never a hang', async (_label, make, expected) => {
    const bytes = await make();
    const outcome = await readEverything(bytes).then(
      async () => ((await PdfFileStructure.parse(bytes)) ? 'ok' : 'null'),
      (e: unknown) => (e instanceof PdfStructureError ? 'error' : `unexpected ${String(e)}`),
    );
    expect(outcome).toBe(expected);
  });

  it('survives a seeded mutation loop over the fixtures with only its own error type', async () => {
    const seeds = [await contentArrayPdf(false), await contentArrayPdf(true), taggedPdf(), shadingPdf()];
    const random = seeded(0x5eed);
    const tokens = ['<<', '>>', '[', ']', '(', ')', ' 0 R', ' obj', 'endobj', 'stream\n', 'endstream', '/Length 99999', 'xref', 'startxref\n3', '/Type /ObjStm', '/Kids [1 0 R]'];
    // a fixed number of seeded runs: the same mutations on every machine, however busy
    for (let runs = 0; runs < 60; runs += 1) {
      const base = seeds[runs % seeds.length];
      const mutated = latin1(base).split('');
      const edits = 1 + Math.floor(random() * 8);
      for (let k = 0; k < edits; k += 1) {
        const at = Math.floor(random() * mutated.length);
        const pick = random();
        if (pick < 0.4) mutated[at] = String.fromCharCode(Math.floor(random() * 256));
        else if (pick < 0.7) mutated.splice(at, Math.floor(random() * 64));
        else mutated.splice(at, 0, tokens[Math.floor(random() * tokens.length)]);
      }
      await readEverything(latin1Bytes(mutated.join(''))).catch((e: unknown) => {
        if (!(e instanceof PdfStructureError)) throw e;
      });
    }
  });
});
