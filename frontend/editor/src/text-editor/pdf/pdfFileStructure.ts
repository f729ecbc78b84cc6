import { inflate, latin1, latin1Bytes } from './pdfBytes';
import {
  PdfStructureError,
  arrayItems,
  dictEnd,
  dictInt,
  dictName,
  dictRef,
  parseRef,
  skipSpace,
  valueSpan,
  type ValueSpan,
} from './pdfSyntax';

// A small reader of PDF files that indexes objects by scanning the bytes. It reads untrusted
// input: every length is checked against the file, nesting and object counts are bounded, and
// anything it cannot read safely answers null (or a PdfStructureError for a broken limit).

export { PdfStructureError };

/** The most indexed objects one file may hold. */
export const MAX_OBJECTS = 2_000_000;
/** How far past an object's start its "endobj" is searched. */
const BODY_SEARCH = 32 * 1024 * 1024;
const TREE_DEPTH = 64;
const NUMBER_TREE_DEPTH = 32;
/** The most objects one object stream may declare. */
const MAX_STREAM_OBJECTS = 100_000;
/** How many trailers are looked at, newest first. */
const MAX_TRAILERS = 1024;

type ObjectEntry = { gen: number; offset: number } | { gen: 0; body: string };

const OBJ_HEADER = /(?<!\d)(\d{1,10})[\0\t\n\f\r ]+(\d{1,5})[\0\t\n\f\r ]+obj/g;

export class PdfFileStructure {
  readonly bytes: Uint8Array;
  readonly src: string;
  rootNum = 0;
  usesXrefStream = false;
  startXref = -1;
  trailerId: string | null = null;
  /** The document information reference text of the newest trailer ("{n} {g} R"), if any. */
  infoRef: string | null = null;
  encrypted = false;
  readonly objects = new Map<number, ObjectEntry>();
  highestObjectNumber = 0;
  private readonly bodies = new Map<number, string>();
  private pages: number[] | null = null;

  private constructor(bytes: Uint8Array) {
    this.bytes = bytes;
    this.src = latin1(bytes);
  }

  /** Reads the file's structure; null when it is not a PDF this reader can handle. */
  static async parse(bytes: Uint8Array): Promise<PdfFileStructure | null> {
    const s = new PdfFileStructure(bytes);
    if (!s.indexObjects()) return null;
    s.readTrailer();
    if (!s.rootNum) return null;
    await s.readObjectStreams();
    return s;
  }

  private indexObjects(): boolean {
    const header = this.src.indexOf('%PDF-');
    if (header < 0 || header > 1024) return false;
    OBJ_HEADER.lastIndex = 0;
    for (let m = OBJ_HEADER.exec(this.src); m; m = OBJ_HEADER.exec(this.src)) {
      const num = Number(m[1]);
      if (this.objects.size >= MAX_OBJECTS && !this.objects.has(num)) {
        throw new PdfStructureError(`PDF holds more than ${MAX_OBJECTS} objects`);
      }
      this.objects.set(num, { gen: Number(m[2]), offset: m.index + m[0].length });
      if (num > this.highestObjectNumber) this.highestObjectNumber = num;
    }
    return this.objects.size > 0;
  }

