// The annotation panel's tools, its style state and how the style becomes the options of a viewer tool.
import type { AnnotationStyleOptions } from '../../viewer/context/handles';

export type AnnotationToolId =
  | 'select'
  | 'highlight'
  | 'underline'
  | 'strikeout'
  | 'squiggly'
  | 'ink'
  | 'inkHighlighter'
  | 'square'
  | 'circle'
  | 'line'
  | 'polygon'
  | 'textComment'
  | 'insertText'
  | 'replaceText'
  | 'text'
  | 'note'
  | 'stamp';

export type AnnotationGroup = 'Text Markup' | 'Drawing' | 'Shapes' | 'Comments' | 'Notes & Stamps';

export interface PanelTool {
  id: Exclude<AnnotationToolId, 'select'>;
  group: AnnotationGroup;
  labelKey: string;
  label: string;
  icon: string;
}

export const PANEL_TOOLS: readonly PanelTool[] = [
  { id: 'highlight', group: 'Text Markup', labelKey: 'annotation.highlight', label: 'Highlight', icon: 'highlighter' },
  { id: 'underline', group: 'Text Markup', labelKey: 'annotation.underline', label: 'Underline', icon: 'underline' },
  { id: 'strikeout', group: 'Text Markup', labelKey: 'annotation.strikeout', label: 'Strikeout', icon: 'strikethrough' },
  { id: 'squiggly', group: 'Text Markup', labelKey: 'annotation.squiggly', label: 'Squiggly', icon: 'polyline' },
  { id: 'ink', group: 'Drawing', labelKey: 'annotation.pen', label: 'Pen', icon: 'pencil' },
  { id: 'inkHighlighter', group: 'Drawing', labelKey: 'annotation.freehandHighlighter', label: 'Freehand Highlighter', icon: 'brush' },
  { id: 'square', group: 'Shapes', labelKey: 'annotation.square', label: 'Square', icon: 'square' },
  { id: 'circle', group: 'Shapes', labelKey: 'annotation.circle', label: 'Circle', icon: 'circle' },
  { id: 'line', group: 'Shapes', labelKey: 'annotation.line', label: 'Line', icon: 'polyline' },
  { id: 'polygon', group: 'Shapes', labelKey: 'annotation.polygon', label: 'Polygon', icon: 'triangle' },
  { id: 'textComment', group: 'Comments', labelKey: 'annotation.comment', label: 'Comment', icon: 'message-square' },
  { id: 'insertText', group: 'Comments', labelKey: 'annotation.insertText', label: 'Insert Text', icon: 'message-square-plus' },
  { id: 'replaceText', group: 'Comments', labelKey: 'annotation.replaceText', label: 'Replace Text', icon: 'replace-text' },
  { id: 'text', group: 'Notes & Stamps', labelKey: 'annotation.text', label: 'Text box', icon: 'type' },
  { id: 'note', group: 'Notes & Stamps', labelKey: 'annotation.note', label: 'Note', icon: 'sticky-note' },
  { id: 'stamp', group: 'Notes & Stamps', labelKey: 'annotation.stamp', label: 'Add Image', icon: 'image-plus' },
];

export const MARKUP_TOOLS = new Set<AnnotationToolId>(['highlight', 'underline', 'strikeout', 'squiggly']);
export const DRAWING_TOOLS = new Set<AnnotationToolId>(['ink', 'inkHighlighter']);
export const SHAPE_TOOLS = new Set<AnnotationToolId>(['square', 'circle', 'polygon']);
export const COMMENT_TOOLS = new Set<AnnotationToolId>(['textComment', 'insertText', 'replaceText']);

export type TextAlign = 'left' | 'center' | 'right';

export interface AnnotationStyle {
  inkColor: string;
  inkWidth: number;
  highlightColor: string;
  highlightOpacity: number;
  freehandHighlighterWidth: number;
  underlineColor: string;
  underlineOpacity: number;
  strikeoutColor: string;
  strikeoutOpacity: number;
  squigglyColor: string;
  squigglyOpacity: number;
  textColor: string;
  textSize: number;
  textAlignment: TextAlign;
  textBackgroundColor: string | null;
  noteBackgroundColor: string | null;
  shapeStrokeColor: string;
  shapeFillColor: string;
  shapeOpacity: number;
  shapeStrokeOpacity: number;
  shapeFillOpacity: number;
  shapeStrokeWidth: number;
}

