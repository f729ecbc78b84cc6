import { PdfAnnotationSubtype } from '@embedpdf/models';

// Which controls the menu of a selected annotation offers, by its kind.

export type ColourField = 'change' | 'textColour' | 'background' | 'noteStyle' | 'stroke' | 'fill';

export interface AnnotationMenuModel {
  colours: Array<{ field: ColourField; patch: (colour: string) => Record<string, unknown>; value: (a: MenuAnnotation) => string | undefined }>;
  /** Width of ink and lines, with its upper limit. */
  width: { max: number } | null;
  editText: boolean;
  fontSize: boolean;
  textAlign: boolean;
  /** Stroke width of shapes, 0 to 12. */
  stroke: boolean;
  border: boolean;
}

export interface MenuAnnotation {
  type: number;
  color?: string;
  strokeColor?: string;
  fontColor?: string;
  backgroundColor?: string;
  custom?: { toolId?: string } | null;
}

const MARKUP = new Set([PdfAnnotationSubtype.HIGHLIGHT, PdfAnnotationSubtype.UNDERLINE, PdfAnnotationSubtype.STRIKEOUT, PdfAnnotationSubtype.SQUIGGLY, PdfAnnotationSubtype.INK]);
const SHAPES = new Set([PdfAnnotationSubtype.SQUARE, PdfAnnotationSubtype.CIRCLE, PdfAnnotationSubtype.POLYGON, PdfAnnotationSubtype.LINE, PdfAnnotationSubtype.POLYLINE]);

const both = (colour: string) => ({ color: colour, strokeColor: colour });

export function annotationMenuModel(a: MenuAnnotation): AnnotationMenuModel {
  const isText = a.type === PdfAnnotationSubtype.FREETEXT;
  const isNote = isText && a.custom?.toolId === 'note';
  const colours: AnnotationMenuModel['colours'] = [];
  if (MARKUP.has(a.type)) colours.push({ field: 'change', patch: both, value: (x) => x.strokeColor ?? x.color });
  if (isNote) colours.push({ field: 'noteStyle', patch: (c) => ({ color: c, backgroundColor: c }), value: (x) => x.backgroundColor ?? x.color });
  else if (isText) {
    colours.push({ field: 'textColour', patch: (c) => ({ fontColor: c }), value: (x) => x.fontColor });
    colours.push({ field: 'background', patch: (c) => ({ color: c, backgroundColor: c }), value: (x) => x.backgroundColor ?? x.color });
  }
  if (SHAPES.has(a.type)) {
    colours.push({ field: 'stroke', patch: (c) => ({ strokeColor: c }), value: (x) => x.strokeColor });
    if (a.type !== PdfAnnotationSubtype.LINE && a.type !== PdfAnnotationSubtype.POLYLINE) colours.push({ field: 'fill', patch: (c) => ({ color: c }), value: (x) => x.color });
  }
  const inkOrLine = a.type === PdfAnnotationSubtype.INK || a.type === PdfAnnotationSubtype.LINE;
  return {
    colours,
    width: inkOrLine ? { max: a.custom?.toolId === 'inkHighlighter' ? 20 : 12 } : null,
    editText: isText,
    fontSize: isText,
    textAlign: isText,
    stroke: SHAPES.has(a.type) && !inkOrLine,
    border: isText,
  };
}

/** A colour the browser's colour input accepts (#rrggbb), or black. */
export function inputColour(value: string | undefined): string {
  if (!value) return '#000000';
  if (/^#[0-9a-f]{6}$/i.test(value)) return value.toLowerCase();
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(value);
  return short ? `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}`.toLowerCase() : '#000000';
}
