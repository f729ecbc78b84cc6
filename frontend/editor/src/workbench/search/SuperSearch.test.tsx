import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../app/AppProviders';
import { createQueryClient } from '../../app/queryClient';
import { createNewStub, fileStorage, useAllFiles, useFileSelection } from '../../documents';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { useViewer } from '../../viewer/providers';
import { useNavigationState } from '../navigation/NavigationContext';
import { SuperSearch } from './SuperSearch';
import { SUPER_SEARCH_FOCUS_EVENT } from './superSearchModel';

useFreshFileDatabase();
// Files added here are processed in the background through the thumbnail module, loaded on first use; loaded now, it
// is not still being fetched when the last test's environment is torn down.
beforeAll(async () => {
  await import('../../documents/thumbnails');
}, 90_000);
// Reads of the browser database can be slow on a loaded machine.
const STORAGE_WAIT = 10_000;

// The server's endpoint availability answer, set per test.
const server = vi.hoisted(() => ({ endpoints: {} as Record<string, { enabled: boolean; reason: string | null }> }));
vi.mock('../toolRegistry/endpointQueries', async (original) => ({
  ...(await original<typeof import('../toolRegistry/endpointQueries')>()),
  useEndpointsAvailability: () => ({ data: server.endpoints, isLoading: false }),
}));