  private readTrailer(): void {
    const src = this.src;
    const sx = src.lastIndexOf('startxref');
    if (sx >= 0) {
      const m = /^[\0\t\n\f\r ]*(\d{1,15})/.exec(src.slice(sx + 9, sx + 40));
      if (m) this.startXref = Number(m[1]);
    }
    if (this.startXref >= 0) {
      this.usesXrefStream = !src.startsWith('xref', this.startXref);
    }
    let size: number | null = null;
    // Newest trailer first; the first /ID wins, the first /Root ends the walk.
    let walked = 0;
    for (let at = src.lastIndexOf('trailer'); at >= 0 && walked < MAX_TRAILERS; at = at > 0 ? src.lastIndexOf('trailer', at - 1) : -1) {
      walked += 1;
      const text = src.slice(at + 7, at + 7 + 2048);
      const dict = text.slice(skipSpace(text, 0));
      const id = valueSpan(dict, '/ID');
      if (id && this.trailerId === null) this.trailerId = id.text;
      const root = dictRef(dict, '/Root');
      if (root !== null) {
        this.rootNum = root;
        size = dictInt(dict, '/Size');
        this.infoRef = valueSpan(dict, '/Info')?.text ?? null;
        break;
      }
    }
    if (!this.rootNum && this.usesXrefStream) {
      const xref = this.xrefStreamAt(this.startXref);
      if (xref) {
        this.rootNum = dictRef(xref.body, '/Root') ?? 0;
        if (this.trailerId === null) this.trailerId = valueSpan(xref.body, '/ID')?.text ?? null;
        size = dictInt(xref.body, '/Size');
        this.infoRef = valueSpan(xref.body, '/Info')?.text ?? null;
      }
    }
    if (!this.rootNum) {
      const m = /\/Root[\0\t\n\f\r ]*(\d+)[\0\t\n\f\r ]+\d+[\0\t\n\f\r ]+R/.exec(src);
      if (m) this.rootNum = Number(m[1]);
    }
    if (this.trailerId === null) {
      const at = src.indexOf('/ID');
      if (at >= 0) this.trailerId = valueSpan(`<<${src.slice(at, at + 512)}>>`, '/ID')?.text ?? null;
      if (this.trailerId !== null && !this.trailerId.startsWith('[')) this.trailerId = null;
    }
    if (size !== null && size - 1 > this.highestObjectNumber && size <= MAX_OBJECTS * 4) {
      this.highestObjectNumber = size - 1;
    }
    this.encrypted = /\/Encrypt[\0\t\n\f\r ]*(\d+[\0\t\n\f\r ]+\d+[\0\t\n\f\r ]+R|<<)/.test(src);
  }

  /** The object whose header sits at a file offset (a cross-reference stream), if any. */
  private xrefStreamAt(offset: number): { num: number; body: string } | null {
    if (offset < 0 || offset >= this.src.length) return null;
    const m = /^(\d{1,10})[\0\t\n\f\r ]+\d{1,5}[\0\t\n\f\r ]+obj/.exec(this.src.slice(offset, offset + 40));
    if (!m) return null;
    const num = Number(m[1]);
    const body = this.objectBody(num);
    return body !== null && dictName(body, '/Type') === '/XRef' ? { num, body } : null;
  }

  /** Object numbers the newest cross-reference stream lists as compressed (entry type 2). */
  private async compressedInNewestXref(): Promise<Set<number>> {
    const out = new Set<number>();
    if (!this.usesXrefStream) return out;
    const xref = this.xrefStreamAt(this.startXref);
    if (!xref) return out;
    const widths = arrayItems(valueSpan(xref.body, '/W')?.text ?? '').map(Number);
    if (widths.length !== 3 || widths.some((w) => !Number.isInteger(w) || w < 0 || w > 8)) return out;
    const rowSize = widths[0] + widths[1] + widths[2];
    if (rowSize === 0) return out;
    const size = dictInt(xref.body, '/Size') ?? 0;
    const indexText = valueSpan(xref.body, '/Index')?.text;
    const index = indexText ? arrayItems(indexText).map(Number) : [0, size];
    const data = await this.streamData(xref.num);
    if (!data) return out;
    let row = 0;
    for (let k = 0; k + 1 < index.length; k += 2) {
      const first = index[k];
      const count = index[k + 1];
      if (!Number.isInteger(first) || !Number.isInteger(count) || first < 0 || count < 0) break;
      for (let j = 0; j < count; j += 1, row += 1) {
        const at = row * rowSize;
        if (at + rowSize > data.length) return out;
        const field = (from: number, width: number): number => {
          let v = 0;
          for (let b = 0; b < width; b += 1) v = v * 256 + data[at + from + b];
          return v;
        };
        const type = widths[0] === 0 ? 1 : field(0, widths[0]);
        if (type === 2) out.add(first + j);
      }
    }
    return out;
  }

