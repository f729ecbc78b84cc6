import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import DeveloperDocs from './DeveloperDocs';
import type { ManualDocument } from './manualModel';

const page = (id: string, section: string, markdown: string) => ({
  id,
  title: id.toUpperCase(),
  description: `About ${id}`,
  section,
  markdown,
  sourcePath: `docs/manual/${id}.md`,
  editUrl: '',
});

const manual: ManualDocument = {
  source: { repo: '', ref: '', root: 'docs/manual' },
  nav: [
    { id: 'overview', label: 'Overview', icon: '', items: [{ id: 'start', label: 'Start' }] },
    { id: 'install', label: 'Install', icon: '', items: [{ id: 'install/server', label: 'Server', badge: 'New' }] },
  ],
  docs: {
    start: page('start', 'overview', '## Run\n\nSee [the server](doc:install/server).\n\n```sh\necho hi\n```\n'),
    'install/server': page('install/server', 'install', '## Needs\n\nJava.'),
  },
};

const show = (hash = '', doc: ManualDocument = manual) =>
  render(
    <MemoryRouter initialEntries={[`/docs${hash}`]}>
      <DeveloperDocs manual={doc} />
    </MemoryRouter>,
  );

afterEach(() => vi.useRealTimers());

describe('the manual', () => {
  it('opens the first page, follows a page link in place and opens the section that holds it', async () => {
    show();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('START');
    expect(screen.getByTestId('manual-section-install').dataset.open).toBe('false');
    fireEvent.click(screen.getByRole('link', { name: 'the server' }));
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('INSTALL/SERVER'));
    expect(screen.getByTestId('manual-section-install').dataset.open).toBe('true');
    expect(screen.getByText('Install', { selector: '.manual-page-body__eyebrow' })).toBeTruthy();
  });

  it('copies a code block without its last line feed and says so for a moment; a refused copy changes nothing', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    vi.useFakeTimers();
    show();
    const button = screen.getByRole('button', { name: 'Copy' });
    await act(async () => fireEvent.click(button));
    expect(writeText).toHaveBeenCalledWith('echo hi');
    expect(button.textContent).toBe('✓ Copied!');
    act(() => vi.advanceTimersByTime(1_500));
    expect(button.textContent).toBe('Copy');

    writeText.mockRejectedValue(new Error('denied'));
    await act(async () => fireEvent.click(button));
    expect(button.textContent).toBe('Copy');
  });

  it('says the manual is unavailable when it has no sections', () => {
    show('', { ...manual, nav: [] });
    expect(screen.getByText('Docs unavailable')).toBeTruthy();
    expect(screen.getByText('The documentation index could not be loaded.')).toBeTruthy();
  });
});
