import { describe, expect, it, vi } from 'vitest';
import { dispatchScriptCall, isSuspiciousScript, runDocumentScript } from './documentScripts';

describe('document scripts', () => {
  it.each([
    ['this.print();', false],
    ['app.alert("hi"); this.resetForm();', false],
    ['var d = Document;', true],
    ['fetch("http://x")', true],
    ['x.constructor.constructor("y")()', true],
    ['self.__proto__', true],
    ['GlobalThis', true],
    ['importScripts("a")', true],
  ])('%j is refused: %s', (script, refused) => {
    expect(isSuspiciousScript(script)).toBe(refused);
  });

  it('refuses a suspicious script without making a frame', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await expect(runDocumentScript('window.x = 1', { print: vi.fn(), saveCopy: vi.fn(), resetForm: vi.fn(), submitForm: vi.fn(), openUrl: vi.fn() })).resolves.toBe('blocked');
    expect(warn).toHaveBeenCalledWith('[PDF JS] Execution blocked: Script contains suspicious keyword');
    expect(document.querySelector('iframe')).toBeNull();
    warn.mockRestore();
  });

  it.each([
    ['app.print', [], 'print', []],
    ['doc.print', [], 'print', []],
    ['app.execMenuItem', ['Print'], 'print', []],
    ['app.execMenuItem', ['Save'], 'saveCopy', []],
    ['doc.saveAs', [], 'saveCopy', []],
    ['doc.resetForm', [], 'resetForm', []],
    ['doc.submitForm', ['https://example.org'], 'submitForm', ['https://example.org']],
    ['doc.submitForm', [null], 'submitForm', [null]],
    ['doc.getURL', ['https://example.org'], 'openUrl', ['https://example.org']],
  ] as const)('%s(%j) calls %s', (name, args, handler, expected) => {
    const handlers = { print: vi.fn(), saveCopy: vi.fn(), resetForm: vi.fn(), submitForm: vi.fn(), openUrl: vi.fn() };
    dispatchScriptCall(name, args, handlers);
    expect(handlers[handler]).toHaveBeenCalledWith(...expected);
    const others = Object.entries(handlers).filter(([k]) => k !== handler);
    for (const [, fn] of others) expect(fn).not.toHaveBeenCalled();
  });

  it('ignores calls outside the list', () => {
    const handlers = { print: vi.fn(), saveCopy: vi.fn(), resetForm: vi.fn(), submitForm: vi.fn(), openUrl: vi.fn() };
    dispatchScriptCall('app.launchURL', ['file:///etc/passwd'], handlers);
    dispatchScriptCall('app.execMenuItem', ['Close'], handlers);
    for (const fn of Object.values(handlers)) expect(fn).not.toHaveBeenCalled();
  });
});
