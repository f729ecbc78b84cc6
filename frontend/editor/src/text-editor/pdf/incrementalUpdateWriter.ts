import { concatBytes, deflate, latin1, latin1Bytes } from './pdfBytes';
import { PdfFileStructure } from './pdfFileStructure';
import { setDictValue } from './pdfSyntax';

// Appends changed and new objects to a PDF as an incremental update: the original bytes stay
// untouched in front (so signed revisions keep their signatures), followed by the objects and a
// cross-reference section of the same kind as the file's own.

export interface UpdatedObject {
  num: number;
  body: Uint8Array;
}

function pad(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

/** Runs of consecutive numbers: [[first, count], …] of sorted numbers. */
function runsOf(nums: readonly number[]): [number, number][] {
  const runs: [number, number][] = [];
  for (const n of nums) {
    const last = runs[runs.length - 1];
    if (last && last[0] + last[1] === n) last[1] += 1;
    else runs.push([n, 1]);
  }
  return runs;
}

export class IncrementalUpdateWriter {
  /**
   * The file with the objects appended, or null when the file cannot be extended (no
   * cross-reference offset, the same object twice, or an encrypted file whose new objects would
   * be read as encrypted).
   */
  static write(structure: PdfFileStructure, objects: readonly UpdatedObject[]): Uint8Array | null {
    if (objects.length === 0) return structure.bytes;
    if (structure.startXref < 0 || structure.encrypted) return null;
    const sorted = [...objects].sort((x, y) => x.num - y.num);
    for (let k = 0; k < sorted.length; k += 1) {
      const num = sorted[k].num;
      if (!Number.isInteger(num) || num < 1 || (k > 0 && sorted[k - 1].num === num)) return null;
    }
    const parts: Uint8Array[] = [structure.bytes, latin1Bytes('\n')];
    let offset = structure.bytes.length + 1;
    const entries: { num: number; gen: number; offset: number }[] = [];
    for (const obj of sorted) {
      const gen = structure.hasObject(obj.num) ? structure.generationOf(obj.num) : 0;
      const head = latin1Bytes(`${obj.num} ${gen} obj\n`);
      const tail = latin1Bytes('\nendobj\n');
      entries.push({ num: obj.num, gen, offset });
      parts.push(head, obj.body, tail);
      offset += head.length + obj.body.length + tail.length;
    }
    const largestNew = sorted[sorted.length - 1].num;
    const extra = [
      `/Root ${structure.rootNum} 0 R`,
      structure.infoRef ? `/Info ${structure.infoRef}` : '',
      `/Prev ${structure.startXref}`,
      structure.trailerId ? `/ID ${structure.trailerId}` : '',
    ]
      .filter(Boolean)
      .join(' ');
    if (!structure.usesXrefStream) {
      const size = Math.max(structure.highestObjectNumber + 1, largestNew + 1);
      const lines = ['xref\n'];
      const byNum = new Map(entries.map((e) => [e.num, e]));
      for (const [first, count] of runsOf(entries.map((e) => e.num))) {
        lines.push(`${first} ${count}\n`);
        for (let n = first; n < first + count; n += 1) {
          const e = byNum.get(n)!;
          lines.push(`${pad(e.offset, 10)} ${pad(e.gen, 5)} n \n`);
        }
      }
      lines.push(`trailer\n<< /Size ${size} ${extra} >>\nstartxref\n${offset}\n%%EOF\n`);
      parts.push(latin1Bytes(lines.join('')));
      return concatBytes(parts);
    }
    const xrefNum = Math.max(structure.highestObjectNumber, largestNew) + 1;
    const size = xrefNum + 1;
    const all = [...entries, { num: xrefNum, gen: 0, offset }];
    const rows = new Uint8Array(all.length * 7);
    all.forEach((e, k) => {
      const at = k * 7;
      rows[at] = 1;
      rows[at + 1] = (e.offset >>> 24) & 0xff;
      rows[at + 2] = (e.offset >>> 16) & 0xff;
      rows[at + 3] = (e.offset >>> 8) & 0xff;
      rows[at + 4] = e.offset & 0xff;
      rows[at + 5] = (e.gen >>> 8) & 0xff;
      rows[at + 6] = e.gen & 0xff;
    });
    const index = runsOf(all.map((e) => e.num))
      .map(([first, count]) => `${first} ${count}`)
      .join(' ');
    parts.push(
      latin1Bytes(
        `${xrefNum} 0 obj\n<< /Type /XRef /W [1 4 2] /Index [${index}] /Size ${size} ${extra} /Length ${rows.length} >>\nstream\n`,
      ),
      rows,
      latin1Bytes(`\nendstream\nendobj\nstartxref\n${offset}\n%%EOF\n`),
    );
    return concatBytes(parts);
  }
}

/** A stream object body from dictionary entries ("/Key value" texts) and data, Flate-compressed when possible. */
export async function streamObjectBody(data: Uint8Array, entries: readonly string[] = []): Promise<Uint8Array> {
  const packed = await deflate(data);
  const dict = [...entries, ...(packed ? ['/Filter /FlateDecode'] : []), `/Length ${(packed ?? data).length}`];
  return concatBytes([latin1Bytes(`<< ${dict.join(' ')} >>\nstream\n`), packed ?? data, latin1Bytes('\nendstream')]);
}

/** An object body with one dictionary key set to a value text. */
export function withDictValue(body: string, key: string, value: string): Uint8Array {
  return latin1Bytes(setDictValue(body, key, value));
}

/**
 * Joins the content streams of every page whose /Contents is an array of two or more readable
 * streams into one new compressed stream, appended as one incremental update. Answers the
 * original bytes when nothing is to be done or it cannot be done safely.
 */
export async function mergeContentArrays(bytes: Uint8Array): Promise<Uint8Array> {
  const structure = await PdfFileStructure.parse(bytes);
  if (!structure || structure.encrypted) return bytes;
  const updates: UpdatedObject[] = [];
  let next = structure.highestObjectNumber + 1;
  for (const pageNum of structure.pageNumbers()) {
    const body = structure.objectBody(pageNum);
    if (body === null) continue;
    const span = structure.valueSpan(body, '/Contents');
    const refs = structure.contentRefs(body);
    if (!span || refs.length < 2) continue;
    const pieces: string[] = [];
    let readable = true;
    for (const ref of refs) {
      const data = await structure.streamData(ref);
      if (!data) {
        readable = false;
        break;
      }
      pieces.push(latin1(data));
    }
    if (!readable) continue;
    const streamNum = next;
    next += 1;
    updates.push({ num: streamNum, body: await streamObjectBody(latin1Bytes(pieces.join('\n'))) });
    updates.push({ num: pageNum, body: withDictValue(body, '/Contents', `${streamNum} 0 R`) });
  }
  if (updates.length === 0) return bytes;
  return IncrementalUpdateWriter.write(structure, updates) ?? bytes;
}
