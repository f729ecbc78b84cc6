// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { pdfText, pixelAt, qpdfCheck, shadingPdf, structureText, taggedPdf, useScratchDir } from '../testing/editorFixtures';
import { latin1, latin1Bytes } from './pdfBytes';
import { insertKid, removeKid, repairMarkedContent } from './markedContentRepair';
import { PdfFileStructure } from './pdfFileStructure';
import { IncrementalUpdateWriter, streamObjectBody } from './incrementalUpdateWriter';
import { shadingParts, restoreShadings } from './shadingRestore';
import { tokenizeContent } from './contentTokens';

// The repairs made after the engine rewrote a page, checked with qpdf, pdftotext and pdftoppm.

const scratch = useScratchDir('editor-repairs-');

describe('content tokens', () => {
  it('splits operations, keeps strings, arrays, dictionaries and inline images whole', () => {
    const ops = tokenizeContent('q 1 0 0 1 5 5 cm /P <</MCID 3>> BDC [(a]b) -2 (c)] TJ EMC BI /W 1 /H 1 ID \x00EI\x01 EI Q');
    expect(ops.map((o) => o.op)).toEqual(['q', 'cm', 'BDC', 'TJ', 'EMC', 'BI', 'Q']);
    expect(ops[2].operands).toEqual(['/P', '<</MCID 3>>']);
    expect(ops[3].operands).toEqual(['[(a]b) -2 (c)]']);
  });

  it('takes shading paints with their clip and state, splitting at the first text', () => {
    const { background, foreground } = shadingParts(
      'q /GS1 gs 0 0 10 10 re W n /Sh0 sh Q BT (x) Tj ET 0 0 5 5 re f q /Pattern cs /P1 scn /Sh1 sh Q 20 20 m 30 30 l S',
    );
    expect(background.ops).toEqual(['q', '/GS1 gs', '0 0 10 10 re', 'W', 'n', '/Sh0 sh', 'Q']);
    expect([...background.states]).toEqual(['/GS1']);
    expect(foreground.ops).toEqual(['0 0 5 5 re', 'n', 'q', '/Pattern cs', '/P1 scn', '/Sh1 sh', 'Q', '20 20 m', '30 30 l', 'n']);
    expect([...foreground.patterns]).toEqual(['/P1']);
    expect(foreground.paints).toBe(1);
  });
});

describe('shading restore', () => {
  it('puts a shading that a rewrite dropped back under the rewritten page', async () => {
    const original = shadingPdf();
    const red = pixelAt(scratch(), original, 1, 2, 100);
    expect(red[0]).toBeGreaterThan(200);
    // A rewrite that kept the text but lost the shading paint.
    const structure = (await PdfFileStructure.parse(original))!;
    const textOnly = await streamObjectBody(latin1Bytes('BT /F1 12 Tf 120 100 Td (Hi) Tj ET\n'));
    const saved = IncrementalUpdateWriter.write(structure, [{ num: 4, body: textOnly }])!;
    expect(pixelAt(scratch(), saved, 1, 2, 100)).toEqual([255, 255, 255]);
    const restored = await restoreShadings(saved, original, [0]);
    expect(Buffer.from(restored.subarray(0, saved.length)).equals(Buffer.from(saved))).toBe(true);
    expect(qpdfCheck(scratch(), restored).status).toBe(0);
    expect(pixelAt(scratch(), restored, 1, 2, 100)).toEqual(red);
    // The clip still applies: the right half stays white, and the text is still there.
    expect(pixelAt(scratch(), restored, 1, 150, 20)).toEqual([255, 255, 255]);
    expect(pdfText(scratch(), restored)).toEqual(['Hi']);
  });

  it('leaves pages alone whose shading is no longer in the resources', async () => {
    const original = shadingPdf();
    const renamed = new Uint8Array(Buffer.from(Buffer.from(original).toString('latin1').replace('/Shading << /Sh0 6 0 R >>', '/Shading << /Sx 6 0 R >>'), 'latin1'));
    expect(await restoreShadings(renamed, original, [0])).toBe(renamed);
  });
});

describe('marked-content repair', () => {
  /** The tagged page after a rewrite that repeated id 0 on the second paragraph (now "More") and lost id 1. */
  async function rewritten(inline: boolean): Promise<{ original: Uint8Array; saved: Uint8Array }> {
    const original = taggedPdf(inline);
    const structure = (await PdfFileStructure.parse(original))!;
    const content = '/P <</MCID 0>> BDC BT /F1 12 Tf 20 150 Td (One) Tj ET EMC\n/P <</MCID 0>> BDC BT /F1 12 Tf 20 120 Td (More) Tj ET EMC\n';
    const saved = IncrementalUpdateWriter.write(structure, [{ num: 4, body: await streamObjectBody(latin1Bytes(content)) }])!;
    return { original, saved };
  }

  it.each([
    ['an inline parent tree array', true],
    ['a referenced parent tree array', false],
  ])('gives a repeated id a fresh one on the same element and drops a lost id, with %s', async (_label, inline) => {
    const { original, saved } = await rewritten(inline);
    const repaired = await repairMarkedContent(saved, { pages: [0], original });
    expect(Buffer.from(repaired.subarray(0, saved.length)).equals(Buffer.from(saved))).toBe(true);
    expect(qpdfCheck(scratch(), repaired).status).toBe(0);
    const s = (await PdfFileStructure.parse(repaired))!;
    expect(s.parentTreeArray(6, 0)!.text.replace(/\s+/g, ' ')).toBe('[8 0 R null 8 0 R]');
    expect(s.valueSpan(s.objectBody(8)!, '/K')!.text).toBe('[0 2]');
    expect(s.valueSpan(s.objectBody(9)!, '/K')!.text).toBe('[]');
    const content = latin1((await s.pageContent(s.pageNumberAt(0)!))!);
    expect([...content.matchAll(/MCID (\d+)/g)].map((m) => m[1])).toEqual(['0', '2']);
    const tree = structureText(scratch(), repaired);
    expect(tree).toContain('One');
    expect(tree).toContain('More');
    expect(tree).not.toContain('Two');
  });

  it.each([
    ['a plain id', '0', 0, '2', '[0 2]'],
    ['an array', '[5 0 7]', 0, '9', '[5 0 9 7]'],
    ['a marked-content reference', '[<< /Type /MCR /Pg 3 0 R /MCID 4 >>]', 4, '6', '[<< /Type /MCR /Pg 3 0 R /MCID 4 >> 6]'],
    ['no such id', '[1 2]', 0, '3', null],
  ])('adds an id after %s', (_label, k, oldId, entry, expected) => {
    expect(insertKid(k, oldId, entry)).toBe(expected);
  });

  it.each([
    ['a plain id of this page', '[0 1]', 3, '[0]'],
    ['a reference of this page', '[0 << /Type /MCR /Pg 3 0 R /MCID 1 >>]', 3, '[0]'],
    ['a reference of another page', '[0 << /Type /MCR /Pg 12 0 R /MCID 1 >>]', 3, '[0 << /Type /MCR /Pg 12 0 R /MCID 1 >>]'],
    ['a reference into a stream', '[<< /Type /MCR /Stm 20 0 R /MCID 1 >>]', 3, '[<< /Type /MCR /Stm 20 0 R /MCID 1 >>]'],
  ])('removes an id from %s only when it belongs to the page', (_label, k, page, expected) => {
    expect(removeKid(k, 1, 3, page)).toBe(expected);
  });
});
