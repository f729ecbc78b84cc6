import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { NativeFileIntake } from '../../desktop/nativeFileIntake';
import { FileContextProvider } from '../../documents/fileContext/FileContextProvider';
import { useAllFiles, useFileSelection } from '../../documents/fileContext/hooks';
import { keepBlobsInClones } from '../../documents/testing/keepBlobsInClones';
import { NativeIntakeBridge, onHandedCopy, withoutOpenCopies } from './NativeIntakeBridge';

const shell = vi.hoisted(() => ({ opened: [] as string[], handed: [] as string[], listeners: new Map<string, () => void>() }));
vi.mock('../../desktop/bridge/invoke', () => ({
  invoke: vi.fn(async (command: string) => {
    if (command === 'pop_opened_files') return shell.opened.splice(0);
    if (command === 'pop_window_file_ids') return shell.handed.splice(0);
    return null;
  }),
  listen: vi.fn(async (event: string, handler: () => void) => {
    shell.listeners.set(event, handler);
    return () => {};
  }),
  readFileBytes: vi.fn(async (path: string) => {
    if (path.includes('missing')) throw new Error('No such file');
    return new TextEncoder().encode('%PDF-1.4\n%%EOF\n');
  }),
}));

let restoreClone: () => void;
beforeAll(() => {
  restoreClone = keepBlobsInClones();
});
afterAll(() => restoreClone());
beforeEach(() => {
  for (const level of ['log', 'info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

const wrapper = ({ children }: { children: ReactNode }) => (
  <FileContextProvider enablePersistence={false}>
    <NativeIntakeBridge>
      <NativeFileIntake />
    </NativeIntakeBridge>
    {children}
  </FileContextProvider>
);

describe('NativeIntakeBridge', () => {
  it('puts the files the shell opened into the workbench, selected, and skips unreadable paths and unknown ids', async () => {
    shell.opened = ['/home/ada/first.pdf', '/home/ada/missing.pdf', 'C:\\docs\\second.pdf'];
    shell.handed = ['no-such-stored-id'];
    const { result } = renderHook(() => ({ all: useAllFiles(), selection: useFileSelection() }), { wrapper });
    await waitFor(() => expect(result.current.all.fileStubs.map((stub) => stub.name)).toEqual(['first.pdf', 'second.pdf']));
    await waitFor(() => expect([...result.current.selection.selectedFileIds].sort()).toEqual([...result.current.all.fileIds].sort()));
  });

  it('the same file handed over twice shows once; handed over again later, the open one is ticked and brought on screen', async () => {
    // Two paths with the same name and bytes, each read at its own time: one file.
    let clock = 1_700_000_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => (clock += 1000));
    shell.opened = ['/home/ada/report.pdf', '/mnt/copy/report.pdf'];
    const shown: string[] = [];
    const stop = onHandedCopy((id) => shown.push(id));
    const { result } = renderHook(() => ({ all: useAllFiles(), selection: useFileSelection() }), { wrapper });
    await waitFor(() => expect(result.current.all.fileStubs.map((stub) => stub.name)).toEqual(['report.pdf']));
    const id = result.current.all.fileIds[0];
    act(() => result.current.selection.setSelectedFiles([]));
    // The shell hands the same file over once more.
    shell.opened = ['/home/ada/report.pdf'];
    shell.listeners.get('files-changed')!();
    await waitFor(() => expect(shown).toEqual([id]));
    stop();
    expect(result.current.all.fileIds).toEqual([id]);
    expect(result.current.selection.selectedFileIds).toEqual([id]);
  });

  it.each([
    ['the same name and bytes', 'report.pdf', 'same', 0],
    ['the same name, other bytes of the same size', 'report.pdf', 'sane', 1],
    ['the same bytes under another name', 'other.pdf', 'same', 1],
  ])('a handed file with %s as an open one: %i added', async (_case, name, text, added) => {
    const open = [new File(['%PDF same'], 'report.pdf', { lastModified: 1 })];
    const { fresh, copies } = await withoutOpenCopies([new File([`%PDF ${text}`], name, { lastModified: 2 })], open);
    expect(fresh).toHaveLength(added);
    expect(copies).toEqual(added ? [] : open);
  });
});
