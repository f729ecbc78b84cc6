import { describe, expect, it, vi } from 'vitest';
import { TOOL_CATALOG, SUPER_TOOL_IDS, LINK_TOOL_IDS } from '../toolRegistry/toolCatalog';
import {
  captureBinding,
  defaultHotkeys,
  detectMac,
  effectiveHotkeys,
  eventMatches,
  getDisplayParts,
  HOTKEYS_STORAGE_KEY,
  isBindingAvailable,
  isTypingTarget,
  readStoredHotkeys,
  type HotkeyBinding,
} from './hotkeys';
import { FAVORITES_STORAGE_KEY, readIdList, toggledFavorites } from './favorites';

// Registry order: regular tools, then the super tools, then the link tools.
const rows = [
  ...TOOL_CATALOG.filter((r) => !SUPER_TOOL_IDS.includes(r.id) && !LINK_TOOL_IDS.includes(r.id)),
  ...SUPER_TOOL_IDS.map((id) => TOOL_CATALOG.find((r) => r.id === id)!),
  ...LINK_TOOL_IDS.map((id) => TOOL_CATALOG.find((r) => r.id === id)!),
];
const registry = Object.fromEntries(rows.map((r) => [r.id, r]));
const bind = (code: string, mods: Partial<HotkeyBinding> = {}): HotkeyBinding => ({
  code, alt: false, ctrl: false, meta: false, shift: false, ...mods,
});

describe('hotkeys', () => {
  it('numbers the recommended tools in registry order, with the platform key', () => {
    const mac = defaultHotkeys(registry, true);
    expect(Object.entries(mac).map(([id, b]) => `${b.code}:${id}`)).toEqual([
      'Digit1:pdfTextEditor', 'Digit2:merge', 'Digit3:compare', 'Digit4:compress', 'Digit5:convert',
      'Digit6:ocr', 'Digit7:redact', 'Digit8:multiTool',
    ]);
    expect(mac.compress).toEqual(bind('Digit4', { alt: true, meta: true }));
    expect(defaultHotkeys(registry, false).compress).toEqual(bind('Digit4', { alt: true, ctrl: true }));
    const { compare: _hidden, ...shown } = registry;
    expect(defaultHotkeys(shown, true).compress.code).toBe('Digit3');
  });

  it.each([
    ['MacIntel', '', true],
    ['', 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', true],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', false],
  ])('platform %j / %j is Mac: %s', (platform, ua, mac) => expect(detectMac(platform, ua)).toBe(mac));

  it('lets stored bindings win, drops tools no longer offered and finds conflicts', () => {
    const defaults = defaultHotkeys(registry, false);
    const stored = { merge: bind('KeyM', { ctrl: true }), ghost: bind('KeyG', { ctrl: true }) };
    const effective = effectiveHotkeys(defaults, stored, Object.keys(registry));
    expect(effective.merge).toEqual(bind('KeyM', { ctrl: true }));
    expect(effective).not.toHaveProperty('ghost');
    expect(isBindingAvailable(effective, bind('KeyM', { ctrl: true }), 'split')).toBe(false);
    expect(isBindingAvailable(effective, bind('KeyM', { ctrl: true }), 'merge')).toBe(true);
    expect(isBindingAvailable(effective, bind('KeyM', { ctrl: true, shift: true }), 'split')).toBe(true);
    expect(isBindingAvailable(effective, defaults.compress, 'ocr')).toBe(false);
  });

  it('counts an unreadable stored value as none', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem(HOTKEYS_STORAGE_KEY, '{broken');
    expect(readStoredHotkeys(localStorage)).toEqual({});
    expect(error).toHaveBeenCalledWith('Failed to parse stored hotkey bindings', expect.anything());
  });

  it.each([
    ['lone modifier', { code: 'ShiftLeft', shiftKey: true }, null],
    ['Shift alone is not enough', { code: 'KeyK', shiftKey: true }, null],
    ['no modifier', { code: 'KeyK' }, null],
    ['Ctrl+Shift+K', { code: 'KeyK', ctrlKey: true, shiftKey: true }, bind('KeyK', { ctrl: true, shift: true })],
  ])('captures %s', (_name, event, expected) => {
    expect(captureBinding({ altKey: false, ctrlKey: false, metaKey: false, shiftKey: false, ...event })).toEqual(expected);
  });

  it('matches events exactly and ignores typing targets', () => {
    const b = bind('Digit4', { alt: true, meta: true });
    const ev = { code: 'Digit4', altKey: true, ctrlKey: false, metaKey: true, shiftKey: false };
    expect(eventMatches(ev, b)).toBe(true);
    expect(eventMatches({ ...ev, shiftKey: true }, b)).toBe(false);
    document.body.innerHTML = '<input id="i"><div role="textbox"><span id="s"></span></div><button id="b"></button>';
    expect(isTypingTarget(document.getElementById('i'))).toBe(true);
    expect(isTypingTarget(document.getElementById('s'))).toBe(true);
    expect(isTypingTarget(document.getElementById('b'))).toBe(false);
  });

  it.each([
    [bind('KeyK', { meta: true, ctrl: true, alt: true, shift: true }), true, ['⌘', '⌃', '⌥', '⇧', 'K']],
    [bind('Digit3', { meta: true, ctrl: true }), false, ['Win', 'Ctrl', '3']],
    [bind('Numpad7', { alt: true }), false, ['Alt', 'Num 7']],
    [bind('F12', { ctrl: true }), false, ['Ctrl', 'F12']],
    [bind('ArrowLeft', { ctrl: true }), false, ['Ctrl', '←']],
    [bind('NumpadAdd', { ctrl: true }), false, ['Ctrl', 'Num +']],
    [bind('IntlRo', { ctrl: true }), false, ['Ctrl', 'IntlRo']],
  ])('display parts of %j on Mac=%s', (binding, mac, parts) => expect(getDisplayParts(binding, mac)).toEqual(parts));
});

describe('favourites', () => {
  it('adds at the end, removes, and reads only string ids', () => {
    expect(toggledFavorites(['merge'], 'split')).toEqual(['merge', 'split']);
    expect(toggledFavorites(['merge', 'split'], 'merge')).toEqual(['split']);
    localStorage.setItem(FAVORITES_STORAGE_KEY, JSON.stringify(['a', 3, 'b']));
    expect(readIdList(localStorage, FAVORITES_STORAGE_KEY)).toEqual(['a', 'b']);
    localStorage.setItem(FAVORITES_STORAGE_KEY, 'not json');
    expect(readIdList(localStorage, FAVORITES_STORAGE_KEY)).toEqual([]);
  });
});