  private async readObjectStreams(): Promise<void> {
    const compressed = await this.compressedInNewestXref();
    for (const num of this.objectStreamNumbers()) {
      const body = this.objectBody(num);
      if (body === null || dictName(body, '/Type') !== '/ObjStm') continue;
      const n = dictInt(body, '/N');
      const first = dictInt(body, '/First');
      if (n === null || first === null || n < 0 || n > MAX_STREAM_OBJECTS || first < 0) continue;
      const data = await this.streamData(num);
      if (!data || first > data.length) continue;
      const text = latin1(data);
      const header = text.slice(0, first).trim().split(/[\0\t\n\f\r ]+/).map(Number);
      const pairs: [number, number][] = [];
      for (let k = 0; k + 1 < header.length && pairs.length < n; k += 2) {
        const [objNum, rel] = [header[k], header[k + 1]];
        if (!Number.isInteger(objNum) || !Number.isInteger(rel) || objNum < 0 || rel < 0) break;
        if (first + rel > text.length) break;
        pairs.push([objNum, first + rel]);
      }
      pairs.forEach(([objNum, start], k) => {
        const next = k + 1 < pairs.length ? Math.max(start, pairs[k + 1][1]) : text.length;
        const existing = this.objects.get(objNum);
        if (existing && 'offset' in existing && !compressed.has(objNum)) return;
        if (!existing && this.objects.size >= MAX_OBJECTS) {
          throw new PdfStructureError(`PDF holds more than ${MAX_OBJECTS} objects`);
        }
        this.objects.set(objNum, { gen: 0, body: text.slice(start, next).trim() });
        this.bodies.delete(objNum);
        if (objNum > this.highestObjectNumber) this.highestObjectNumber = objNum;
      });
    }
  }

  /** Objects whose dictionary mentions /ObjStm: each mention is mapped to the object it stands in. */
  private objectStreamNumbers(): number[] {
    const starts = [...this.objects.entries()]
      .flatMap(([num, e]) => ('offset' in e ? [[e.offset, num] as const] : []))
      .sort((x, y) => x[0] - y[0]);
    const found = new Set<number>();
    const mention = /\/ObjStm/g;
    for (let m = mention.exec(this.src); m; m = mention.exec(this.src)) {
      let lo = 0;
      let hi = starts.length - 1;
      let hit = -1;
      while (lo <= hi) {
        const mid = (lo + hi) >> 1;
        if (starts[mid][0] <= m.index) {
          hit = mid;
          lo = mid + 1;
        } else hi = mid - 1;
      }
      if (hit >= 0) found.add(starts[hit][1]);
    }
    return [...found];
  }

  hasObject(num: number): boolean {
    return this.objects.has(num);
  }

  generationOf(num: number): number {
    return this.objects.get(num)?.gen ?? 0;
  }

  /** File offset just after the object's "obj" keyword, or -1 for objects of object streams. */
  bodyOffset(num: number): number {
    const e = this.objects.get(num);
    return e && 'offset' in e ? e.offset : -1;
  }

  /** The object's text between "obj" and "endobj" (trimmed), or null. */
  objectBody(num: number): string | null {
    const cached = this.bodies.get(num);
    if (cached !== undefined) return cached;
    const e = this.objects.get(num);
    if (!e) return null;
    let body: string;
    if ('body' in e) body = e.body;
    else {
      const end = this.src.indexOf('endobj', e.offset);
      if (end < 0 || end - e.offset > BODY_SEARCH) return null;
      body = this.src.slice(e.offset, end).trim();
    }
    this.bodies.set(num, body);
    return body;
  }

  /** A referenced object's body, or the direct value text of the key. */
  resolve(body: string, key: string): string | null {
    const span = valueSpan(body, key);
    if (!span) return null;
    const ref = parseRef(span.text);
    return ref === null ? span.text : this.objectBody(ref);
  }

  valueSpan(body: string, key: string): ValueSpan | null {
    return valueSpan(body, key);
  }

  dictRef(body: string, key: string): number | null {
    return dictRef(body, key);
  }

  dictInt(body: string, key: string): number | null {
    return dictInt(body, key);
  }

  dictName(body: string, key: string): string | null {
    return dictName(body, key);
  }

