export interface HotkeyBinding {
  code: string;
  alt: boolean;
  ctrl: boolean;
  meta: boolean;
  shift: boolean;
}

export const HOTKEYS_STORAGE_KEY = 'vantorelpdf.hotkeys';

export function detectMac(platform: string, userAgent: string): boolean {
  return /mac|iphone|ipad|ipod/i.test(`${platform} ${userAgent}`);
}

/** Digit1..Digit9 with Alt and the platform's command key for the first nine recommended tools. */
export function defaultHotkeys(
  tools: Record<string, { categoryId: string }>,
  isMac: boolean,
): Record<string, HotkeyBinding> {
  const recommended = Object.entries(tools)
    .filter(([, tool]) => tool.categoryId === 'recommendedTools')
    .slice(0, 9);
  return Object.fromEntries(
    recommended.map(([id], i) => [id, { code: `Digit${i + 1}`, alt: true, ctrl: !isMac, meta: isMac, shift: false }]),
  );
}

export const sameBinding = (a: HotkeyBinding | undefined, b: HotkeyBinding | undefined) =>
  !!a && !!b && a.code === b.code && a.alt === b.alt && a.ctrl === b.ctrl && a.meta === b.meta && a.shift === b.shift;

export function readStoredHotkeys(storage: Storage): Record<string, HotkeyBinding> {
  const raw = storage.getItem(HOTKEYS_STORAGE_KEY);
  if (!raw) return {};
  try {
    const parsed = JSON.parse(raw);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not an object');
    return parsed as Record<string, HotkeyBinding>;
  } catch (error) {
    console.error('Failed to parse stored hotkey bindings', error);
    return {};
  }
}

export function effectiveHotkeys(
  defaults: Record<string, HotkeyBinding>,
  stored: Record<string, HotkeyBinding>,
  toolIds: readonly string[],
): Record<string, HotkeyBinding> {
  const out: Record<string, HotkeyBinding> = {};
  for (const id of toolIds) {
    const binding = stored[id] ?? defaults[id];
    if (binding) out[id] = binding;
  }
  return out;
}

/** No other tool already answers to exactly this binding. */
export function isBindingAvailable(effective: Record<string, HotkeyBinding>, binding: HotkeyBinding, forId: string): boolean {
  return !Object.entries(effective).some(([id, other]) => id !== forId && sameBinding(other, binding));
}

const MODIFIER_CODES = ['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'MetaLeft', 'MetaRight'];

type KeyLike = Pick<KeyboardEvent, 'code' | 'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

/** A binding from a key press, or null for a lone modifier or a press without Alt, Ctrl or Meta. */
export function captureBinding(event: KeyLike): HotkeyBinding | null {
  if (MODIFIER_CODES.includes(event.code)) return null;
  if (!event.altKey && !event.ctrlKey && !event.metaKey) return null;
  return { code: event.code, alt: event.altKey, ctrl: event.ctrlKey, meta: event.metaKey, shift: event.shiftKey };
}

export const eventMatches = (event: KeyLike, binding: HotkeyBinding) =>
  event.code === binding.code &&
  event.altKey === binding.alt &&
  event.ctrlKey === binding.ctrl &&
  event.metaKey === binding.meta &&
  event.shiftKey === binding.shift;

/** Key presses typed into a field never trigger a tool. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  return !!target.closest('input, textarea, [contenteditable="true"], [role="textbox"]');
}

const KEY_NAMES: Record<string, string> = {
  ArrowUp: '↑', ArrowDown: '↓', ArrowLeft: '←', ArrowRight: '→',
  Minus: '-', Equal: '=', Backquote: '`', BracketLeft: '[', BracketRight: ']', Backslash: '\\', IntlBackslash: '\\',
  Semicolon: ';', Quote: "'", Comma: ',', Period: '.', Slash: '/', Space: 'Space', Tab: 'Tab', Escape: 'Esc',
  Enter: 'Enter', NumpadEnter: 'Num Enter', NumpadAdd: 'Num +', NumpadSubtract: 'Num -', NumpadMultiply: 'Num *',
  NumpadDivide: 'Num /', NumpadDecimal: 'Num .', NumpadComma: 'Num ,', NumpadEqual: 'Num =',
};

export function keyLabel(code: string): string {
  let m: RegExpMatchArray | null;
  if ((m = code.match(/^Key([A-Z])$/))) return m[1];
  if ((m = code.match(/^Digit([0-9])$/))) return m[1];
  if ((m = code.match(/^Numpad([0-9])$/))) return `Num ${m[1]}`;
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  return KEY_NAMES[code] ?? code;
}

/** Modifiers (Meta, Ctrl, Alt, Shift) then the key, as key caps. */
export function getDisplayParts(binding: HotkeyBinding, isMac: boolean): string[] {
  const parts: string[] = [];
  if (binding.meta) parts.push(isMac ? '⌘' : 'Win');
  if (binding.ctrl) parts.push(isMac ? '⌃' : 'Ctrl');
  if (binding.alt) parts.push(isMac ? '⌥' : 'Alt');
  if (binding.shift) parts.push(isMac ? '⇧' : 'Shift');
  parts.push(keyLabel(binding.code));
  return parts;
}

export const shortKeyLabel = (key: string, isMac: boolean) => (isMac ? `⌘${key}` : `Ctrl+${key}`);
