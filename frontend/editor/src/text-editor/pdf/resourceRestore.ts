import { references } from './crossReferenceRepair';
import { latin1, latin1Bytes } from './pdfBytes';
import { IncrementalUpdateWriter } from './incrementalUpdateWriter';
import { PdfFileStructure } from './pdfFileStructure';
import { dictEnd, parseRef, removeDictKey, setDictValue, valueSpan } from './pdfSyntax';

// When the engine rewrites a page's content it keeps in the page's resources only what its new content names, under
// names of its own. Drawings that use the page's resources without holding any of their own (form XObjects and
// patterns written that way, which readers allow) then name resources that are gone: "ExtGState 'R31' is unknown".
// This puts every resource of the original page that the rewrite dropped back into the saved page's resources, under
// its old name, where the object it refers to is still in the saved file.
// An object the editor took out of a form XObject onto the page keeps naming the form's resources ("/GS0 gs" of the
// form's own states): those the rewritten content names and the page lacks are added from the forms the original page
// drew (nested ones too).

const CATEGORIES = ['/ExtGState', '/XObject', '/Font', '/ColorSpace', '/Pattern', '/Shading', '/Properties'];
const NAME = /\/([^\s/<>[\]()%{}]+)/g;
/** At most this many dropped objects are copied back for one save. */
const MAX_COPIED = 10_000;
/** The keys of a stream's dictionary that describe its data. */
const STREAM_KEYS = ['/Length', '/Filter', '/DecodeParms', '/F', '/FFilter', '/FDecodeParms', '/DL'];
/** At most this many forms are looked into for one page. */
const MAX_FORMS = 256;

/** The top-level entries of a dictionary text: name → value text. */
function entries(dict: string): [string, string][] {
  const out: [string, string][] = [];
  NAME.lastIndex = 0;
  for (let m = NAME.exec(dict); m; m = NAME.exec(dict)) {
    const key = `/${m[1]}`;
    const span = valueSpan(dict, key);
    if (span && !out.some(([k]) => k === key)) out.push([key, span.text]);
  }
  return out;
}

/** The resources of the forms drawn by `resources` and by the forms they draw (breadth first, bounded). */
function formResources(s: PdfFileStructure, resources: string): string[] {
  const out: string[] = [];
  const seen = new Set<number>();
  const queue = [resources];
  while (queue.length) {
    const xobjects = s.resolve(queue.shift()!, '/XObject');
    if (!xobjects?.trim().startsWith('<<')) continue;
    for (const [, value] of entries(xobjects)) {
      const num = parseRef(value);
      if (num === null || seen.has(num) || seen.size >= MAX_FORMS) continue;
      seen.add(num);
      const body = s.objectBody(num);
      const own = body !== null && s.dictName(body, '/Subtype') === '/Form' ? s.resolve(body, '/Resources') : null;
      if (!own?.trim().startsWith('<<')) continue;
      out.push(own);
      queue.push(own);
    }
  }
  return out;
}

const typeOf = (s: PdfFileStructure, body: string | null) => (body === null ? null : `${s.dictName(body, '/Type')} ${s.dictName(body, '/Subtype')}`);

/** Puts dropped page resources back on the regenerated pages; answers the saved bytes when nothing can be done. */
export async function restoreResources(savedBytes: Uint8Array, originalBytes: Uint8Array, pages: readonly number[]): Promise<Uint8Array> {
  const saved = await PdfFileStructure.parse(savedBytes);
  const original = await PdfFileStructure.parse(originalBytes);
  if (!saved || !original || saved.encrypted || original.encrypted) return savedBytes;
  const updates = new Map<number, string>();
  const bodyOf = (num: number) => updates.get(num) ?? saved.objectBody(num);
  // An object a restored entry refers to: the same object under the same number in both files (same generation, same
  // kind), or one the rewrite dropped, copied from the original under its free number with what it refers to.
  const copied = new Set<number>();
  const available = ([num, gen]: [number, number]): boolean => {
    if (saved.hasObject(num)) {
      return original.hasObject(num) && saved.generationOf(num) === gen && typeOf(saved, saved.objectBody(num)) === typeOf(original, original.objectBody(num));
    }
    if (copied.has(num)) return true;
    const body = gen === 0 && copied.size < MAX_COPIED ? original.objectBody(num) : null;
    if (body === null || original.generationOf(num) !== 0) return false;
    copied.add(num);
    updates.set(num, body);
    if ([...references(body)].every(available)) return true;
    copied.delete(num);
    updates.delete(num);
    return false;
  };

  for (const index of pages) {
    const origPage = original.pageNumberAt(index);
    const savedPage = saved.pageNumberAt(index);
    if (origPage === null || savedPage === null) continue;
    const origResources = original.pageInherited(origPage, '/Resources');
    const pageBody = bodyOf(savedPage);
    if (origResources === null || pageBody === null) continue;
    // Where the saved page's resources are written: in the page, or in an object of their own.
    const span = valueSpan(pageBody, '/Resources');
    let holder = span ? parseRef(span.text) : null;
    let resources = holder !== null ? bodyOf(holder) : (span?.text ?? saved.pageInherited(savedPage, '/Resources') ?? '<<>>');
    if (resources === null || !resources.trim().startsWith('<<')) continue;
    let resourcesChanged = false;
    // Resources that are a stream's dictionary (the engine reads them there and adds its own; poppler reads none): the
    // page gets them as a dictionary of its own, without the stream's keys.
    const end = dictEnd(resources);
    if (holder !== null && end > 0 && /^\s*stream\b/.test(resources.slice(end))) {
      resources = STREAM_KEYS.reduce((dict, key) => removeDictKey(dict, key), resources.slice(0, end));
      holder = null;
      resourcesChanged = true;
    }
    // The page's own resources come back whole; the forms' only where the rewritten content names them.
    const content = await saved.pageContent(savedPage);
    const named = new Set(content ? latin1(content).match(NAME) : []);
    const sources: [string, (name: string) => boolean][] = [
      [origResources, () => true],
      ...formResources(original, origResources).map((r): [string, (name: string) => boolean] => [r, (name) => named.has(name)]),
    ];
    for (const category of CATEGORIES) {
      const catSpan = valueSpan(resources, category);
      const catRef = catSpan ? parseRef(catSpan.text) : null;
      let now = catRef !== null ? bodyOf(catRef) : (catSpan?.text ?? '<<>>');
      if (now === null || !now.trim().startsWith('<<')) continue;
      let changed = false;
      for (const [source, wanted] of sources) {
        const before = original.resolve(source, category);
        if (before === null || !before.trim().startsWith('<<')) continue;
        for (const [name, value] of entries(before)) {
          if (!wanted(name) || valueSpan(now, name) || ![...references(value)].every(available)) continue;
          now = setDictValue(now, name, value);
          changed = true;
        }
      }
      if (!changed) continue;
      if (catRef !== null) updates.set(catRef, now);
      else {
        resources = setDictValue(resources, category, now);
        resourcesChanged = true;
      }
    }
    if (!resourcesChanged) continue;
    if (holder !== null) updates.set(holder, resources);
    else updates.set(savedPage, setDictValue(bodyOf(savedPage)!, '/Resources', resources));
  }
  if (!updates.size) return savedBytes;
  const objects = [...updates].map(([num, body]) => ({ num, body: latin1Bytes(body) }));
  return IncrementalUpdateWriter.write(saved, objects) ?? savedBytes;
}
