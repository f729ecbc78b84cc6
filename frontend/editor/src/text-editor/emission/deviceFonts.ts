import { copyIn, free } from '../../documents/engine/pdfiumMemory';
import type { EditorDocument } from '../model/editorDocument';
import { parseSfntCmap } from './sfntCmap';

// The fonts installed on the user's device, offered by the browser's local font access. A face is
// read only when it is chosen; it is then embedded in the document like the Unicode fallback font.

export interface DeviceFont {
  family: string;
  fullName: string;
  style: string;
  postscriptName: string;
}

interface LocalFontData extends DeviceFont {
  blob(): Promise<Blob>;
}

type QueryLocalFonts = () => Promise<LocalFontData[]>;

/** The engine's font type for TrueType programs. */
const TRUETYPE = 2;
const OWNED_PREFIX = '__device_font:';

let fonts: LocalFontData[] | null = null;
let loading: Promise<DeviceFont[] | null> | null = null;
const listeners = new Set<() => void>();
/** Programs of chosen faces by full name (lower case): bytes and their character map. */
const programs = new Map<string, { bytes: Uint8Array; cmap: Map<number, number> }>();

function query(): QueryLocalFonts | null {
  const q = typeof window === 'undefined' ? undefined : (window as unknown as { queryLocalFonts?: QueryLocalFonts }).queryLocalFonts;
  return typeof q === 'function' ? q.bind(window) : null;
}

/** Whether the browser offers local font access at all. */
export function deviceFontsAvailable(): boolean {
  return query() !== null;
}

/** Asks the browser for the device's fonts (once); null when it has no access or the user refused. */
export function loadDeviceFonts(): Promise<DeviceFont[] | null> {
  const q = query();
  if (!q) return Promise.resolve(null);
  loading ??= q()
    .then((list) => {
      fonts = list;
      for (const l of [...listeners]) l();
      return list.map(({ family, fullName, style, postscriptName }) => ({ family, fullName, style, postscriptName }));
    })
    .catch(() => {
      loading = null;
      return null;
    });
  return loading;
}

export function subscribeDeviceFonts(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The device's font families, sorted (empty until the fonts were loaded). */
export function deviceFamilies(): string[] {
  return [...new Set((fonts ?? []).map((f) => f.family))].sort((a, b) => a.localeCompare(b));
}

export const isBoldStyle = (name: string): boolean => /bold|black|heavy|semibold|demi/i.test(name);
export const isItalicStyle = (name: string): boolean => /italic|oblique/i.test(name);

/** The face of a family closest to the wanted weight and slant. */
export function pickFace<T extends { style: string }>(faces: readonly T[], bold: boolean, italic: boolean): T | null {
  let best: T | null = null;
  let bestScore = -Infinity;
  for (const face of faces) {
    const style = face.style ?? '';
    let score = 0;
    if (isBoldStyle(style) === bold) score += 4;
    if (isItalicStyle(style) === italic) score += 4;
    if (!style || /^(regular|book|normal|roman)$/i.test(style.trim())) score += 2;
    score -= Math.min(style.length, 32) / 100;
    if (score > bestScore) [best, bestScore] = [face, score];
  }
  return best;
}

/** The face of the family with exactly this slant, or null (the family has none). */
export function deviceFace(family: string, bold: boolean, italic: boolean): DeviceFont | null {
  const faces = (fonts ?? []).filter((f) => f.family.toLowerCase() === family.toLowerCase() && isItalicStyle(f.style) === italic);
  return pickFace(faces, bold, italic);
}

export type PrepareResult = 'ready' | 'unreadable' | 'unsupported';

/**
 * Reads a face's program so that text can be written in it. Only TrueType outlines can be
 * embedded; a collection or a font with PostScript outlines answers "unsupported".
 */
export async function prepareDeviceFace(fullName: string): Promise<PrepareResult> {
  const key = fullName.toLowerCase();
  if (programs.has(key)) return 'ready';
  const face = (fonts ?? []).find((f) => f.fullName.toLowerCase() === key);
  if (!face) return 'unreadable';
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await (await face.blob()).arrayBuffer());
  } catch {
    return 'unreadable';
  }
  return registerDeviceProgram(fullName, bytes);
}

/** Keeps a face's program for writing (also the way tests hand one over). */
export function registerDeviceProgram(fullName: string, bytes: Uint8Array): PrepareResult {
  const version = bytes.length >= 4 ? new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0) : 0;
  if (version !== 0x00010000 && version !== 0x74727565 /* true */) return 'unsupported';
  const cmap = parseSfntCmap(bytes);
  if (!cmap) return 'unsupported';
  programs.set(fullName.toLowerCase(), { bytes, cmap });
  return 'ready';
}

/** Whether a face's program was read. */
export function deviceFaceReady(fullName: string): boolean {
  return programs.has(fullName.toLowerCase());
}

/**
 * The face loaded into the document (once per document), when its program was read and it has a
 * glyph for every one of the characters; else 0.
 */
export function deviceFontHandle(doc: EditorDocument, fullName: string, chars: readonly string[]): number {
  const program = programs.get(fullName.toLowerCase());
  if (!program || !chars.every((ch) => program.cmap.has(ch.codePointAt(0) ?? -1))) return 0;
  const id = `${OWNED_PREFIX}${fullName.toLowerCase()}`;
  const owned = doc.ownedFont(id);
  if (owned) return owned.ptr;
  const m = doc.module;
  const mem = copyIn(m, program.bytes);
  try {
    const ptr = m.FPDFText_LoadFont(doc.docPtr, mem, program.bytes.length, TRUETYPE, true);
    if (!ptr) return 0;
    doc.registerOwnedFont({ id, ptr });
    return ptr;
  } finally {
    free(m, mem);
  }
}

/** All faces of the device's fonts (empty until they were loaded). */
export function deviceFaces(): DeviceFont[] {
  return fonts ?? [];
}
