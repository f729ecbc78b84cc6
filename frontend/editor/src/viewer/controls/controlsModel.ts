// Pure decisions of the viewer's controls: toolbar sizes and ranges, the colour filter button, and which keyboard
// shortcut a key press on the document means.

/** Width of the page number field: room for the digits of the page count, at least two. */
export function pageInputWidth(totalPages: number): number {
  const digits = Math.max(2, String(Math.max(0, Math.floor(totalPages))).length);
  return Math.max(48, 32 + 8 * digits);
}

/** The page a typed text asks for, or null when it is not a whole number within 1..total. */
export function parsePageInput(text: string, totalPages: number): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const page = Number(trimmed);
  return page >= 1 && page <= totalPages ? page : null;
}

export const ZOOM_SLIDER = { min: 20, max: 500, step: 5 } as const;

/** A typed zoom figure ("150", "150%", " 80 % ") as a percent within the slider's range, or null when it is none. */
export function parseZoomInput(text: string): number | null {
  const match = /^\s*(\d+(?:[.,]\d+)?)\s*%?\s*$/.exec(text);
  if (!match) return null;
  const percent = Number(match[1].replace(',', '.'));
  if (!(percent > 0)) return null;
  return Math.min(ZOOM_SLIDER.max, Math.max(ZOOM_SLIDER.min, Math.round(percent)));
}

/** The zoom percent the slider shows, within its range. */
export function sliderPercent(percent: number): number {
  if (!Number.isFinite(percent)) return 100;
  return Math.min(ZOOM_SLIDER.max, Math.max(ZOOM_SLIDER.min, Math.round(percent)));
}

/** What the colour filter button does next, by the current render mode. */
export function colourFilterAction(mode: string): 'dark' | 'sepia' | 'off' {
  if (mode === 'dark') return 'sepia';
  if (mode === 'sepia') return 'off';
  return 'dark';
}

export type ShortcutAction =
  | 'print'
  | 'selectAll'
  | 'zoomIn'
  | 'zoomOut'
  | 'fitWidth'
  | 'openSearch'
  | 'refocusSearch'
  | 'save'
  | 'undo'
  | 'redo'
  | 'firstPage'
  | 'lastPage'
  | 'previousPage'
  | 'nextPage'
  | 'closeSearch'
  | 'deleteAnnotation';

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export interface ShortcutContext {
  /** The pointer is over the viewer. */
  overViewer: boolean;
  /** The key press comes from a text field. */
  inTextField: boolean;
  searchOpen: boolean;
  /** Signatures are being applied: the keyboard is left alone. */
  applyingSignatures?: boolean;
  /** An annotation of the document is selected. */
  annotationSelected?: boolean;
}

/** The shortcut a key press means, or null. */
export function shortcutFor(event: KeyInput, context: ShortcutContext): ShortcutAction | null {
  if (context.applyingSignatures || event.altKey) return null;
  const mod = event.ctrlKey || event.metaKey;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (mod) {
    if (context.inTextField) return null;
    switch (key) {
      case 'p':
        return 'print';
      case 'a':
        return 'selectAll';
      case '=':
      case '+':
        return 'zoomIn';
      case '-':
      case '_':
        return 'zoomOut';
      case '0':
        return 'fitWidth';
    }
    if (!context.overViewer) return null;
    switch (key) {
      case 'f':
        return context.searchOpen ? 'refocusSearch' : 'openSearch';
      case 's':
        return event.shiftKey ? null : 'save';
      case 'z':
        return event.shiftKey ? 'redo' : 'undo';
      case 'y':
        return 'redo';
    }
    return null;
  }
  if (!context.overViewer || context.inTextField) return null;
  switch (key) {
    case 'Home':
      return 'firstPage';
    case 'End':
      return 'lastPage';
    case 'PageUp':
      return 'previousPage';
    case 'PageDown':
      return 'nextPage';
    case 'Escape':
      return context.searchOpen ? 'closeSearch' : null;
    case 'Delete':
    case 'Backspace':
      return context.annotationSelected ? 'deleteAnnotation' : null;
  }
  return null;
}

/** Whether an element is a field the user types into. */
export function isTextField(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  return !!element?.closest?.('input, textarea, select, [contenteditable="true"], [contenteditable=""]');
}

export const REFOCUS_SEARCH_EVENT = 'refocus-search-input';
export const SEARCH_DEBOUNCE_MS = 300;
export const SEARCH_POSITION_REFRESH_MS = 200;