export const DEFAULT_STYLE: AnnotationStyle = {
  inkColor: '#1f2933',
  inkWidth: 2,
  highlightColor: '#ffd54f',
  highlightOpacity: 60,
  freehandHighlighterWidth: 6,
  underlineColor: '#ffb300',
  underlineOpacity: 100,
  strikeoutColor: '#e53935',
  strikeoutOpacity: 100,
  squigglyColor: '#00acc1',
  squigglyOpacity: 100,
  textColor: '#111111',
  textSize: 14,
  textAlignment: 'left',
  textBackgroundColor: null,
  noteBackgroundColor: '#ffd54f',
  shapeStrokeColor: '#cf5b5b',
  shapeFillColor: '#0000ff',
  shapeOpacity: 50,
  shapeStrokeOpacity: 50,
  shapeFillOpacity: 50,
  shapeStrokeWidth: 2,
};

export interface AnnotationCustomData {
  toolId: string;
  annotationToolId: string;
  source: 'annotate';
  author: 'User';
  createdAt: string;
  modifiedAt: string;
}

export function customDataFor(toolId: string, now = new Date()): AnnotationCustomData {
  const at = now.toISOString();
  return { toolId, annotationToolId: toolId, source: 'annotate', author: 'User', createdAt: at, modifiedAt: at };
}

const ALIGN_CODE: Record<TextAlign, number> = { left: 0, center: 1, right: 2 };

export interface ToolOptionsExtras {
  includeMetadata?: boolean;
  stampImageData?: string | null;
  stampImageSize?: { width: number; height: number } | null;
  now?: Date;
}

export type ToolOptions = AnnotationStyleOptions & Record<string, unknown>;

/** The options the viewer tool `toolId` takes from the panel's style; null for "select". */
export function buildToolOptions(toolId: string, style: AnnotationStyle, extras: ToolOptionsExtras = {}): ToolOptions | null {
  const { includeMetadata = true } = extras;
  const custom = includeMetadata ? { customData: customDataFor(toolId, extras.now) as unknown as Record<string, unknown> } : {};
  const pct = (n: number) => n / 100;
  switch (toolId) {
    case 'ink':
      return { color: style.inkColor, thickness: style.inkWidth, ...custom };
    case 'inkHighlighter':
      return { color: style.highlightColor, opacity: pct(style.highlightOpacity), thickness: style.freehandHighlighterWidth, ...custom };
    case 'highlight':
      return { color: style.highlightColor, opacity: pct(style.highlightOpacity), ...custom };
    case 'underline':
      return { color: style.underlineColor, opacity: pct(style.underlineOpacity), ...custom };
    case 'strikeout':
      return { color: style.strikeoutColor, opacity: pct(style.strikeoutOpacity), ...custom };
    case 'squiggly':
      return { color: style.squigglyColor, opacity: pct(style.squigglyOpacity), ...custom };
    case 'text':
      return {
        color: style.textColor,
        textColor: style.textColor,
        fontSize: style.textSize,
        textAlign: ALIGN_CODE[style.textAlignment],
        ...(style.textBackgroundColor ? { fillColor: style.textBackgroundColor } : {}),
        ...custom,
      };
    case 'note':
      return { color: style.textColor, fillColor: style.noteBackgroundColor ?? 'transparent', opacity: 1, ...custom };
    case 'square':
    case 'circle':
    case 'polygon':
      return {
        color: style.shapeFillColor,
        strokeColor: style.shapeStrokeColor,
        opacity: pct(style.shapeOpacity),
        strokeOpacity: pct(style.shapeStrokeOpacity),
        fillOpacity: pct(style.shapeFillOpacity),
        borderWidth: style.shapeStrokeWidth,
        ...custom,
      };
    case 'line':
    case 'polyline':
    case 'lineArrow':
      return {
        color: style.shapeStrokeColor,
        strokeColor: style.shapeStrokeColor,
        opacity: pct(style.shapeStrokeOpacity),
        borderWidth: style.shapeStrokeWidth,
        ...custom,
      };
    case 'stamp':
      return { imageSrc: extras.stampImageData ?? undefined, imageSize: extras.stampImageSize ?? undefined, ...custom };
    case 'textComment':
    case 'insertText':
    case 'replaceText':
      return { ...custom };
    default:
      return null;
  }
}

// Annotation types of the engine (PDF subtypes).
const FREETEXT = 3;
const LINE = 4;
const INK = 15;
const HIGHLIGHT = 9;
const UNDERLINE = 10;
const SQUIGGLY = 11;
const STRIKEOUT = 12;

const ALIGN_OF: TextAlign[] = ['left', 'center', 'right'];
const percent = (v: unknown): number | undefined => (typeof v === 'number' ? Math.round(v * 100) : undefined);
const str = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const defined = <T extends object>(o: T): Partial<T> =>
  Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined)) as Partial<T>;

