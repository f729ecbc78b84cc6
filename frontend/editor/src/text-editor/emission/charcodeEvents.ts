// Which way character codes are found for new text in a document's own fonts, and the record of
// every attempt (for diagnosis).

export const CHARCODE_STRATEGIES = ['helvetica', 'cmap', 'content-stream', 'backend'] as const;
export type CharcodeStrategy = (typeof CHARCODE_STRATEGIES)[number];
export const DEFAULT_CHARCODE_STRATEGY: CharcodeStrategy = 'backend';
const STORAGE_KEY = 'pdfTextEditor.charcodeStrategy';

const isStrategy = (value: string | null | undefined): value is CharcodeStrategy =>
  !!value && (CHARCODE_STRATEGIES as readonly string[]).includes(value);

/** The URL's "charcodeStrategy" parameter, else the stored choice, else the default. */
export function getActiveCharcodeStrategy(): CharcodeStrategy {
  try {
    const fromUrl = new URLSearchParams(globalThis.location?.search ?? '').get('charcodeStrategy');
    if (isStrategy(fromUrl)) return fromUrl;
    const stored = globalThis.localStorage?.getItem(STORAGE_KEY);
    if (isStrategy(stored)) return stored;
  } catch {
    // Storage refused: the default holds.
  }
  return DEFAULT_CHARCODE_STRATEGY;
}

export function setActiveCharcodeStrategy(strategy: CharcodeStrategy): void {
  try {
    globalThis.localStorage?.setItem(STORAGE_KEY, strategy);
  } catch {
    // Not stored: the choice lasts only for this page.
  }
}

export type CharcodeOutcome = 'charcodes-ok' | 'charcodes-call-failed' | 'partial-coverage-fallback' | 'no-font' | 'no-strategy';

export interface CharcodeEvent {
  timestamp: number;
  strategy: CharcodeStrategy;
  text: string;
  fontPtr: number;
  resolved: number;
  missing: string[];
  note: string;
  outcome: CharcodeOutcome;
}

const KEPT = 50;
const events: CharcodeEvent[] = [];
const listeners = new Set<(event: CharcodeEvent) => void>();

export function emitCharcodeEvent(event: Omit<CharcodeEvent, 'timestamp'>): void {
  const full = { ...event, timestamp: Date.now() };
  events.push(full);
  if (events.length > KEPT) events.splice(0, events.length - KEPT);
  (globalThis as { __charcode_events?: CharcodeEvent[] }).__charcode_events = [...events];
  for (const listener of listeners) listener(full);
}

export function getRecentCharcodeEvents(): CharcodeEvent[] {
  return [...events];
}

export function subscribeCharcodeEvents(listener: (event: CharcodeEvent) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Bold and italic classes of a font name. */
export function styleClassFromName(name: string): { bold: boolean; italic: boolean } {
  return { bold: /bold|black|heavy|semibold|demi/i.test(name), italic: /italic|oblique/i.test(name) };
}
