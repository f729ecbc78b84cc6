import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../app/toast';
import { apiClient } from '../../services/http/apiClient';
import { ApiError } from '../../services/http/ApiError';
import { createNewStub, type VantorelFileStub } from '../fileIdentity';
import { FileContextProvider } from '../fileContext/FileContextProvider';
import { useFileContext, useFileState } from '../fileContext/hooks';
import * as analyzer from '../intake/fileAnalyzer';
import { makeFile } from '../testing/keepBlobsInClones';
import { REMOVE_PASSWORD_PATH } from './unlockFile';
import { UnlockQueue } from './unlockQueue';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));

const locked = (name: string, version = 1): VantorelFileStub => ({
  ...createNewStub(makeFile(name), name),
  versionNumber: version,
  processedFile: { totalPages: 0, pages: [], lastProcessed: 0, isEncrypted: true },
});

describe('unlock queue', () => {
  const byId = (...stubs: VantorelFileStub[]) => Object.fromEntries(stubs.map((s) => [s.id, s]));

  it('asks about new first versions in order, never again about skipped ones, and moves on when one leaves', () => {
    const q = new UnlockQueue();
    const [a, b, c] = [locked('a'), locked('b'), locked('c')];
    const derived = locked('d', 2);
    q.observe(['a', 'b', 'd'], byId(a, b, derived));
    expect(q.getSnapshot()).toEqual({ current: 'a', queue: ['b'] });
    q.skip();
    expect(q.getSnapshot()).toEqual({ current: 'b', queue: [] });
    q.observe(['a', 'b', 'd', 'c'], byId(a, b, derived, c));
    expect(q.getSnapshot()).toEqual({ current: 'b', queue: ['c'] });
    q.observe(['a', 'd', 'c'], byId(a, derived, c));
    expect(q.getSnapshot()).toEqual({ current: 'c', queue: [] });
    // Asked for explicitly, a skipped file comes up again and the current one waits in front.
    q.open('a', a);
    expect(q.getSnapshot()).toEqual({ current: 'a', queue: ['c'] });
  });

  it('keeps suppressed files out until they are opened on purpose', () => {
    const q = new UnlockQueue();
    const a = locked('a');
    q.suppress(['a']);
    q.observe(['a'], byId(a));
    expect(q.getSnapshot().current).toBeNull();
    q.open('a', a);
    expect(q.getSnapshot().current).toBe('a');
  });
});

function Probe() {
  const { actions } = useFileContext();
  const { state } = useFileState();
  (globalThis as { probe?: unknown }).probe = actions;
  return <ol data-testid="files">{state.files.ids.map((id) => <li key={id}>{state.files.byId[id].name}</li>)}</ol>;
}

const actions = () => (globalThis as { probe?: ReturnType<typeof useFileContext>['actions'] }).probe!;
const names = () => [...screen.getByTestId('files').querySelectorAll('li')].map((li) => li.textContent);

describe('unlock dialog', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(analyzer, 'isPDFUserPasswordProtected').mockResolvedValue(true);
    vi.mocked(showToast).mockClear();
  });

  function mount() {
    render(
      <MantineProvider>
        <FileContextProvider enablePersistence={false}>
          <Probe />
        </FileContextProvider>
      </MantineProvider>,
    );
  }

  it('"use for all" unlocks the files the password fits and keeps the others asked about', async () => {
    const sent: { path: string; password: FormDataEntryValue | null; name: string }[] = [];
    vi.spyOn(apiClient, 'post').mockImplementation(async (path, body) => {
      const form = body as FormData;
      const file = form.get('fileInput') as File;
      sent.push({ path, password: form.get('password'), name: file.name });
      if (file.name === 'c.pdf') {
        throw new ApiError('Request failed with status code 400', 'ERR_BAD_RESPONSE', { method: 'POST', url: path, body, suppressErrorToast: true, skipAuthRedirect: false }, {
          status: 400,
          statusText: 'Bad Request',
          headers: new Headers(),
          data: 'pdf-password',
          bodyText: 'pdf-password',
        });
      }
      return {
        status: 200,
        statusText: 'OK',
        headers: new Headers({ 'content-type': 'application/pdf', 'content-disposition': `attachment; filename="${file.name}"` }),
        data: new Blob(['%PDF-1.7 unlocked'], { type: 'application/pdf' }),
      };
    });
    mount();
    await act(() => actions().addFilesWithOptions([makeFile('a.pdf'), makeFile('b.pdf'), makeFile('c.pdf')]));
    expect((await screen.findByTestId('encrypted-unlock-file')).textContent).toContain('a.pdf');
    fireEvent.change(screen.getByTestId('encrypted-unlock-password'), { target: { value: '  secret  ' } });
    fireEvent.click(screen.getByTestId('encrypted-unlock-all'));
    expect((await screen.findByTestId('encrypted-unlock-error')).textContent).toContain('Wrong password for: c.pdf');
    expect((screen.getByTestId('encrypted-unlock-file')).textContent).toContain('c.pdf');
    expect(sent).toEqual(['a.pdf', 'b.pdf', 'c.pdf'].map((name) => ({ path: REMOVE_PASSWORD_PATH, password: 'secret', name })));
    expect(names()).toEqual(['b.pdf', 'a.pdf', 'c.pdf']);
    expect(showToast).toHaveBeenCalledWith(expect.objectContaining({ alertType: 'success', body: 'Unlocked 2 file(s).' }));

    // Skipping closes the dialog; the file stays locked in the workbench.
    fireEvent.click(screen.getByTestId('encrypted-unlock-skip'));
    await waitFor(() => expect(screen.queryByTestId('encrypted-unlock-dialog')).toBeNull());
    expect(names()).toContain('c.pdf');
  });

  it('opens nothing for files added without the automatic prompt until asked, and explains a wrong password', async () => {
    vi.spyOn(apiClient, 'post').mockRejectedValue(
      new ApiError('Request failed with status code 500', 'ERR_BAD_RESPONSE', { method: 'POST', url: '', body: null, suppressErrorToast: true, skipAuthRedirect: false }, {
        status: 500,
        statusText: 'Server Error',
        headers: new Headers(),
        data: '',
        bodyText: '',
      }),
    );
    mount();
    const [file] = await act(() => actions().addFilesWithOptions([makeFile('quiet.pdf')], { skipAutomaticPasswordPrompt: true }));
    expect(screen.queryByTestId('encrypted-unlock-dialog')).toBeNull();
    act(() => actions().openEncryptedUnlockPrompt(file.fileId));
    const field = await screen.findByTestId('encrypted-unlock-password');
    fireEvent.change(field, { target: { value: 'bad' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect((await screen.findByRole('alert')).textContent).toContain('Incorrect password');
    expect(names()).toEqual(['quiet.pdf']);
  });
});