/** The tool that made an annotation, by its custom data or else by its type. */
export function toolOfAnnotation(a: { type?: number; custom?: Record<string, unknown> | null }): string | null {
  const custom = a.custom ?? {};
  const id = str(custom.annotationToolId) ?? str(custom.toolId);
  if (id) return id;
  switch (a.type) {
    case HIGHLIGHT:
      return 'highlight';
    case UNDERLINE:
      return 'underline';
    case SQUIGGLY:
      return 'squiggly';
    case STRIKEOUT:
      return 'strikeout';
    default:
      return null;
  }
}

/** Whether selecting the annotation keeps the active tool: markup and drawing annotations do, everything else selects. */
export function keepsActiveTool(a: { type?: number; custom?: Record<string, unknown> | null }): boolean {
  const tool = toolOfAnnotation(a);
  if (tool && (MARKUP_TOOLS.has(tool as AnnotationToolId) || DRAWING_TOOLS.has(tool as AnnotationToolId))) return true;
  return typeof a.type === 'number' && a.type >= HIGHLIGHT && a.type <= STRIKEOUT;
}

/** The style values a selected annotation shows in the controls, by its type. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function styleFromAnnotation(a: Record<string, any>): Partial<AnnotationStyle> {
  const tool = toolOfAnnotation(a);
  switch (a.type) {
    case FREETEXT:
      if (tool === 'note') return defined({ textSize: num(a.fontSize), textColor: str(a.fontColor), noteBackgroundColor: str(a.backgroundColor) ?? str(a.color) });
      return defined({
        textSize: num(a.fontSize),
        textAlignment: typeof a.textAlign === 'number' ? ALIGN_OF[a.textAlign] : undefined,
        textColor: str(a.fontColor),
        textBackgroundColor: str(a.backgroundColor) ?? str(a.color),
      });
    case INK:
      if (tool === 'inkHighlighter')
        return defined({ highlightColor: str(a.strokeColor) ?? str(a.color), highlightOpacity: percent(a.opacity), freehandHighlighterWidth: num(a.strokeWidth) });
      return defined({ inkWidth: num(a.strokeWidth), inkColor: str(a.strokeColor) ?? str(a.color) });
    case HIGHLIGHT:
      return defined({ highlightColor: str(a.strokeColor) ?? str(a.color), highlightOpacity: percent(a.opacity) });
    case UNDERLINE:
      return defined({ underlineColor: str(a.strokeColor) ?? str(a.color), underlineOpacity: percent(a.opacity) });
    case SQUIGGLY:
      return defined({ squigglyColor: str(a.strokeColor) ?? str(a.color), squigglyOpacity: percent(a.opacity) });
    case STRIKEOUT:
      return defined({ strikeoutColor: str(a.strokeColor) ?? str(a.color), strikeoutOpacity: percent(a.opacity) });
    default:
      if (typeof a.type === 'number' && a.type >= LINE && a.type <= 8) {
        const fills = a.type >= 5 && a.type <= 7;
        const opacity = percent(a.opacity);
        return defined({
          shapeStrokeWidth: num(a.strokeWidth),
          shapeStrokeColor: str(a.strokeColor),
          shapeFillColor: fills ? str(a.color) : undefined,
          shapeOpacity: opacity,
          shapeStrokeOpacity: percent(a.strokeOpacity) ?? opacity,
          shapeFillOpacity: percent(a.fillOpacity) ?? opacity,
        });
      }
      return {};
  }
}

/** The patch that restyles an existing annotation of the engine the way the tool's options say. */
export function annotationPatch(toolId: string, options: ToolOptions): Record<string, unknown> {
  const o = options;
  const patch: Record<string, unknown> = {};
  const set = (k: string, v: unknown) => {
    if (v !== undefined) patch[k] = v;
  };
  switch (toolId) {
    case 'text':
    case 'note':
      set('fontColor', o.textColor ?? (toolId === 'text' ? o.color : undefined));
      set('fontSize', o.fontSize);
      set('textAlign', o.textAlign);
      if (o.fillColor !== undefined) {
        set('backgroundColor', o.fillColor);
        set('color', o.fillColor);
      }
      break;
    case 'square':
    case 'circle':
    case 'polygon':
      set('color', o.color);
      set('strokeColor', o.strokeColor);
      set('opacity', o.opacity);
      set('strokeWidth', o.borderWidth);
      break;
    default:
      set('color', o.color);
      set('strokeColor', o.strokeColor ?? o.color);
      set('opacity', o.opacity);
      set('strokeWidth', o.thickness ?? o.borderWidth);
  }
  return patch;
}
