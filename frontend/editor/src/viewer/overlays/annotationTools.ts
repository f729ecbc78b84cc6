import { PdfAnnotationLineEnding, PdfAnnotationSubtype, PdfBlendMode, PdfStandardFont } from '@embedpdf/models';

// The annotation tools the viewer offers, their defaults, and the style presets the tools of the workbench apply.

type Defaults = Record<string, unknown>;

/** Whether a tool stays active after it created an annotation (undefined: the engine's own setting). */
type AfterCreate = 'keeps' | 'deactivates' | undefined;

export interface ViewerAnnotationTool {
  id: string;
  name: string;
  /** The engine tool whose handlers and geometry this tool takes over. */
  base: string;
  defaults: Defaults;
  after: AfterCreate;
  /** Size of an annotation created by a click, in page points. */
  clickSize?: { width: number; height: number };
  clickLength?: number;
  rotatable?: boolean;
}

export const DEFAULT_COLORS = {
  ink: '#1f2933',
  inkHighlighter: '#ffd54f',
  text: '#111111',
  note: '#ffd54f',
  shapeFill: '#0000ff',
  shapeStroke: '#cf5b5b',
  shapeOpacity: 0.5,
  caret: '#E44234',
} as const;

const shape = { color: DEFAULT_COLORS.shapeFill, strokeColor: DEFAULT_COLORS.shapeStroke, opacity: 0.5, strokeWidth: 1 };
const line = { strokeColor: '#1565c0', color: '#1565c0', strokeWidth: 2, opacity: 1 };
const markup = (type: PdfAnnotationSubtype, color: string, opacity = 1): Defaults => ({ type, color, strokeColor: color, opacity });

export const ANNOTATION_TOOLS: readonly ViewerAnnotationTool[] = [
  { id: 'highlight', name: 'Highlight', base: 'highlight', defaults: markup(PdfAnnotationSubtype.HIGHLIGHT, '#ffd54f', 0.6), after: 'keeps' },
  { id: 'underline', name: 'Underline', base: 'underline', defaults: markup(PdfAnnotationSubtype.UNDERLINE, '#ffb300'), after: 'keeps' },
  { id: 'strikeout', name: 'Strikeout', base: 'strikeout', defaults: markup(PdfAnnotationSubtype.STRIKEOUT, '#e53935'), after: 'keeps' },
  { id: 'squiggly', name: 'Squiggly', base: 'squiggly', defaults: markup(PdfAnnotationSubtype.SQUIGGLY, '#00acc1'), after: 'keeps' },
  {
    id: 'ink',
    name: 'Pen',
    base: 'ink',
    defaults: { type: PdfAnnotationSubtype.INK, color: DEFAULT_COLORS.ink, strokeColor: DEFAULT_COLORS.ink, strokeWidth: 2, opacity: 1 },
    after: 'keeps',
  },
  {
    id: 'inkHighlighter',
    name: 'Ink Highlighter',
    base: 'inkHighlighter',
    defaults: {
      type: PdfAnnotationSubtype.INK,
      color: DEFAULT_COLORS.inkHighlighter,
      strokeColor: DEFAULT_COLORS.inkHighlighter,
      opacity: 0.5,
      strokeWidth: 6,
    },
    after: 'keeps',
  },
  { id: 'square', name: 'Square', base: 'square', defaults: { ...shape, type: PdfAnnotationSubtype.SQUARE }, after: 'deactivates', clickSize: { width: 120, height: 90 } },
  { id: 'circle', name: 'Circle', base: 'circle', defaults: { ...shape, type: PdfAnnotationSubtype.CIRCLE }, after: 'deactivates', clickSize: { width: 100, height: 100 } },
  { id: 'line', name: 'Line', base: 'line', defaults: { ...line, type: PdfAnnotationSubtype.LINE }, after: 'deactivates', clickLength: 120 },
  {
    id: 'lineArrow',
    name: 'Arrow',
    base: 'lineArrow',
    defaults: {
      ...line,
      type: PdfAnnotationSubtype.LINE,
      lineEndings: { start: PdfAnnotationLineEnding.None, end: PdfAnnotationLineEnding.ClosedArrow },
    },
    after: 'deactivates',
    clickLength: 120,
  },
  { id: 'polyline', name: 'Polyline', base: 'polyline', defaults: { ...line, type: PdfAnnotationSubtype.POLYLINE }, after: 'deactivates' },
  {
    id: 'polygon',
    name: 'Polygon',
    base: 'polygon',
    defaults: { ...shape, type: PdfAnnotationSubtype.POLYGON },
    after: 'deactivates',
    clickSize: { width: 140, height: 100 },
  },
  {
    id: 'text',
    name: 'Text',
    base: 'freeText',
    defaults: {
      type: PdfAnnotationSubtype.FREETEXT,
      fontColor: DEFAULT_COLORS.text,
      fontSize: 14,
      fontFamily: PdfStandardFont.Helvetica,
      color: '#fffef7',
      backgroundColor: '#fffef7',
      contents: 'Text',
      opacity: 1,
    },
    after: 'deactivates',
    rotatable: false,
  },
  {
    id: 'note',
    name: 'Note',
    base: 'freeText',
    defaults: {
      type: PdfAnnotationSubtype.FREETEXT,
      fontColor: '#1b1b1b',
      strokeColor: '#ffa000',
      color: '#fff8e1',
      backgroundColor: '#fff8e1',
      fontSize: 12,
      fontFamily: PdfStandardFont.Helvetica,
      contents: 'Note',
      opacity: 1,
    },
    after: 'deactivates',
    clickSize: { width: 160, height: 100 },
    rotatable: false,
  },
  { id: 'stamp', name: 'Image Stamp', base: 'stamp', defaults: { type: PdfAnnotationSubtype.STAMP }, after: 'deactivates' },
  { id: 'signatureStamp', name: 'Digital Signature', base: 'stamp', defaults: { type: PdfAnnotationSubtype.STAMP }, after: undefined },
  {
    id: 'signatureInk',
    name: 'Signature Draw',
    base: 'ink',
    defaults: { type: PdfAnnotationSubtype.INK, color: '#000000', strokeColor: '#000000', strokeWidth: 2, opacity: 1 },
    after: undefined,
  },
];

