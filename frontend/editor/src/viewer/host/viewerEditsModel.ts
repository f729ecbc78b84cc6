import type { FormServiceProvider } from '../context/edits';

// Pure decisions of the viewer's editing side: when the shown document counts as changed, and which modes a
// selected tool switches on.

/** What the viewer knows about the edits of the shown document since it was shown or last saved. */
export interface EditCounters {
  /** History changes of the engine since the document was shown (every change counts, undo and redo too). */
  historyCount: number;
  /** `historyCount` at the last save. */
  savedHistoryCount: number;
  /** Redaction marks placed but not yet applied. */
  pendingRedactions: number;
  /** Redactions applied in the engine since the last save. */
  appliedRedactionsUnsaved: boolean;
}

export const EMPTY_COUNTERS: EditCounters = {
  historyCount: 0,
  savedHistoryCount: 0,
  pendingRedactions: 0,
  appliedRedactionsUnsaved: false,
};

/** The document counts as changed while its history moved since the last save or redactions wait to be saved. */
export function hasUnsavedEdits(c: EditCounters): boolean {
  return c.historyCount !== c.savedHistoryCount || c.pendingRedactions > 0 || c.appliedRedactionsUnsaved;
}

/** The counters right after the document was written as a new version. */
export function countersAfterSave(c: EditCounters): EditCounters {
  return { ...c, savedHistoryCount: c.historyCount, pendingRedactions: 0, appliedRedactionsUnsaved: false };
}

/** The modes the viewer takes on for a selected tool. */
export interface ToolModes {
  /** Annotation editing: the tool places marks on the page. */
  annotationMode: boolean;
  /** The redaction plugin's own mode may stay on; any other tool switches it off. */
  keepRedactionMode: boolean;
  /** Form filling: the tool edits form values in the viewer. */
  formFilling: boolean;
  formServiceProvider: FormServiceProvider;
}

const ANNOTATION_TOOLS = new Set(['sign', 'addText', 'addImage', 'annotate']);

export function toolModes(toolId: string | null | undefined): ToolModes {
  const id = toolId ?? '';
  return {
    annotationMode: ANNOTATION_TOOLS.has(id),
    keepRedactionMode: id === 'redact',
    formFilling: id === 'formFill',
    formServiceProvider: id === 'formFill' ? 'pdfbox' : 'pdflib',
  };
}

/** Forms and annotations are drawn into the page image only while no layer of ours edits them. */
export function renderFlags(modes: { formFilling: boolean; annotationMode: boolean }): {
  withForms: boolean;
  withAnnotations: boolean;
} {
  return { withForms: !modes.formFilling, withAnnotations: !modes.annotationMode };
}

/** A committed new annotation is taken over by the viewer (tagged, selected, reported) only without a tool id. */
export function annotationHasToolId(custom: Record<string, unknown> | null | undefined): boolean {
  return !!custom && typeof custom.toolId === 'string' && custom.toolId !== '';
}

/** The active tool's id goes into a new annotation's custom data, unless that tool is the plain selection. */
export function taggingToolId(activeToolId: string | null | undefined): string | null {
  return activeToolId && activeToolId !== 'select' ? activeToolId : null;
}

/** An area redacted by hand: the page (from 0) and the rectangle in points from the page's top left corner. */
export interface RedactedArea {
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The page areas one applied redaction mark covered: its text rectangles, or its drawn area. */
export function redactedAreas(item: {
  page: number;
  kind: string;
  rect: { origin: { x: number; y: number }; size: { width: number; height: number } };
  rects?: Array<{ origin: { x: number; y: number }; size: { width: number; height: number } }>;
}): RedactedArea[] {
  const rects = item.kind === 'text' && item.rects?.length ? item.rects : [item.rect];
  return rects.map((r) => ({ page: item.page, x: r.origin.x, y: r.origin.y, width: r.size.width, height: r.size.height }));
}
