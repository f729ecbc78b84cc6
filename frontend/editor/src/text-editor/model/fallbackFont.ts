import { getBasePath } from '../../app/basePath';
import { copyIn, free } from '../../documents/engine/pdfiumMemory';
import type { EditorDocument } from './editorDocument';
import { parseSfntCmap } from '../emission/sfntCmap';

// The bundled Unicode font new text falls back to when a standard font cannot write a character.

const FILE = 'NotoSans-Regular.ttf';
/** The engine's font type for TrueType programs. */
const TRUETYPE = 2;
const OWNED_ID = 'fallback:unicode';

let bytes: Uint8Array | null = null;
let loading: Promise<void> | null = null;
let coverage: Map<number, number> | null | undefined;

/** Hands the font program over directly (tests, and hosts that have it at hand). */
export function setFallbackFontBytes(program: Uint8Array | null): void {
  bytes = program;
  coverage = undefined;
  loading = null;
}

/** Fetches the bundled font once; a failure leaves the editor without the fallback. */
export function loadFallbackFont(): Promise<void> {
  if (bytes || typeof fetch === 'undefined' || typeof location === 'undefined') return Promise.resolve();
  loading ??= fetch(new URL(`${getBasePath()}/fonts/${FILE}`, location.href).href)
    .then((r) => (r.ok ? r.arrayBuffer() : null))
    .then((b) => {
      if (b) bytes = new Uint8Array(b);
      coverage = undefined;
    })
    .catch(() => undefined);
  return loading;
}

// Windows Latin text, which the standard fonts write: ASCII, Latin-1 and these.
const WIN_ANSI_EXTRA = new Set('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ');

export function standardFontWrites(ch: string): boolean {
  const c = ch.codePointAt(0) ?? 0;
  return (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff) || ch === '\n' || ch === '\t' || WIN_ANSI_EXTRA.has(ch);
}

export function standardFontWritesAll(text: string): boolean {
  return [...text].every(standardFontWrites);
}

/** The fallback font loaded into the document (once), or 0 when it is not available. */
export function fallbackFontHandle(doc: EditorDocument): number {
  const owned = doc.ownedFont(OWNED_ID);
  if (owned) return owned.ptr;
  if (!bytes) return 0;
  const m = doc.module;
  const mem = copyIn(m, bytes);
  try {
    const ptr = m.FPDFText_LoadFont(doc.docPtr, mem, bytes.length, TRUETYPE, true);
    if (!ptr) return 0;
    doc.registerOwnedFont({ id: OWNED_ID, ptr });
    return ptr;
  } finally {
    free(m, mem);
  }
}

/** Whether the fallback font is at hand and has a glyph for every one of the characters. */
export function fallbackFontCovers(chars: readonly string[]): boolean {
  if (!bytes) return false;
  if (coverage === undefined) coverage = parseSfntCmap(bytes);
  const map = coverage;
  return !!map && chars.every((ch) => map.has(ch.codePointAt(0) ?? -1));
}
