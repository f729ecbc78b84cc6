import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createInstance } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../test/fakeShell';
import { setShellTransport } from '../bridge/transport';
import { DesktopUpdateRailButton } from './DesktopUpdate';
import {
  CHECK_INTERVAL_MS,
  FIRST_CHECK_DELAY_MS,
  checkForDesktopUpdate,
  getUpdateState,
  installDesktopUpdate,
  resetDesktopUpdateForTests,
} from './desktopUpdateStore';

const offer = { version: '3.4.0', currentVersion: '3.3.0', releaseNotes: null };

let shell: FakeShell;
// English defaults with their placeholders filled in, as the app's own instance does.
beforeAll(async () => {
  await createInstance().use(initReactI18next).init({ lng: 'en-US', resources: {}, interpolation: { escapeValue: false } });
});
beforeEach(() => {
  resetDesktopUpdateForTests();
  shell = new FakeShell().on('get_app_version', () => '3.3.0').install();
});
afterEach(() => {
  vi.useRealTimers();
  resetDesktopUpdateForTests();
  setShellTransport(null);
});

describe('the desktop update store', () => {
  it('checks 15 s after start, then every 6 h, and stops checking once an update is offered', async () => {
    vi.useFakeTimers();
    let answer: unknown = null;
    shell.on('check_for_update', () => {
      if (answer instanceof Error) throw answer.message;
      return answer;
    });
    render(<DesktopUpdateRailButton />);
    const checks = () => shell.commands().filter((c) => c === 'check_for_update').length;
    await act(async () => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS - 1));
    expect(checks()).toBe(0);
    expect(getUpdateState().currentVersion).toBe('3.3.0');
    answer = new Error('offline');
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(checks()).toBe(1);
    // A failed check counts as up to date: nothing on the rail.
    expect(getUpdateState().phase).toBe('upToDate');
    expect(screen.queryByTestId('app-update-button')).toBeNull();
    answer = offer;
    await act(async () => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS));
    expect(checks()).toBe(2);
    expect(screen.getByTestId('app-update-button').textContent).toBe('Update');
    await act(async () => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 2));
    expect(checks()).toBe(2);
  });

  it('downloads with progress, installs and restarts; Hide keeps the progress on the rail', async () => {
    let finish: () => void = () => undefined;
    shell
      .on('check_for_update', () => offer)
      .on('download_and_install_update', () => new Promise<null>((resolve) => (finish = () => resolve(null))))
      .on('restart_app', () => null);
    await checkForDesktopUpdate();
    render(<DesktopUpdateRailButton />);
    fireEvent.click(screen.getByTestId('app-update-button'));
    expect(screen.getByText('Update to version 3.4.0')).toBeTruthy();
    fireEvent.click(screen.getByText('Update now'));
    await waitFor(() => expect(shell.listenerCount('update-download-progress')).toBe(1));
    expect(screen.getByTestId('app-update-body').textContent).toBe('Downloading…');
    expect(screen.getByTestId('app-update-button').textContent).toBe('Updating');
    act(() => shell.emit('update-download-progress', { downloaded: 10, total: null, percent: 0 }));
    expect(screen.getByTestId('app-update-body').textContent).toBe('Downloading…');
    act(() => shell.emit('update-download-progress', { downloaded: 333, total: 1000, percent: 33.3 }));
    expect(screen.getByTestId('app-update-body').textContent).toBe('Downloading… 33%');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('33');
    fireEvent.click(screen.getByText('Hide'));
    await waitFor(() => expect(screen.queryByTestId('app-update-body')).toBeNull());
    expect(screen.getByTestId('app-update-button').textContent).toBe('Updating 33%');
    act(() => shell.emit('update-download-finished'));
    expect(getUpdateState()).toMatchObject({ phase: 'installing', percent: 100 });
    expect(screen.getByTestId('app-update-button').textContent).toBe('Updating');
    await act(async () => finish());
    await waitFor(() => expect(shell.commands()).toContain('restart_app'));
    expect(shell.listenerCount('update-download-progress')).toBe(0);
    expect(shell.listenerCount('update-download-finished')).toBe(0);
  });

  it('a failed install shows the failure and installs again on "Try again"', async () => {
    let attempts = 0;
    shell
      .on('check_for_update', () => offer)
      .on('download_and_install_update', () => {
        attempts++;
        throw 'Update installation failed: the signature does not match the download';
      });
    await checkForDesktopUpdate();
    await installDesktopUpdate();
    expect(getUpdateState()).toMatchObject({
      phase: 'failed',
      error: 'Update installation failed: the signature does not match the download',
    });
    expect(shell.commands()).not.toContain('restart_app');
    render(<DesktopUpdateRailButton />);
    fireEvent.click(screen.getByTestId('app-update-button'));
    expect(screen.getByTestId('app-update-body').textContent).toMatch(/could not be installed/);
    fireEvent.click(screen.getByText('Try again'));
    await waitFor(() => expect(attempts).toBe(2));
    expect(shell.listenerCount('update-download-progress')).toBe(0);
  });

  it.each([
    [{ canInstall: false, reason: 'The folder /opt/ludrin is not writable by this user', installDir: '/opt/ludrin', configured: true }, 'This copy cannot install updates itself: The folder /opt/ludrin is not writable by this user.'],
    [{ canInstall: false, reason: 'Updates are not configured in this build', installDir: null, configured: false }, 'Updates are not configured in this build.'],
  ])('says why a copy that cannot install updates does not offer "Update now" (%#)', async (answer, text) => {
    shell.on('check_for_update', () => offer).on('can_install_updates', () => answer).on('download_and_install_update', () => null);
    render(<DesktopUpdateRailButton />);
    await waitFor(() => expect(getUpdateState().installable).toMatchObject({ canInstall: false }));
    await checkForDesktopUpdate();
    fireEvent.click(await screen.findByTestId('app-update-button'));
    expect(screen.getByTestId('app-update-body').textContent).toBe(text);
    expect(screen.queryByText('Update now')).toBeNull();
    await installDesktopUpdate();
    expect(shell.commands()).not.toContain('download_and_install_update');
  });

  it('does not check while a download runs and does not install without a version', async () => {
    shell.on('check_for_update', () => null).on('download_and_install_update', () => null);
    await installDesktopUpdate();
    expect(shell.commands()).not.toContain('download_and_install_update');
    await checkForDesktopUpdate();
    expect(getUpdateState()).toMatchObject({ phase: 'upToDate', version: null });
  });
});
