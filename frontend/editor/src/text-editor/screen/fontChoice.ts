import { deviceFace, deviceFaces, isBoldStyle, isItalicStyle, pickFace } from '../emission/deviceFonts';
import { STANDARD_FONTS } from '../emission/emitText';
import type { RunSnapshot } from '../model/types';

// Which fonts a run can switch to: the document's own fonts, the built-in standard families and the
// device's faces, and the face of the same family with or without italic.

export const BUILT_IN_FAMILIES = ['Helvetica', 'Times', 'Courier'] as const;

const STANDARD_STYLES: Record<string, [string, string, string, string]> = {
  // regular, bold, italic, bold italic
  Helvetica: ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique'],
  Times: ['Times-Roman', 'Times-Bold', 'Times-Italic', 'Times-BoldItalic'],
  Courier: ['Courier', 'Courier-Bold', 'Courier-Oblique', 'Courier-BoldOblique'],
};

/** A choice of the family picker: "std:{family}", "pdf:…" (a document font id) or "dev:{family}". */
export type FamilyChoice = string;

export interface DocumentFont {
  fontId: string;
  fontName: string;
}

export const isBold = (run: Pick<RunSnapshot, 'fontName'>): boolean => isBoldStyle(run.fontName);
export const isItalic = (run: Pick<RunSnapshot, 'fontName'>): boolean => isItalicStyle(run.fontName);

/** The standard font of a built-in family in a weight and slant. */
export function standardStyled(family: string, bold: boolean, italic: boolean): string {
  const styles = STANDARD_STYLES[family] ?? STANDARD_STYLES.Helvetica;
  return styles[(bold ? 1 : 0) + (italic ? 2 : 0)];
}

/** The document's own fonts used by runs, one per id, by name. */
export function documentFonts(runs: readonly RunSnapshot[]): DocumentFont[] {
  const byId = new Map<string, string>();
  for (const r of runs) if (r.fontId.startsWith('pdf:') && !byId.has(r.fontId)) byId.set(r.fontId, r.fontName);
  return [...byId].map(([fontId, fontName]) => ({ fontId, fontName })).sort((a, b) => a.fontName.localeCompare(b.fontName) || a.fontId.localeCompare(b.fontId));
}

/** The picker's choice for a run. */
export function choiceOf(run: Pick<RunSnapshot, 'fontId' | 'fontName'>): FamilyChoice {
  if (run.fontId.startsWith('base14:')) {
    const name = run.fontId.slice(7);
    const family = BUILT_IN_FAMILIES.find((f) => STANDARD_STYLES[f].includes(name));
    return family ? `std:${family}` : `std:${name}`;
  }
  if (run.fontId.startsWith('device:')) {
    const face = deviceFaces().find((f) => f.fullName === run.fontId.slice(7));
    return `dev:${face?.family ?? run.fontName}`;
  }
  return run.fontId;
}

/** The choice shared by every run, or null when they differ ("Mixed"). */
export function sharedChoice(runs: readonly Pick<RunSnapshot, 'fontId' | 'fontName'>[]): FamilyChoice | null {
  const choices = new Set(runs.map(choiceOf));
  return choices.size === 1 ? [...choices][0] : null;
}

/**
 * What `set-font-family` gets for a run when a family is chosen, keeping the run's weight and slant
 * where the family has them: a standard font name, a document font id, or the device face's full
 * name (to be read before use, "device:" prefixed).
 */
export function fontFor(choice: FamilyChoice, run: Pick<RunSnapshot, 'fontName'>): { family: string; deviceFace?: string } | null {
  if (choice.startsWith('std:')) {
    const family = choice.slice(4);
    return { family: STANDARD_FONTS.includes(family) ? family : standardStyled(family, isBold(run), isItalic(run)) };
  }
  if (choice.startsWith('dev:')) {
    const family = choice.slice(4);
    const face =
      deviceFace(family, isBold(run), isItalic(run)) ??
      pickFace(
        deviceFaces().filter((f) => f.family === family),
        isBold(run),
        isItalic(run),
      );
    return face ? { family: `device:${face.fullName}`, deviceFace: face.fullName } : null;
  }
  return { family: choice };
}

/** A font name without its style: "TimesNewRomanPS-BoldItalicMT" → "timesnewroman". */
function stem(name: string): string {
  return name
    .replace(/^[A-Z]{6}\+/, '')
    .split(/[-,]/)[0]
    .replace(/\s+/g, '')
    .replace(/(ps|mt)+$/i, '')
    .toLowerCase();
}

/**
 * The font the run switches to for italic on or off, in its own family and weight: the standard
 * font's slanted cut, another document font of the family, else a device face of the family. Null
 * when the family has no such face.
 */
export function italicFor(run: Pick<RunSnapshot, 'fontId' | 'fontName'>, italic: boolean, docFonts: readonly DocumentFont[]): { family: string; deviceFace?: string } | null {
  const bold = isBold(run);
  const choice = choiceOf(run);
  if (choice.startsWith('std:')) {
    const family = choice.slice(4);
    return STANDARD_STYLES[family] ? { family: standardStyled(family, bold, italic) } : null;
  }
  if (choice.startsWith('dev:')) {
    const face = deviceFace(choice.slice(4), bold, italic);
    return face ? { family: `device:${face.fullName}`, deviceFace: face.fullName } : null;
  }
  const own = stem(run.fontName);
  const sibling = docFonts.find((f) => f.fontId !== run.fontId && stem(f.fontName) === own && isItalicStyle(f.fontName) === italic && isBoldStyle(f.fontName) === bold);
  if (sibling) return { family: sibling.fontId };
  const family = deviceFaces().find((f) => stem(f.family) === own)?.family;
  const face = family ? deviceFace(family, bold, italic) : null;
  if (face) return { family: `device:${face.fullName}`, deviceFace: face.fullName };
  // A document font that is one of the standard families by another name takes that family's cut.
  const standard = STANDARD_STEMS[own];
  return standard ? { family: standardStyled(standard, bold, italic) } : null;
}

const STANDARD_STEMS: Record<string, string> = {
  helvetica: 'Helvetica',
  arial: 'Helvetica',
  times: 'Times',
  timesroman: 'Times',
  timesnewroman: 'Times',
  courier: 'Courier',
  couriernew: 'Courier',
};