beforeEach(() => {
  server.endpoints = {};
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

function Probe() {
  const { selectedTool, workbench } = useNavigationState();
  const location = useLocation();
  const { fileIds } = useAllFiles();
  const { selectedFileIds } = useFileSelection();
  const { activeFileId } = useViewer();
  return (
    <output
      data-testid="probe"
      data-tool={selectedTool ?? ''}
      data-view={workbench}
      data-path={`${location.pathname}${location.hash}`}
      data-files={fileIds.join(',')}
      data-selected={selectedFileIds.join(',')}
      data-active={activeFileId ?? ''}
    />
  );
}

const renderSearch = (path = '/') =>
  render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders queryClient={createQueryClient()} appConfig={{}}>
        <SuperSearch />
        <button type="button">outside</button>
        <div role="dialog">
          <input aria-label="in dialog" />
        </div>
        <Probe />
      </AppProviders>
    </MemoryRouter>,
  );

const field = () => screen.getByRole('combobox', { name: 'Super search' }) as HTMLInputElement;
const focusField = () => act(() => field().focus());
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const press = (key: string) => fireEvent.keyDown(field(), { key });
const probe = (name: string) => screen.getByTestId('probe').getAttribute(`data-${name}`);
const results = () => screen.queryAllByTestId('super-search-result');
const highlighted = () => results().find((r) => r.getAttribute('aria-selected') === 'true')?.textContent;
const chip = (name: string) => screen.getByRole('button', { name });

describe('global search', () => {
  it('moves through the shown results cyclically, runs one with Enter and leaves the field', async () => {
    renderSearch();
    focusField();
    expect(screen.getByPlaceholderText('Search Ludrin Rivor')).toBe(field());
    expect(screen.getByText('Type to search')).toBeTruthy();
    type('tool: compress');
    expect(screen.getByRole('heading', { name: 'Tools' })).toBeTruthy();
    expect(results().every((r) => r.getAttribute('data-kind') === 'tools')).toBe(true);
    const count = results().length;
    const first = highlighted();
    expect(first).toContain('Compress');
    press('ArrowUp');
    expect(highlighted()).toBe(results()[count - 1].textContent);
    press('ArrowDown');
    expect(highlighted()).toBe(first);
    act(() => void press('Enter'));
    expect(probe('tool')).toBe('compress');
    expect(field().value).toBe('');
    expect(screen.queryByTestId('super-search-panel')).toBeNull();
    expect(document.activeElement).not.toBe(field());
  });

  it('Escape clears the query first and closes the search when empty; a click or Tab outside closes it', () => {
    renderSearch();
    focusField();
    type('qqqqzzzz');
    expect(screen.getByText('No results found')).toBeTruthy();
    press('Escape');
    expect(field().value).toBe('');
    expect(screen.getByTestId('super-search-panel')).toBeTruthy();
    press('Escape');
    expect(screen.queryByTestId('super-search-panel')).toBeNull();
    focusField();
    expect(screen.getByTestId('super-search-panel')).toBeTruthy();
    fireEvent.pointerDown(screen.getByRole('button', { name: 'outside' }));
    expect(screen.queryByTestId('super-search-panel')).toBeNull();
    focusField();
    act(() => screen.getByRole('button', { name: 'outside' }).focus());
    expect(screen.queryByTestId('super-search-panel')).toBeNull();
  });

  it('chips limit the groups; turning a chip off removes its typed prefix; All clears', () => {
    renderSearch();
    focusField();
    type('general');
    const kinds = () => new Set(results().map((r) => r.getAttribute('data-kind')));
    expect(kinds().has('settings')).toBe(true);
    fireEvent.click(chip('Tools'));
    expect(chip('Tools').className).toContain('is-selected');
    expect(chip('All').className).not.toContain('is-selected');
    expect([...kinds()].every((k) => k === 'tools')).toBe(true);
    fireEvent.click(chip('All'));
    expect(chip('All').className).toContain('is-selected');
    type('Setting: theme');
    expect(chip('Settings').className).toContain('is-selected');
    expect([...kinds()]).toEqual(['settings']);
    fireEvent.click(chip('Settings'));
    expect(field().value).toBe('theme');
    expect(chip('Settings').className).not.toContain('is-selected');
  });

  it('shows five of a long group with "Show more", and all after it; arrows move over the shown ones only', async () => {
    for (let i = 0; i < 8; i++) {
      const file = new File(['%PDF-1.4\n'], `scan-${i}.pdf`, { type: 'application/pdf' });
      await fileStorage.storeVantorelFile(file, createNewStub(file));
    }
    renderSearch();
    focusField();
    type('files: scan');
    const more = await screen.findByRole('button', { name: 'Show 3 more' }, { timeout: STORAGE_WAIT });
    expect(results()).toHaveLength(5);
    press('ArrowUp');
    expect(highlighted()).toBe(results()[4].textContent);
    fireEvent.click(more);
    expect(results()).toHaveLength(8);
    fireEvent.click(screen.getByRole('button', { name: 'Show less' }));
    expect(results()).toHaveLength(5);
  });

  it('opens on the focus event with its scopes, on Ctrl+K outside dialogs, and on "/" on the Files page', () => {
    renderSearch('/files');
    act(() => void window.dispatchEvent(new CustomEvent(SUPER_SEARCH_FOCUS_EVENT, { detail: { scopes: ['files'] } })));
    expect(document.activeElement).toBe(field());
    expect(chip('Files').className).toContain('is-selected');
    press('Escape');
    expect(document.activeElement).not.toBe(field());

    fireEvent.keyDown(screen.getByLabelText('in dialog'), { key: 'k', ctrlKey: true });
    expect(document.activeElement).not.toBe(field());
    fireEvent.keyDown(document.body, { key: 'k', ctrlKey: true });
    expect(document.activeElement).toBe(field());
    press('Escape');

    fireEvent.keyDown(document.body, { key: '/' });
    expect(document.activeElement).toBe(field());
  });

  it('an unavailable tool can still be opened, showing why it cannot run', async () => {
    server.endpoints = { 'compress-pdf': { enabled: false, reason: 'CONFIG' } };
    renderSearch();
    focusField();
    type('tool: compress');
    await waitFor(() => expect(highlighted()).toContain('Disabled by server administrator:'));
    act(() => void press('Enter'));
    expect(probe('tool')).toBe('compress');
  });

  it('opens a settings place at its anchor', () => {
    renderSearch();
    focusField();
    type('settings: unzip file limit');
    act(() => void press('Enter'));
    expect(probe('path')).toBe('/settings/general#setting-auto-unzip-file-limit');
  });

  it('puts a stored file into the workbench, selected and active in the viewer', async () => {
    const stored = new File(['%PDF-1.4\n'], 'quarterly-report.pdf', { type: 'application/pdf' });
    const stub = createNewStub(stored);
    await fileStorage.storeVantorelFile(stored, stub);
    renderSearch();
    focusField();
    type('file: quarterly');
    await waitFor(() => expect(highlighted()).toContain('quarterly-report.pdf'), { timeout: STORAGE_WAIT });
    act(() => void press('Enter'));
    await waitFor(() => expect(probe('files')).toBe(stub.id), { timeout: STORAGE_WAIT });
    expect(probe('selected')).toBe(stub.id);
    expect(probe('active')).toBe(stub.id);
    expect(probe('view')).toBe('viewer');
  });
});
