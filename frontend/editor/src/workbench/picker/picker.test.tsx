import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../app/AppProviders';
import { createQueryClient } from '../../app/queryClient';
import { useNavigationState } from '../navigation/NavigationContext';
import { ToolPanel } from '../chrome/ToolPanel';
import { FullscreenToolPicker, showsFullscreenPicker, ToolSearchField } from './ToolPicker';

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());
// The provider tree's start-up work (configuration, storage, tool panels) can still answer after the last test; it
// finishes quietly before the worker closes instead of logging into a closed channel.
afterAll(async () => {
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  await new Promise((resolve) => setTimeout(resolve, 300));
});

function Selected() {
  return <output data-testid="selected">{useNavigationState().selectedTool ?? ''}</output>;
}

const renderWith = (ui: React.ReactNode) =>
  render(
    <MemoryRouter>
      <AppProviders queryClient={createQueryClient()} appConfig={{}}>
        {ui}
        <Selected />
      </AppProviders>
    </MemoryRouter>,
  );

describe('tool picker', () => {
  it('filters by a search word, shows the matching word, and a plain click selects the tool', () => {
    renderWith(<ToolPanel />);
    fireEvent.change(screen.getByTestId('tool-search'), { target: { value: 'smaller' } });
    const first = screen.getAllByTestId('tool-entry')[0];
    expect(first.getAttribute('data-tool-id')).toBe('compress');
    expect(first.textContent).toContain('smaller');
    const link = first.querySelector('a')!;
    expect(link.getAttribute('href')).toBe('/compress');
    // A modifier click is left to the browser (a new tab).
    fireEvent.click(link, { ctrlKey: true });
    expect(screen.getByTestId('selected').textContent).toBe('');
    act(() => void fireEvent.click(link));
    expect(screen.getByTestId('selected').textContent).toBe('compress');
    expect(screen.getByTestId('tool-panel').getAttribute('data-tool-id')).toBe('compress');
  });

  it('drop-down mode lists the best matches and closes after a choice', () => {
    renderWith(<ToolSearchField mode="dropdown" />);
    fireEvent.change(screen.getByTestId('tool-search'), { target: { value: 'password' } });
    const options = screen.getAllByRole('option');
    expect(options.length).toBeGreaterThan(0);
    expect(options.length).toBeLessThanOrEqual(6);
    fireEvent.click(options[0].querySelector('button')!);
    expect(screen.getByTestId('selected').textContent).not.toBe('');
    expect(screen.queryAllByRole('option')).toHaveLength(0);
  });

  it('starts compact with the quick-access tools and their descriptions; "View all tools" shows every subcategory', () => {
    localStorage.setItem('vantorelpdf.favoriteTools', JSON.stringify(['compress', 'classify']));
    renderWith(<ToolPanel />);
    const picker = screen.getByTestId('tool-picker');
    expect(picker.getAttribute('data-layout')).toBe('compact');
    const ids = () => screen.getAllByTestId('tool-entry').map((e) => e.getAttribute('data-tool-id'));
    // Favourites first (classification has no panel in this build, so it is left out), then the other
    // quick-access tools that open something, without repeating a favourite.
    expect(ids()).toEqual(['compress', 'pdfTextEditor', 'merge', 'compare', 'convert', 'ocr', 'redact', 'multiTool']);
    expect(screen.getAllByTestId('tool-entry')[0].textContent).toContain('Make PDFs smaller');

    fireEvent.click(screen.getByRole('button', { name: 'View all tools' }));
    expect(picker.getAttribute('data-layout')).toBe('full');
    const headings = [...picker.querySelectorAll('.tool-picker__heading')].map((h) => h.textContent);
    expect(headings.slice(0, 3)).toEqual(['Favourites', 'Recommended', 'Signing']);
    expect(headings).toContain('Document Security');
    expect(headings).toContain('Developer Tools');
    expect(ids()).toContain('watermark');
    localStorage.removeItem('vantorelpdf.favoriteTools');
  });

  it('full screen: the search field takes the focus, counts per section, details as cards, and Tab stays inside', async () => {
    renderWith(<FullscreenToolPicker />);
    const surface = screen.getByTestId('tool-picker-fullscreen');
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId('tool-search')));
    const recommended = [...surface.querySelectorAll('.tool-picker__group')].find((g) => g.textContent?.startsWith('Recommended'))!;
    expect(recommended.querySelector('.tool-picker__count')?.textContent).toBe(String(recommended.querySelectorAll('[data-testid="tool-entry"]').length));
    expect(surface.querySelector('.tool-picker__heading svg[data-missing-icon]')).toBeNull();
    expect(surface.querySelectorAll('.tool-entry--card')).toHaveLength(0);
    fireEvent.click(screen.getByRole('switch', { name: 'Show Details' }));
    expect(surface.getAttribute('data-details')).toBe('true');
    expect(surface.querySelector('.tool-entry--card')?.textContent).toMatch(/Shortcut|No shortcut set/);

    const controls = [...surface.querySelectorAll<HTMLElement>('a[href], button:not([disabled]), input:not([disabled])')];
    controls[controls.length - 1].focus();
    fireEvent.keyDown(controls[controls.length - 1], { key: 'Tab' });
    expect(document.activeElement).toBe(controls[0]);
    fireEvent.keyDown(controls[0], { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(controls[controls.length - 1]);
  });

  it.each([
    [{ toolPanelMode: 'fullscreen', leftPanelView: 'toolPicker', readerMode: false, narrow: false }, true],
    [{ toolPanelMode: 'sidebar', leftPanelView: 'toolPicker', readerMode: false, narrow: false }, false],
    [{ toolPanelMode: 'fullscreen', leftPanelView: 'toolContent', readerMode: false, narrow: false }, false],
    [{ toolPanelMode: 'fullscreen', leftPanelView: 'toolPicker', readerMode: true, narrow: false }, false],
    [{ toolPanelMode: 'fullscreen', leftPanelView: 'toolPicker', readerMode: false, narrow: true }, false],
  ])('the full-screen list shows for %j: %s', (state, shown) => expect(showsFullscreenPicker(state)).toBe(shown));
});
