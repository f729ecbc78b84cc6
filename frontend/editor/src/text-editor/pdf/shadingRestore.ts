import { latin1, latin1Bytes } from './pdfBytes';
import { tokenizeContent, type ContentOp } from './contentTokens';
import { IncrementalUpdateWriter, streamObjectBody, withDictValue, type UpdatedObject } from './incrementalUpdateWriter';
import { PdfFileStructure } from './pdfFileStructure';
import { valueSpan } from './pdfSyntax';

// When the engine rewrites a page's content it drops shading paints ("sh"). This puts them back
// from the original file: the shadings with the state around them become a background stream
// (before the first text) and a foreground stream (after it) around the engine's new content.

const PATH_BUILD = new Set(['m', 'l', 'c', 'v', 'y', 'h', 're', 'W', 'W*']);
const PATH_PAINT = new Set(['S', 's', 'f', 'F', 'f*', 'B', 'B*', 'b', 'b*', 'n']);
const TEXT_SHOW = new Set(['Tj', 'TJ', "'", '"']);
const COLOUR_PATTERN = new Set(['sc', 'scn', 'SC', 'SCN']);

interface Part {
  ops: string[];
  shadings: Set<string>;
  states: Set<string>;
  patterns: Set<string>;
  paints: number;
}

const emptyPart = (): Part => ({ ops: [], shadings: new Set(), states: new Set(), patterns: new Set(), paints: 0 });

/** The shading paints of a page's content with the state around them, before and after the first text. */
export function shadingParts(content: string): { background: Part; foreground: Part } {
  const background = emptyPart();
  const foreground = emptyPart();
  let part = background;
  let inText = false;
  const text = (o: ContentOp): string => [...o.operands, o.op].join(' ');
  for (const o of tokenizeContent(content)) {
    if (o.op === 'BT') {
      inText = true;
      continue;
    }
    if (o.op === 'ET') {
      inText = false;
      continue;
    }
    if (TEXT_SHOW.has(o.op)) {
      part = foreground;
      continue;
    }
    if (inText) continue;
    if (o.op === 'sh') {
      part.ops.push(text(o));
      part.shadings.add(o.operands[0] ?? '');
      part.paints += 1;
    } else if (o.op === 'q' || o.op === 'Q' || o.op === 'cm' || o.op === 'cs' || o.op === 'CS') {
      part.ops.push(text(o));
    } else if (o.op === 'gs') {
      part.ops.push(text(o));
      part.states.add(o.operands[0] ?? '');
    } else if (COLOUR_PATTERN.has(o.op) && o.operands[o.operands.length - 1]?.startsWith('/')) {
      part.ops.push(text(o));
      part.patterns.add(o.operands[o.operands.length - 1]);
    } else if (PATH_BUILD.has(o.op)) {
      part.ops.push(text(o));
    } else if (PATH_PAINT.has(o.op)) {
      // Painting is left out, but a clipping path set up with it must still take effect.
      part.ops.push('n');
    }
  }
  return { background, foreground };
}

/** The part's operators wrapped in q … Q, with its save/restore nesting balanced. */
function balanced(part: Part): string {
  let depth = 0;
  const out: string[] = ['q'];
  for (const op of part.ops) {
    if (op === 'Q') {
      if (depth === 0) continue;
      depth -= 1;
    } else if (op === 'q') depth += 1;
    out.push(op);
  }
  for (; depth > 0; depth -= 1) out.push('Q');
  out.push('Q');
  return `${out.join('\n')}\n`;
}

function resourceNames(structure: PdfFileStructure, pageNum: number, category: string): Set<string> {
  const resources = structure.pageInherited(pageNum, '/Resources');
  if (resources === null) return new Set();
  const dict = structure.resolve(resources, category);
  if (dict === null) return new Set();
  const names = new Set<string>();
  const re = /\/([^\s/<>[\]()]+)/g;
  // Top-level keys only: walk the dictionary's own entries.
  for (let m = re.exec(dict); m; m = re.exec(dict)) {
    const key = `/${m[1]}`;
    if (valueSpan(dict, key)) names.add(key);
  }
  return names;
}

/** Puts shading paints back on the regenerated pages; answers the saved bytes when nothing can be done. */
export async function restoreShadings(savedBytes: Uint8Array, originalBytes: Uint8Array, pages: readonly number[]): Promise<Uint8Array> {
  const saved = await PdfFileStructure.parse(savedBytes);
  const original = await PdfFileStructure.parse(originalBytes);
  if (!saved || !original || saved.encrypted || original.encrypted) return savedBytes;
  const updates: UpdatedObject[] = [];
  let next = saved.highestObjectNumber + 1;
  for (const index of pages) {
    const origPage = original.pageNumberAt(index);
    const savedPage = saved.pageNumberAt(index);
    if (origPage === null || savedPage === null) continue;
    const content = await original.pageContent(origPage);
    if (!content) continue;
    const { background, foreground } = shadingParts(latin1(content));
    const shadings = resourceNames(saved, savedPage, '/Shading');
    const states = resourceNames(saved, savedPage, '/ExtGState');
    const patterns = resourceNames(saved, savedPage, '/Pattern');
    const usable = (p: Part): boolean =>
      p.paints > 0 &&
      [...p.shadings].every((n) => shadings.has(n)) &&
      [...p.states].every((n) => states.has(n)) &&
      [...p.patterns].every((n) => patterns.has(n));
    const body = saved.objectBody(savedPage);
    if (body === null || (!usable(background) && !usable(foreground))) continue;
    const current = saved.contentRefs(body).map((r) => `${r} 0 R`);
    const contents: string[] = [];
    if (usable(background)) {
      updates.push({ num: next, body: await streamObjectBody(latin1Bytes(balanced(background))) });
      contents.push(`${next} 0 R`);
      next += 1;
    }
    contents.push(...current);
    if (usable(foreground)) {
      updates.push({ num: next, body: await streamObjectBody(latin1Bytes(balanced(foreground))) });
      contents.push(`${next} 0 R`);
      next += 1;
    }
    updates.push({ num: savedPage, body: withDictValue(body, '/Contents', `[${contents.join(' ')}]`) });
  }
  if (!updates.length) return savedBytes;
  return IncrementalUpdateWriter.write(saved, updates) ?? savedBytes;
}
