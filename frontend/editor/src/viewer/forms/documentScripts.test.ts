import { describe, expect, it, vi } from 'vitest';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { dispatchScriptCall, isSuspiciousScript, runDocumentScript, ScriptRunBudget } from './documentScripts';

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

  it('shows each kind of dialog once per run and drops the rest', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const handlers = { print: vi.fn(), saveCopy: vi.fn(), resetForm: vi.fn(), submitForm: vi.fn(), openUrl: vi.fn() };
    const budget = new ScriptRunBudget();
    for (let i = 0; i < 50; i++) {
      dispatchScriptCall('doc.getURL', [`https://example.org/${i}`], handlers, budget);
      dispatchScriptCall('doc.submitForm', ['https://example.org/s'], handlers, budget);
      dispatchScriptCall('app.print', [], handlers, budget);
      dispatchScriptCall('app.execMenuItem', ['Print'], handlers, budget);
      dispatchScriptCall('app.alert', [`a${i}`], handlers, budget);
      dispatchScriptCall('doc.saveAs', [], handlers, budget);
      dispatchScriptCall('doc.resetForm', [], handlers, budget);
    }
    expect(handlers.openUrl).toHaveBeenCalledTimes(1);
    expect(handlers.openUrl).toHaveBeenCalledWith('https://example.org/0');
    expect(handlers.submitForm).not.toHaveBeenCalled();
    expect(handlers.print).toHaveBeenCalledTimes(1);
    expect(handlers.saveCopy).toHaveBeenCalledTimes(1);
    expect(handlers.resetForm).toHaveBeenCalledTimes(50);
    expect(info.mock.calls.filter((c) => c[0] === '[PDF JS] alert:')).toEqual([['[PDF JS] alert:', 'a0']]);
    expect(warn).toHaveBeenCalledWith('[PDF JS] Call dropped: one dialog of this kind per run:', 'doc.getURL');
    // A new run may ask again.
    dispatchScriptCall('app.print', [], handlers, new ScriptRunBudget());
    expect(handlers.print).toHaveBeenCalledTimes(2);
    warn.mockRestore();
    info.mockRestore();
  });

  it('the sandbox page allows its own script by hash and nothing by origin', () => {
    const html = readFileSync(resolve(__dirname, '../../../public/form-script-sandbox.html'), 'utf8');
    const policy = /Content-Security-Policy" content="([^"]+)"/.exec(html)?.[1] ?? '';
    const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    expect(scripts).toHaveLength(1);
    expect(html).not.toMatch(/<script[^>]*src=/);
    const hash = createHash('sha256').update(scripts[0]).digest('base64');
    expect(policy).toContain(`script-src 'sha256-${hash}' blob:`);
    expect(policy).not.toMatch(/'self'|'unsafe-inline'|'unsafe-eval'|\*/);
    expect(policy).toMatch(/^default-src 'none';/);
  });
});
