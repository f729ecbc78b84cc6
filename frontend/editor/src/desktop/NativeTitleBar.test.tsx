import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { FakeShell } from '../test/fakeShell';
import { setShellTransport } from './bridge/transport';
import { resetDesktopOsForTests } from './desktopOs';
import { NativeTitleBar } from './NativeTitleBar';

let shell: FakeShell;
beforeEach(() => resetDesktopOsForTests());
afterEach(() => setShellTransport(null));

function show(os: string | Error) {
  shell = new FakeShell()
    .on('get_desktop_os', () => {
      if (os instanceof Error) throw os.message;
      return os;
    })
    .on('plugin:window|is_maximized', () => true)
    .on('plugin:window|toggle_maximize', () => null)
    .install();
  return render(
    <NativeTitleBar>
      <p>content</p>
    </NativeTitleBar>,
  );
}

describe('the desktop title bar', () => {
  it.each([
    ['macos', true, 0],
    ['windows', true, 3],
    ['linux', false, 0],
  ])('on %s wraps the screen: %s, with %i buttons', async (os, wrapped, buttons) => {
    const { container } = show(os);
    await waitFor(() => expect(container.querySelector('.native-shell') !== null).toBe(wrapped));
    if (wrapped) {
      const strip = container.querySelector(`.native-titlebar.native-titlebar--${os}`)!;
      expect(strip.hasAttribute('data-velun-drag-region')).toBe(true);
      expect(container.querySelector('.native-shell__body')!.textContent).toBe('content');
    }
    await waitFor(() => expect(screen.queryAllByRole('button')).toHaveLength(buttons));
  });

  it('on windows shows Restore while maximised and toggles the window', async () => {
    show('windows');
    fireEvent.click(await screen.findByRole('button', { name: 'Restore' }));
    await waitFor(() => expect(shell.commands()).toContain('plugin:window|toggle_maximize'));
  });

  it('a failed platform query shows the content unwrapped', async () => {
    const { container } = show(new Error('no platform'));
    await waitFor(() => expect(shell.commands()).toContain('get_desktop_os'));
    expect(container.querySelector('.native-shell')).toBeNull();
    expect(screen.getByText('content')).toBeTruthy();
  });
});
