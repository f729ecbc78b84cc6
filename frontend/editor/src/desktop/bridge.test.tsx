import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, waitFor } from '@testing-library/react';
import { FakeShell } from '../test/fakeShell';
import { setShellTransport } from './bridge/transport';
import { invoke } from './bridge/invoke';
import { openExternalTab } from './openExternalTab';
import { NativeFileIntake, NativeIntakeTargetProvider, openInNewWindow, type NativeIntakeTarget } from './nativeFileIntake';

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(() => setShellTransport(null));

describe('the command channel', () => {
  it('rejects with an Error carrying the shell text', async () => {
    shell.on('plugin:fs|write_file', () => {
      throw 'Command plugin:fs|write_file not allowed by ACL';
    });
    await expect(invoke('plugin:fs|write_file', { path: '/x' })).rejects.toThrow('Command plugin:fs|write_file not allowed by ACL');
  });
});

describe('outside links', () => {
  it.each([
    ['https://example.org/a b', 'https://example.org/a%20b'],
    ['  http://example.org  ', 'http://example.org/'],
    ['mailto:help@example.org', 'mailto:help@example.org'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['', null],
  ])('%s opens %s', async (text, opened) => {
    shell.on('plugin:shell|open', () => null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    openExternalTab(text);
    await Promise.resolve();
    const calls = shell.calls.filter((c) => c.command === 'plugin:shell|open');
    expect(calls.map((c) => c.args.path)).toEqual(opened ? [opened] : []);
    if (!opened) expect(warn).toHaveBeenCalledWith('[openExternalTab] Refused to open unsafe URL:', text);
  });
});

describe('opened files', () => {
  function target() {
    const added: File[][] = [];
    const stored: string[][] = [];
    const t: NativeIntakeTarget = { addFiles: (f) => added.push(f), addStoredFiles: (ids) => stored.push(ids) };
    return { t, added, stored };
  }

  it('takes queued paths once at mount and again on each event, skipping unreadable ones', async () => {
    let queue = ['/docs/a.PDF', '/gone/b.pdf', 'C:\\scans\\notes.txt'];
    shell
      .on('pop_opened_files', () => queue.splice(0))
      .on('pop_window_file_ids', () => [])
      .on('plugin:fs|read_file', ({ path }) => {
        if (String(path).startsWith('/gone')) throw 'No such file or directory (os error 2)';
        return new TextEncoder().encode(`bytes of ${path}`).buffer;
      })
      .on('plugin:app|name', () => 'Ludrin Rivor')
      .on('plugin:window|set_title', () => null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { t, added } = target();
    const view = render(
      <NativeIntakeTargetProvider target={t}>
        <NativeFileIntake />
      </NativeIntakeTargetProvider>,
    );
    await waitFor(() => expect(added).toHaveLength(1));
    expect(added[0].map((f) => [f.name, f.type])).toEqual([
      ['a.PDF', 'application/pdf'],
      ['notes.txt', ''],
    ]);
    expect(await added[0][0].text()).toBe('bytes of /docs/a.PDF');
    expect(warn).toHaveBeenCalledWith('[shellFiles] Could not read opened file:', '/gone/b.pdf', expect.anything());
    await waitFor(() => expect(shell.listenerCount('files-changed')).toBe(1));
    expect(shell.calls.find((c) => c.command === 'plugin:window|set_title')?.args.value).toBe('Ludrin Rivor');

    // An event with an empty queue adds nothing; a new path arrives once.
    shell.emit('files-changed');
    queue = ['/docs/c.pdf'];
    shell.emit('files-changed');
    await waitFor(() => expect(added).toHaveLength(2));
    expect(added[1].map((f) => f.name)).toEqual(['c.pdf']);

    view.unmount();
    expect(shell.listenerCount('files-changed')).toBe(0);
    expect(shell.listenerCount('window-files-ready')).toBe(0);
  });

  it('takes handed-over file ids at mount and on "window-files-ready"', async () => {
    let ids = ['f1', 'f2'];
    shell
      .on('pop_opened_files', () => [])
      .on('pop_window_file_ids', () => ids.splice(0))
      .on('plugin:app|name', () => 'Ludrin Rivor')
      .on('plugin:window|set_title', () => null);
    const { t, stored } = target();
    render(
      <NativeIntakeTargetProvider target={t}>
        <NativeFileIntake />
      </NativeIntakeTargetProvider>,
    );
    await waitFor(() => expect(stored).toEqual([['f1', 'f2']]));
    await waitFor(() => expect(shell.listenerCount('window-files-ready')).toBe(1));
    ids = ['f3'];
    shell.emit('window-files-ready');
    await waitFor(() => expect(stored).toEqual([['f1', 'f2'], ['f3']]));
  });

  it('logs a window that could not be opened', async () => {
    shell.on('open_files_in_new_window', () => {
      throw 'window creation failed';
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await openInNewWindow({ fileId: 'f9' });
    expect(shell.calls[0].args).toEqual({ fileIds: ['f9'] });
    expect(error).toHaveBeenCalledWith('[native] could not open a new window', expect.anything());
  });
});