  /** Raw stream bytes of an object indexed at a file offset, or null. */
  private rawStream(num: number): { dict: string; data: Uint8Array } | null {
    const offset = this.bodyOffset(num);
    const body = this.objectBody(num);
    if (offset < 0 || body === null) return null;
    const close = dictEnd(body);
    if (close < 0) return null;
    const dict = body.slice(0, close);
    const kw = skipSpace(body, close);
    if (!body.startsWith('stream', kw)) return null;
    // The body was trimmed; find where it starts in the file.
    const bodyStart = skipSpace(this.src, offset);
    let dataStart = bodyStart + kw + 6;
    if (this.src.charCodeAt(dataStart) === 0x0d) dataStart += 1;
    if (this.src.charCodeAt(dataStart) === 0x0a) dataStart += 1;
    const endstream = this.src.indexOf('endstream', dataStart);
    if (endstream < 0) return null;
    let length = dictInt(dict, '/Length');
    const lengthRef = dictRef(dict, '/Length');
    if (length === null && lengthRef !== null && lengthRef !== num) {
      const target = this.objectBody(lengthRef);
      if (target !== null && /^\d+$/.test(target)) length = Number(target);
    }
    let dataEnd: number;
    if (length !== null && length >= 0 && dataStart + length <= endstream) dataEnd = dataStart + length;
    else {
      dataEnd = endstream;
      while (dataEnd > dataStart && (this.src.charCodeAt(dataEnd - 1) === 0x0a || this.src.charCodeAt(dataEnd - 1) === 0x0d)) {
        dataEnd -= 1;
      }
    }
    return { dict, data: this.bytes.subarray(dataStart, dataEnd) };
  }

  /** The decoded stream data (no filter, or Flate only), or null. */
  async streamData(num: number): Promise<Uint8Array | null> {
    const raw = this.rawStream(num);
    if (!raw) return null;
    const filter = valueSpan(raw.dict, '/Filter');
    let passes = 0;
    if (filter) {
      const names = filter.text.startsWith('[') ? arrayItems(filter.text) : [filter.text];
      if (names.length === 0 || names.length > 8 || names.some((n) => n !== '/FlateDecode')) return null;
      passes = names.length;
    }
    let data: Uint8Array | null = raw.data;
    for (let k = 0; k < passes && data; k += 1) data = await inflate(data);
    if (!data || passes === 0) return data;
    let parms = valueSpan(raw.dict, '/DecodeParms')?.text ?? null;
    if (parms?.startsWith('[')) parms = arrayItems(parms).find((p) => p.startsWith('<<')) ?? null;
    if (parms && parms.startsWith('<<')) {
      const predictor = dictInt(parms, '/Predictor') ?? 1;
      if (predictor >= 10) {
        return undoPngPredictor(
          data,
          dictInt(parms, '/Colors') ?? 1,
          dictInt(parms, '/BitsPerComponent') ?? 8,
          dictInt(parms, '/Columns') ?? 1,
        );
      }
    }
    return data;
  }

  /** Page object numbers in document order (computed once). */
  pageNumbers(): number[] {
    if (this.pages) return this.pages;
    const pages: number[] = [];
    const seen = new Set<number>();
    const root = this.objectBody(this.rootNum);
    const walk = (num: number, depth: number): void => {
      if (depth > TREE_DEPTH || seen.has(num)) return;
      seen.add(num);
      const body = this.objectBody(num);
      if (body === null) return;
      const kids = this.resolve(body, '/Kids');
      if (dictName(body, '/Type') === '/Page' || kids === null) {
        pages.push(num);
        return;
      }
      for (const item of arrayItems(kids)) {
        const ref = parseRef(item);
        if (ref !== null) walk(ref, depth + 1);
      }
    };
    const top = root === null ? null : dictRef(root, '/Pages');
    if (top !== null) walk(top, 0);
    this.pages = pages;
    return pages;
  }

  pageNumberAt(index: number): number | null {
    return this.pageNumbers()[index] ?? null;
  }

  /** A page attribute, looked up through the /Parent chain. */
  pageInherited(pageNum: number, key: string): string | null {
    let num: number | null = pageNum;
    const seen = new Set<number>();
    for (let k = 0; k <= TREE_DEPTH && num !== null && !seen.has(num); k += 1) {
      seen.add(num);
      const body = this.objectBody(num);
      if (body === null) return null;
      const value = this.resolve(body, key);
      if (value !== null) return value;
      num = dictRef(body, '/Parent');
    }
    return null;
  }

  /** The content stream object numbers of a page body (a single reference or an array of them). */
  contentRefs(pageBody: string): number[] {
    const span = valueSpan(pageBody, '/Contents');
    if (!span) return [];
    const direct = parseRef(span.text);
    if (direct !== null) {
      const target = this.objectBody(direct);
      if (target !== null && target.trimStart().startsWith('[')) return refsOf(target);
      return [direct];
    }
    return refsOf(span.text);
  }

