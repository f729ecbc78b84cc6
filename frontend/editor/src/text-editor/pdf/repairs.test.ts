// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { pdfText, pixelAt, qpdfCheck, shadingPdf, structureText, taggedPdf, useScratchDir } from '../testing/editorFixtures';
import { latin1, latin1Bytes } from './pdfBytes';
import { insertKid, removeKid, repairMarkedContent } from './markedContentRepair';
import { PdfFileStructure } from './pdfFileStructure';
import { IncrementalUpdateWriter, streamObjectBody } from './incrementalUpdateWriter';
import { shadingParts, restoreShadings } from './shadingRestore';
import { tokenizeContent } from './contentTokens';
import { closeCrossReference } from './crossReferenceRepair';
import { restoreResources } from './resourceRestore';
import { execFileSync, spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';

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

/** A PDF of the given objects, its table in one section per run of numbers as the engine writes it. */
function pdfOf(objects: Record<number, string>, trailer: string): Uint8Array {
  let out = '%PDF-1.7\r\n';
  const offsets = new Map<number, number>();
  for (const [num, body] of Object.entries(objects)) {
    offsets.set(Number(num), out.length);
    out += `${num} 0 obj\r\n${body}\r\nendobj\r\n`;
  }
  const at = out.length;
  const nums = [0, ...offsets.keys()].sort((a, b) => a - b);
  out += 'xref\r\n';
  for (let k = 0; k < nums.length; ) {
    let end = k;
    while (end + 1 < nums.length && nums[end + 1] === nums[end] + 1) end += 1;
    out += `${nums[k]} ${end - k + 1}\r\n`;
    for (let j = k; j <= end; j += 1) {
      out += nums[j] === 0 ? '0000000000 65535 f\r\n' : `${String(offsets.get(nums[j])).padStart(10, '0')} 00000 n\r\n`;
    }
    k = end + 1;
  }
  out += `trailer\r\n${trailer}\r\nstartxref\r\n${at}\r\n%%EOF\r\n`;
  return latin1Bytes(out);
}
const poppler = (bytes: Uint8Array) => {
  const file = scratch();
  writeFileSync(file, bytes);
  const run = spawnSync('pdfinfo', [file], { timeout: 20_000, encoding: 'utf8' });
  return { info: run.stdout, errors: run.stderr };
};

describe('cross-reference repair', () => {
  const content = 'BT /F1 12 Tf 20 50 Td (Kept) Tj ET';
  const page = {
    1: '<</Type/Catalog/Pages 2 0 R>>',
    2: '<</Type/Pages/Kids[3 0 R]/Count 1>>',
    3: '<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Resources<</Font<</F1 6 0 R>>>>/Contents 5 0 R>>',
    5: `<</Length ${content.length}>>stream\r\n${content}\r\nendstream`,
    6: '<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>',
  };

  it('writes back objects the rewrite left out, with what they refer to, and ends in one table', async () => {
    const original = pdfOf({ ...page, 4: '<</Title(Quarterly)/Author 7 0 R>>', 7: '(Ada)' }, '<</Root 1 0 R/Info 4 0 R/Size 8>>');
    // The rewrite kept the trailer's reference to the document information but not the object.
    const rewritten = pdfOf(page, '<</Root 1 0 R/Info 4 0 R/Size 7>>');
    expect(poppler(rewritten).errors).toMatch(/Error/);

    const repaired = await closeCrossReference(rewritten, original);
    const { info, errors } = poppler(repaired);
    expect(errors).toBe('');
    expect(info).toMatch(/Title:\s+Quarterly/);
    expect(info).toMatch(/Author:\s+Ada/);
    expect(qpdfCheck(scratch(), repaired).status).toBe(0);
    expect(pdfText(scratch(), repaired)).toEqual(['Kept']);
    const text = latin1(repaired);
    expect(text.match(/\bxref\r\n0 8\r\n/g)).toHaveLength(1);
    expect(text).toContain('/Size 8');
  });

  it('writes as null an object that the original file lacks too, so poppler does not call the table damaged', async () => {
    // The font names a descriptor (8) that neither file holds; the original's cross-reference stream let that pass.
    const dangling = { ...page, 6: '<</Type/Font/Subtype/Type1/BaseFont/Helvetica/FontDescriptor 8 0 R>>', 9: '<</Type/Catalog>>' };
    const rewritten = pdfOf(dangling, '<</Root 1 0 R/Size 10>>');
    const read = (bytes: Uint8Array) => {
      const file = scratch();
      writeFileSync(file, bytes);
      return spawnSync('pdftotext', [file, '-'], { encoding: 'utf8', timeout: 20_000 });
    };
    expect(read(rewritten).stderr).toMatch(/Syntax Error/);
    const repaired = await closeCrossReference(rewritten, rewritten);
    expect(read(repaired)).toMatchObject({ stderr: '', stdout: expect.stringContaining('Kept') });
    expect(qpdfCheck(scratch(), repaired).status).toBe(0);
    expect((await PdfFileStructure.parse(repaired))!.objectBody(8)).toBe('null');
  });

  it('writes back, as the original had it, an object whose real numbers the rewrite only rounded', async () => {
    const font = (widths: string, order: 'file' | 'engine') =>
      order === 'file'
        ? `<</Type/Font/Subtype/Type3/FontMatrix[1 0 0 1 0 0]/FontBBox[0 0 1 1]/FirstChar 65/LastChar 66/Widths[${widths}]/Encoding 8 0 R/CharProcs<</A 9 0 R>>>>`
        : `<</CharProcs<</A 9 0 R >>/Encoding 8 0 R /FirstChar 65/FontBBox[ 0 0 1 1]/FontMatrix[ 1 0 0 1 0 0]/LastChar 66/Subtype/Type3/Type/Font/Widths[ ${widths}]>>`;
    const original = pdfOf({ ...page, 6: font('0.6 0.6', 'file'), 7: '<</Type/ExtGState/ca 0.6>>' }, '<</Root 1 0 R/Size 8>>');
    // The engine sorted the keys and wrote 0.6 as single precision; the state's value was really changed.
    const rewritten = pdfOf({ ...page, 6: font('.60000002 .60000002', 'engine'), 7: '<</Type/ExtGState/ca .5>>' }, '<</Root 1 0 R/Size 8>>');
    const repaired = await closeCrossReference(rewritten, original);
    expect(qpdfCheck(scratch(), repaired).status).toBe(0);
    const s = (await PdfFileStructure.parse(repaired))!;
    expect(s.objectBody(6)).toContain('/Widths[0.6 0.6]');
    expect(s.objectBody(7)).toContain('/ca .5');
    // Objects written again without any change in their numbers stay as the engine wrote them.
    expect(latin1(repaired).match(/\b1 0 obj/g)).toHaveLength(1);
  });

  it('leaves alone an update appended to an earlier revision and a file ending in a cross-reference stream', async () => {
    const update = pdfOf(page, '<</Root 1 0 R/Size 7/Prev 9>>');
    expect(await closeCrossReference(update, update)).toBe(update);
    const streamEnded = latin1Bytes('%PDF-1.7\n1 0 obj\n<</Type/XRef/Size 1/W[1 1 1]/Length 0>>stream\n\nendstream\nendobj\nstartxref\n9\n%%EOF\n');
    expect(await closeCrossReference(streamEnded, streamEnded)).toBe(streamEnded);
    // The repaired table, read by the field's tool, lists every number up to the largest.
    const closed = await closeCrossReference(pdfOf(page, '<</Root 1 0 R/Size 7>>'), new Uint8Array());
    const file = scratch();
    writeFileSync(file, closed);
    expect(execFileSync('qpdf', ['--show-xref', file]).toString()).toContain('6/0: uncompressed');
  });
});

describe('resource restore', () => {
  /** poppler's complaints while drawing the file. */
  const render = (bytes: Uint8Array) => {
    const file = scratch();
    writeFileSync(file, bytes);
    return spawnSync('pdftoppm', ['-r', '36', '-png', file, scratch()], { encoding: 'utf8', timeout: 20_000 }).stderr;
  };

  it('puts back a page resource that a drawing without resources of its own still names, with its object', async () => {
    const form = '/GS0 gs 0 0 1 rg 0 0 50 50 re f';
    const objects = {
      1: '<</Type/Catalog/Pages 2 0 R>>',
      2: '<</Type/Pages/Kids[3 0 R]/Count 1>>',
      4: `<</Type/XObject/Subtype/Form/BBox[0 0 50 50]/Length ${form.length}>>stream\r\n${form}\r\nendstream`,
      7: '<</Type/ExtGState/ca 0.5>>',
    };
    const before = 'q /Fm0 Do Q';
    const original = pdfOf(
      {
        ...objects,
        3: '<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources<</XObject<</Fm0 4 0 R>>/ExtGState<</GS0 7 0 R>>>>/Contents 5 0 R>>',
        5: `<</Length ${before.length}>>stream\r\n${before}\r\nendstream`,
      },
      '<</Root 1 0 R/Size 8>>',
    );
    // The rewrite renamed the form it draws and left out the state the form names, with its object.
    const after = 'q /FXX1 Do Q';
    const { 7: _dropped, ...kept } = objects;
    const rewritten = pdfOf(
      {
        ...kept,
        3: '<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources<</XObject<</FXX1 4 0 R>>>>/Contents 5 0 R>>',
        5: `<</Length ${after.length}>>stream\r\n${after}\r\nendstream`,
      },
      '<</Root 1 0 R/Size 8>>',
    );
    expect(render(rewritten)).toContain("ExtGState 'GS0' is unknown");

    const restored = await restoreResources(rewritten, original, [0]);
    expect(render(restored)).toBe('');
    expect(qpdfCheck(scratch(), restored).status).toBe(0);
    // The state is back under its old name, beside the engine's own names.
    const structure = await PdfFileStructure.parse(restored);
    const resources = structure!.pageInherited(structure!.pageNumberAt(0)!, '/Resources')!;
    expect(structure!.resolve(resources, '/ExtGState')).toContain('/GS0 7 0 R');
    expect(structure!.resolve(resources, '/XObject')).toContain('/FXX1 4 0 R');
    expect(structure!.objectBody(7)).toContain('/ca 0.5');
  });

  it('adds the resources of a form that text taken out of it onto the page still names, and only those', async () => {
    const form = '/GS0 gs BT /F1 12 Tf 10 10 Td (Hi) Tj ET';
    const objects = {
      1: '<</Type/Catalog/Pages 2 0 R>>',
      2: '<</Type/Pages/Kids[3 0 R]/Count 1>>',
      4: `<</Type/XObject/Subtype/Form/BBox[0 0 100 100]/Resources<</ExtGState<</GS0 7 0 R/GS9 8 0 R>>/Font<</F1 6 0 R>>>>/Length ${form.length}>>stream\r\n${form}\r\nendstream`,
      6: '<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>',
      7: '<</Type/ExtGState/ca 0.5>>',
      8: '<</Type/ExtGState/CA 0.5>>',
    };
    const before = 'q /Fm0 Do Q';
    const original = pdfOf(
      {
        ...objects,
        3: '<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources<</XObject<</Fm0 4 0 R>>>>/Contents 5 0 R>>',
        5: `<</Length ${before.length}>>stream\r\n${before}\r\nendstream`,
      },
      '<</Root 1 0 R/Size 9>>',
    );
    // The text was taken out of the form and retyped: it keeps naming the form's state.
    const after = 'q /GS0 gs BT /FXF1 12 Tf 10 10 Td (Edited) Tj ET Q';
    const rewritten = pdfOf(
      {
        ...objects,
        3: '<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/Resources<</XObject<</Fm0 4 0 R>>/Font<</FXF1 6 0 R>>>>/Contents 5 0 R>>',
        5: `<</Length ${after.length}>>stream\r\n${after}\r\nendstream`,
      },
      '<</Root 1 0 R/Size 9>>',
    );
    expect(render(rewritten)).toContain("ExtGState 'GS0' is unknown");

    const restored = await restoreResources(rewritten, original, [0]);
    expect(render(restored)).toBe('');
    expect(qpdfCheck(scratch(), restored).status).toBe(0);
    const structure = (await PdfFileStructure.parse(restored))!;
    const states = structure.resolve(structure.pageInherited(structure.pageNumberAt(0)!, '/Resources')!, '/ExtGState')!;
    expect(states).toContain('/GS0 7 0 R');
    expect(states).not.toContain('/GS9');
    expect(pdfText(scratch(), restored)).toEqual(['Edited']);
  });

  it('gives a page whose resources are a stream dictionary resources of its own, as the engine wrote them there', async () => {
    const catalog = { 1: '<</Type/Catalog/Pages 2 0 R>>', 2: '<</Type/Pages/Kids[3 0 R]/Count 1>>', 6: '<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>' };
    const page = '<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Resources 5 0 R/Contents 5 0 R>>';
    const before = 'q Q';
    const original = pdfOf({ ...catalog, 3: page, 5: `<</Length ${before.length}>>stream\r\n${before}\r\nendstream` }, '<</Root 1 0 R/Size 7>>');
    // The engine kept the content stream as the page's resources and put its font into the stream's dictionary.
    const after = 'BT /FXF1 12 Tf 20 50 Td (Edited) Tj ET';
    const rewritten = pdfOf(
      { ...catalog, 3: page, 5: `<</Font<</FXF1 6 0 R>>/Length ${after.length}>>stream\r\n${after}\r\nendstream` },
      '<</Root 1 0 R/Size 7>>',
    );
    expect(render(rewritten)).toContain("Unknown font tag 'FXF1'");

    const restored = await restoreResources(rewritten, original, [0]);
    expect(render(restored)).toBe('');
    expect(qpdfCheck(scratch(), restored).status).toBe(0);
    expect(pdfText(scratch(), restored)).toEqual(['Edited']);
    const structure = (await PdfFileStructure.parse(restored))!;
    const resources = structure.pageInherited(structure.pageNumberAt(0)!, '/Resources')!;
    expect(resources).toContain('/FXF1 6 0 R');
    expect(resources).not.toContain('/Length');
  });
});
