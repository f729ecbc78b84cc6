import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../app/toast';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { ManageSharingDialog } from './ManageSharingDialog';
import { storageApi } from './storageApi';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast') }));
let config: Record<string, unknown> = {};
vi.mock('../../app/config/AppConfigProvider', () => ({ useAppConfig: () => ({ config }) }));

const stub = { id: 'f1', name: 'report.pdf', remoteStorageId: 5 } as VantorelFileStub;
const ALL_ON = { storageEnabled: true, storageSharingEnabled: true, storageShareLinksEnabled: true };

function mount(serverConfig: Record<string, unknown> = ALL_ON) {
  config = serverConfig;
  const setHasShareLinks = vi.fn();
  const prepareShare = vi.fn(async () => undefined);
  render(
    <MantineProvider forceColorScheme="light">
      <ManageSharingDialog stub={stub} onClose={() => undefined} setHasShareLinks={setHasShareLinks} prepareShare={prepareShare} />
    </MantineProvider>,
  );
  return { setHasShareLinks, prepareShare };
}

beforeEach(() => {
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  vi.spyOn(storageApi, 'linkAccesses').mockResolvedValue([]);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the Manage Sharing dialog', () => {
  it('removing the only link marks the file as having no share links', async () => {
    vi.spyOn(storageApi, 'getFile').mockResolvedValue({ id: 5, shareLinks: [{ token: 'tok', accessRole: 'viewer' }], sharedUsers: [] });
    const remove = vi.spyOn(storageApi, 'removeShareLink').mockResolvedValue();
    const { setHasShareLinks } = mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Remove link' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(setHasShareLinks).toHaveBeenCalledWith(stub, false));
    expect(remove).toHaveBeenCalledWith(5, 'tok');
    expect(await screen.findByText('No active share links yet.')).toBeTruthy();
  });

  it('shows only the users part when share links are off, and shares the history only when ticked', async () => {
    vi.spyOn(storageApi, 'getFile').mockResolvedValue({ id: 5, shareLinks: [{ token: 'tok' }], sharedWithUsers: ['carol'] });
    const share = vi.spyOn(storageApi, 'shareWithUser').mockResolvedValue();
    const { prepareShare } = mount({ ...ALL_ON, storageShareLinksEnabled: false });
    await screen.findByText('carol');
    expect(screen.queryByRole('button', { name: 'Generate Link' })).toBeNull();

    // An already listed user gets the new role instead of a second row.
    fireEvent.change(screen.getByRole('textbox', { name: 'Username or email' }), { target: { value: 'carol' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add user' }));
    await waitFor(() => expect(share).toHaveBeenCalledWith(5, 'carol', 'editor'));
    expect(prepareShare).toHaveBeenLastCalledWith(stub, false);
    expect(screen.getAllByTestId('shared-user')).toHaveLength(1);

    // Ticking the box on an item already shared without its history asks first, since everyone would get it.
    fireEvent.click(screen.getByRole('checkbox', { name: /Include version history/ }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Username or email' }), { target: { value: 'bob' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add user' }));
    expect(await screen.findByText(/Continuing stores every earlier version/)).toBeTruthy();
    expect(share).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(share).toHaveBeenCalledWith(5, 'bob', 'editor'));
    expect(prepareShare).toHaveBeenLastCalledWith(stub, true);
    expect(screen.getAllByTestId('shared-user').map((li) => li.querySelector('.ph-no-capture')?.textContent)).toEqual(['bob', 'carol']);
  });

  it('keeps the history of an item shared with it through a role change, and asks before a change strips it', async () => {
    localStorage.setItem('vantorel.storage.historySharedIds', JSON.stringify(['5']));
    vi.spyOn(storageApi, 'getFile').mockResolvedValue({ id: 5, sharedUsers: [{ username: 'carol', accessRole: 'editor' }] });
    const share = vi.spyOn(storageApi, 'shareWithUser').mockResolvedValue();
    const { prepareShare } = mount();
    await screen.findByText('carol');
    const box = screen.getByRole('checkbox', { name: /Include version history/ }) as HTMLInputElement;
    await waitFor(() => expect(box.checked).toBe(true));
    const reshareCarol = () => {
      fireEvent.change(screen.getByRole('textbox', { name: 'Username or email' }), { target: { value: 'carol' } });
      fireEvent.click(screen.getByRole('button', { name: 'Add user' }));
    };
    reshareCarol();
    await waitFor(() => expect(share).toHaveBeenCalledWith(5, 'carol', 'editor'));
    expect(prepareShare).toHaveBeenLastCalledWith(stub, true);

    // Unticked, the next change says that the history goes; cancelling changes nothing.
    fireEvent.click(box);
    reshareCarol();
    expect(await screen.findByText(/people it is shared with will no longer be able to open earlier versions/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(share).toHaveBeenCalledTimes(1);
    expect(prepareShare).toHaveBeenCalledTimes(1);
    localStorage.clear();
  });

  it.each(['AnonymousUser', 'ab'])('refuses %j as a user', async (name) => {
    vi.spyOn(storageApi, 'getFile').mockResolvedValue({ id: 5 });
    const share = vi.spyOn(storageApi, 'shareWithUser').mockResolvedValue();
    mount();
    fireEvent.change(await screen.findByRole('textbox', { name: 'Username or email' }), { target: { value: name } });
    fireEvent.click(screen.getByRole('button', { name: 'Add user' }));
    expect(await screen.findByText('Enter a valid username or email address.')).toBeTruthy();
    expect(share).not.toHaveBeenCalled();
  });

  it('warns when the clipboard refuses the link', async () => {
    vi.spyOn(storageApi, 'getFile').mockResolvedValue({ id: 5, shareLinks: [{ token: 'tok' }] });
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) } });
    mount();
    await act(async () => fireEvent.click(await screen.findByRole('button', { name: 'Copy' })));
    await waitFor(() => expect(showToast).toHaveBeenCalledWith({ alertType: 'warning', title: 'Copy failed' }));
  });
});