interface AnnotationLike {
  type?: number;
  intent?: string;
  strokeColor?: string;
  color?: string;
  lineEndings?: { end?: number };
  contents?: string;
}

const sameColor = (a: string | undefined, b: string) => !!a && a.toLowerCase() === b.toLowerCase();

/** How well a tool claims an existing annotation: the highest score wins. */
export function matchScore(toolId: string, annotation: AnnotationLike): number {
  const tool = ANNOTATION_TOOLS.find((t) => t.id === toolId);
  if (!tool || toolId === 'signatureStamp' || toolId === 'signatureInk') return 0;
  if (annotation.type !== tool.defaults.type) return 0;
  switch (toolId) {
    case 'lineArrow':
      return annotation.lineEndings?.end === PdfAnnotationLineEnding.ClosedArrow ? 9 : 0;
    case 'line':
      return annotation.lineEndings?.end === PdfAnnotationLineEnding.ClosedArrow ? 0 : 10;
    case 'inkHighlighter':
      return sameColor(annotation.strokeColor ?? annotation.color, DEFAULT_COLORS.inkHighlighter) ? 8 : 0;
    case 'note':
      return 8;
    case 'stamp':
      return 5;
    default:
      return 10;
  }
}

/** What callers may pass when they arm a tool or restyle it. */
export interface AnnotationStyleOptions {
  color?: string;
  fillColor?: string;
  strokeColor?: string;
  opacity?: number;
  thickness?: number;
  /** Border width of shapes and lines (the same as `thickness`). */
  borderWidth?: number;
  strokeOpacity?: number;
  fillOpacity?: number;
  fontSize?: number;
  /** Text alignment of text boxes: 0 left, 1 centre, 2 right. */
  textAlign?: number;
  fontFamily?: string;
  textColor?: string;
  backgroundColor?: string;
  contents?: string;
  imageSrc?: string;
  imageSize?: { width: number; height: number };
  customData?: Record<string, unknown>;
}

