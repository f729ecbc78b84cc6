import { latin1, latin1Bytes } from './pdfBytes';
import { tokenizeContent } from './contentTokens';
import { IncrementalUpdateWriter, streamObjectBody, type UpdatedObject } from './incrementalUpdateWriter';
import { PdfFileStructure } from './pdfFileStructure';
import { arrayItems, dictInt, dictRef, parseRef, setDictValue, skipSpace, skipValue, valueSpan } from './pdfSyntax';

// When the engine rewrites a tagged page, marked-content ids can end up duplicated (a split
// object repeats its mark) or gone. This mends the saved file: duplicates get fresh ids that
// point at the same structure element, and ids that vanished are taken out of the structure.

const NUMBER_TREE_DEPTH = 32;

interface Site {
  stream: number;
  mcid: number;
  /** Where the id's digits stand in the decoded stream text; null for ids given through /Properties. */
  numStart: number | null;
  numEnd: number | null;
}

/** The marked-content sites of a page's content streams. */
async function markedSites(structure: PdfFileStructure, pageNum: number): Promise<Site[] | null> {
  const body = structure.objectBody(pageNum);
  if (body === null) return null;
  const resources = structure.pageInherited(pageNum, '/Resources');
  const properties = resources === null ? null : structure.resolve(resources, '/Properties');
  const sites: Site[] = [];
  for (const stream of structure.contentRefs(body)) {
    const data = await structure.streamData(stream);
    if (!data) return null;
    const text = latin1(data);
    for (const op of tokenizeContent(text)) {
      if (op.op !== 'BDC' || op.operands.length < 2) continue;
      const prop = op.operands[op.operands.length - 1];
      if (prop.startsWith('<<')) {
        const span = valueSpan(prop, '/MCID');
        if (!span || !/^\d+$/.test(span.text)) continue;
        // Find the operand in the stream text to know where its digits are.
        const at = text.indexOf(prop, op.start);
        if (at < 0) continue;
        sites.push({ stream, mcid: Number(span.text), numStart: at + span.start, numEnd: at + span.end });
      } else if (prop.startsWith('/') && properties !== null) {
        const named = structure.resolve(properties, prop);
        const mcid = named === null ? null : dictInt(named, '/MCID');
        if (mcid !== null) sites.push({ stream, mcid, numStart: null, numEnd: null });
      }
    }
  }
  return sites;
}

/** Adds a marked-content id to a /K value right after another one; null when /K has no such entry. */
export function insertKid(k: string, oldId: number, entry: string): string | null {
  const t = k.trim();
  const isOld = (item: string): boolean =>
    item.trim() === String(oldId) || (item.startsWith('<<') && dictInt(item, '/MCID') === oldId);
  if (/^\d+$/.test(t) || t.startsWith('<<')) return isOld(t) ? `[${t} ${entry}]` : null;
  if (!t.startsWith('[')) return null;
  const items = arrayItems(t);
  const at = items.findIndex(isOld);
  if (at < 0) return null;
  items.splice(at + 1, 0, entry);
  return `[${items.join(' ')}]`;
}

/** Takes a marked-content id of one page out of a /K value (references into streams are left). */
export function removeKid(k: string, id: number, pageNum: number, elementPage: number | null): string {
  const t = k.trim();
  const matches = (item: string): boolean => {
    const s = item.trim();
    if (/^\d+$/.test(s)) return Number(s) === id && elementPage === pageNum;
    if (!s.startsWith('<<') || dictInt(s, '/MCID') !== id || valueSpan(s, '/Stm')) return false;
    const pg = dictRef(s, '/Pg');
    return pg === null ? elementPage === pageNum : pg === pageNum;
  };
  if (!t.startsWith('[')) return matches(t) ? '[]' : k;
  const items = arrayItems(t);
  const kept = items.filter((item) => !matches(item));
  return kept.length === items.length ? k : `[${kept.join(' ')}]`;
}

/** The number tree node (object number) whose /Nums holds the number, with the value's span in its body. */
function numsHolder(
  structure: PdfFileStructure,
  bodyOf: (num: number) => string | null,
  nodeNum: number,
  number: number,
  depth = 0,
  seen = new Set<number>(),
): { num: number; start: number; end: number } | null {
  if (depth > NUMBER_TREE_DEPTH || seen.has(nodeNum)) return null;
  seen.add(nodeNum);
  const body = bodyOf(nodeNum);
  if (body === null) return null;
  const nums = valueSpan(body, '/Nums');
  if (nums && nums.text.startsWith('[')) {
    // Walk the array's items keeping their offsets.
    let i = nums.start + 1;
    let key: number | null = null;
    const end = nums.end - 1;
    while (i < end) {
      i = skipSpace(body, i);
      if (i >= end) break;
      const itemEnd = Math.max(i + 1, skipValue(body, i));
      const text = body.slice(i, itemEnd);
      if (key === null) key = Number(text);
      else {
        if (key === number) return { num: nodeNum, start: i, end: itemEnd };
        key = null;
      }
      i = itemEnd;
    }
  }
  const kids = structure.resolve(body, '/Kids');
  for (const item of kids ? arrayItems(kids) : []) {
    const ref = parseRef(item);
    if (ref === null) continue;
    const found = numsHolder(structure, bodyOf, ref, number, depth + 1, seen);
    if (found) return found;
  }
  return null;
}