  /** The page's decoded content streams, each followed by a line feed; null when one cannot be read. */
  async pageContent(pageNum: number): Promise<Uint8Array | null> {
    const body = this.objectBody(pageNum);
    if (body === null) return null;
    const parts: string[] = [];
    for (const ref of this.contentRefs(body)) {
      const data = await this.streamData(ref);
      if (!data) return null;
      parts.push(latin1(data), '\n');
    }
    return latin1Bytes(parts.join(''));
  }

  /** A number tree's value for a number, the tree standing under key in object rootNum. */
  numberTreeEntry(rootNum: number, key: string, number: number): string | null {
    const holder = this.objectBody(rootNum);
    if (holder === null) return null;
    const top = valueSpan(holder, key);
    if (!top) return null;
    const seen = new Set<number>();
    const search = (nodeText: string, depth: number): string | null => {
      if (depth > NUMBER_TREE_DEPTH) return null;
      const nums = this.resolveText(nodeText, '/Nums');
      if (nums !== null) {
        const items = arrayItems(nums);
        for (let k = 0; k + 1 < items.length; k += 2) if (Number(items[k]) === number) return items[k + 1];
      }
      const kids = this.resolveText(nodeText, '/Kids');
      if (kids === null) return null;
      for (const item of arrayItems(kids)) {
        const ref = parseRef(item);
        if (ref === null || seen.has(ref)) continue;
        seen.add(ref);
        const kid = this.objectBody(ref);
        if (kid === null) continue;
        const limits = arrayItems(this.resolveText(kid, '/Limits') ?? '').map(Number);
        if (limits.length === 2 && limits.every(Number.isFinite) && (number < limits[0] || number > limits[1])) continue;
        const found = search(kid, depth + 1);
        if (found !== null) return found;
      }
      return null;
    };
    const ref = parseRef(top.text);
    if (ref !== null) seen.add(ref);
    const root = ref === null ? top.text : this.objectBody(ref);
    return root === null ? null : search(root, 0);
  }

  /** The structure parent tree's array for a page: its object number when referenced, and its text. */
  parentTreeArray(structTreeRoot: number, structParents: number): { ref: number | null; text: string } | null {
    const entry = this.numberTreeEntry(structTreeRoot, '/ParentTree', structParents);
    if (entry === null) return null;
    const ref = parseRef(entry);
    const text = ref === null ? entry : this.objectBody(ref);
    return text === null ? null : { ref, text };
  }

  private resolveText(body: string, key: string): string | null {
    return this.resolve(body, key);
  }
}

function refsOf(arrayText: string): number[] {
  const out: number[] = [];
  for (const item of arrayItems(arrayText)) {
    const ref = parseRef(item);
    if (ref !== null) out.push(ref);
  }
  return out;
}

/** Undoes the PNG row predictors (None, Sub, Up, Average, Paeth). */
export function undoPngPredictor(data: Uint8Array, colors: number, bits: number, columns: number): Uint8Array | null {
  if (colors < 1 || colors > 32 || ![1, 2, 4, 8, 16].includes(bits) || columns < 1 || columns > 1 << 20) return null;
  const bpp = Math.max(1, Math.ceil((colors * bits) / 8));
  const rowLen = Math.ceil((colors * bits * columns) / 8);
  const rows = Math.floor(data.length / (rowLen + 1));
  const out = new Uint8Array(rows * rowLen);
  for (let r = 0; r < rows; r += 1) {
    const type = data[r * (rowLen + 1)];
    const src = r * (rowLen + 1) + 1;
    const dst = r * rowLen;
    for (let x = 0; x < rowLen; x += 1) {
      const raw = data[src + x];
      const left = x >= bpp ? out[dst + x - bpp] : 0;
      const up = r > 0 ? out[dst - rowLen + x] : 0;
      const upLeft = r > 0 && x >= bpp ? out[dst - rowLen + x - bpp] : 0;
      let v: number;
      switch (type) {
        case 0:
          v = raw;
          break;
        case 1:
          v = raw + left;
          break;
        case 2:
          v = raw + up;
          break;
        case 3:
          v = raw + ((left + up) >> 1);
          break;
        case 4: {
          const p = left + up - upLeft;
          const pa = Math.abs(p - left);
          const pb = Math.abs(p - up);
          const pc = Math.abs(p - upLeft);
          v = raw + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
          break;
        }
        default:
          return null;
      }
      out[dst + x] = v & 0xff;
    }
  }
  return out;
}