/** The tools besides the table that a preset exists for. */
const EXTRA_PRESETS = new Set(['textComment', 'insertText', 'replaceText', 'select']);

export function hasStylePreset(toolId: string): boolean {
  return EXTRA_PRESETS.has(toolId) || ANNOTATION_TOOLS.some((t) => t.id === toolId);
}

const defined = (entries: Record<string, unknown>): Defaults =>
  Object.fromEntries(Object.entries(entries).filter(([, v]) => v !== undefined));

/**
 * The defaults a tool takes on from a caller's options; null for "select" and for unknown tools. Colours not given
 * keep the tool's own defaults.
 */
export function stylePreset(toolId: string, options: AnnotationStyleOptions = {}): Defaults | null {
  const o = options;
  const custom = o.customData ? { custom: o.customData } : {};
  switch (toolId) {
    case 'select':
      return null;
    case 'textComment':
      return defined({ color: o.color ?? DEFAULT_COLORS.note, strokeColor: o.color ?? DEFAULT_COLORS.note, opacity: o.opacity, contents: o.contents, ...custom });
    case 'insertText':
    case 'replaceText':
      return defined({ color: o.color ?? DEFAULT_COLORS.caret, strokeColor: o.color ?? DEFAULT_COLORS.caret, opacity: o.opacity, ...custom });
  }
  const tool = ANNOTATION_TOOLS.find((t) => t.id === toolId);
  if (!tool) return null;
  const d = tool.defaults;
  switch (tool.base) {
    case 'highlight':
    case 'underline':
    case 'strikeout':
    case 'squiggly':
      return defined({ color: o.color ?? d.color, strokeColor: o.color ?? d.strokeColor, opacity: o.opacity ?? d.opacity, ...custom });
    case 'ink':
    case 'inkHighlighter':
    case 'line':
    case 'lineArrow':
    case 'polyline': {
      const color = o.color ?? o.strokeColor ?? d.strokeColor;
      return defined({ color, strokeColor: color, opacity: o.opacity ?? d.opacity, strokeWidth: o.thickness ?? o.borderWidth ?? d.strokeWidth, ...custom });
    }
    case 'square':
    case 'circle':
    case 'polygon':
      return defined({
        color: o.fillColor ?? o.color ?? d.color,
        strokeColor: o.strokeColor ?? d.strokeColor,
        opacity: o.opacity ?? d.opacity,
        strokeWidth: o.thickness ?? o.borderWidth ?? d.strokeWidth,
        ...custom,
      });
    case 'freeText':
      return defined({
        fontColor: o.textColor ?? o.color ?? d.fontColor,
        fontSize: o.fontSize ?? d.fontSize,
        fontFamily: o.fontFamily ?? d.fontFamily,
        color: o.backgroundColor ?? o.fillColor ?? d.color,
        backgroundColor: o.backgroundColor ?? o.fillColor ?? d.backgroundColor,
        textAlign: o.textAlign,
        strokeColor: o.strokeColor ?? d.strokeColor,
        opacity: o.opacity ?? d.opacity,
        contents: o.contents ?? d.contents,
        ...custom,
      });
    case 'stamp':
      return defined({ imageSrc: o.imageSrc, imageSize: o.imageSize, opacity: o.opacity, ...custom });
    default:
      return defined({ ...custom });
  }
}

/** Markup the text selection menu creates, with its colour; highlights multiply with the page. */
export const SELECTION_MARKUP = {
  highlight: { type: PdfAnnotationSubtype.HIGHLIGHT, color: '#ffd54f', blendMode: PdfBlendMode.Multiply },
  strikeout: { type: PdfAnnotationSubtype.STRIKEOUT, color: '#e53935', blendMode: undefined },
  underline: { type: PdfAnnotationSubtype.UNDERLINE, color: '#ffb300', blendMode: undefined },
  squiggly: { type: PdfAnnotationSubtype.SQUIGGLY, color: '#00acc1', blendMode: undefined },
} as const;
export type SelectionMarkup = keyof typeof SELECTION_MARKUP;