/** Mends marked-content ids of the regenerated pages; answers the saved bytes when nothing can be done. */
export async function repairMarkedContent(savedBytes: Uint8Array, options: { pages: readonly number[]; original: Uint8Array }): Promise<Uint8Array> {
  const saved = await PdfFileStructure.parse(savedBytes);
  const original = await PdfFileStructure.parse(options.original);
  if (!saved || saved.encrypted) return savedBytes;
  const catalog = saved.objectBody(saved.rootNum);
  const structRoot = catalog === null ? null : dictRef(catalog, '/StructTreeRoot');
  const structBody = structRoot === null ? null : saved.objectBody(structRoot);
  const parentTreeRef = structBody === null ? null : dictRef(structBody, '/ParentTree');
  if (structRoot === null || parentTreeRef === null) return savedBytes;

  // Streams used by more than one page are never rewritten for one of them.
  const users = new Map<number, number>();
  for (const p of saved.pageNumbers()) {
    const body = saved.objectBody(p);
    for (const s of body === null ? [] : saved.contentRefs(body)) users.set(s, (users.get(s) ?? 0) + 1);
  }

  const changed = new Map<number, string>();
  const bodyOf = (num: number): string | null => changed.get(num) ?? saved.objectBody(num);
  const updates: UpdatedObject[] = [];
  for (const index of options.pages) {
    const pageNum = saved.pageNumberAt(index);
    const pageBody = pageNum === null ? null : saved.objectBody(pageNum);
    const structParents = pageBody === null ? null : dictInt(pageBody, '/StructParents');
    if (pageNum === null || pageBody === null || structParents === null) continue;
    if (saved.contentRefs(pageBody).some((s) => (users.get(s) ?? 0) > 1)) continue;
    const holder = numsHolder(saved, bodyOf, parentTreeRef, structParents);
    if (!holder) continue;
    const entryText = (bodyOf(holder.num) ?? '').slice(holder.start, holder.end);
    const arrayRef = parseRef(entryText);
    const arrayText = arrayRef === null ? entryText : bodyOf(arrayRef);
    if (arrayText === null || !arrayText.trim().startsWith('[')) continue;
    const slots = arrayItems(arrayText);
    const sites = await markedSites(saved, pageNum);
    if (!sites) continue;

    const inUse = new Set(sites.map((s) => s.mcid));
    let next = Math.max(slots.length, ...[...inUse].map((id) => id + 1));
    const seen = new Set(sites.filter((s) => s.numStart === null).map((s) => s.mcid));
    const streamEdits = new Map<number, { start: number; end: number; id: number }[]>();
    let touched = false;
    const elementEdit = (ref: number, edit: (k: string, elementPage: number | null) => string | null): void => {
      const el = bodyOf(ref);
      const k = el === null ? null : valueSpan(el, '/K');
      if (el === null || !k) return;
      const nextK = edit(k.text, dictRef(el, '/Pg'));
      if (nextK !== null && nextK !== k.text) changed.set(ref, setDictValue(el, '/K', nextK));
    };
    for (const site of sites) {
      if (site.numStart === null) continue;
      if (!seen.has(site.mcid)) {
        seen.add(site.mcid);
        continue;
      }
      const id = next;
      next += 1;
      const list = streamEdits.get(site.stream) ?? [];
      list.push({ start: site.numStart, end: site.numEnd!, id });
      streamEdits.set(site.stream, list);
      while (slots.length < id) slots.push('null');
      const owner = slots[site.mcid] ?? 'null';
      slots[id] = owner;
      const ownerRef = parseRef(owner);
      if (ownerRef !== null) {
        elementEdit(ownerRef, (k, elementPage) =>
          insertKid(k, site.mcid, elementPage === pageNum ? String(id) : `<< /Type /MCR /Pg ${pageNum} 0 R /MCID ${id} >>`),
        );
      }
      touched = true;
    }

    // Ids the page had in the original file but has no more.
    const originalPage = original?.pageNumberAt(index) ?? null;
    const before = original && originalPage !== null ? await markedSites(original, originalPage) : null;
    for (const id of new Set((before ?? []).map((s) => s.mcid))) {
      if (inUse.has(id) || id >= slots.length || slots[id] === 'null') continue;
      const ref = parseRef(slots[id]);
      slots[id] = 'null';
      if (ref !== null) elementEdit(ref, (k, elementPage) => removeKid(k, id, pageNum, elementPage));
      touched = true;
    }
    if (!touched) continue;

    for (const [stream, edits] of streamEdits) {
      const data = await saved.streamData(stream);
      if (!data) continue;
      let text = latin1(data);
      for (const e of [...edits].sort((a, b) => b.start - a.start)) text = text.slice(0, e.start) + String(e.id) + text.slice(e.end);
      updates.push({ num: stream, body: await streamObjectBody(latin1Bytes(text)) });
    }
    const newArray = `[${slots.join(' ')}]`;
    if (arrayRef !== null) changed.set(arrayRef, newArray);
    else {
      const holderBody = bodyOf(holder.num)!;
      changed.set(holder.num, holderBody.slice(0, holder.start) + newArray + holderBody.slice(holder.end));
    }
  }
  for (const [num, body] of changed) updates.push({ num, body: latin1Bytes(body) });
  if (!updates.length) return savedBytes;
  return IncrementalUpdateWriter.write(saved, updates) ?? savedBytes;
}
