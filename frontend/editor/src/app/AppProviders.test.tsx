import { describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { AppProviders } from './AppProviders';
import { createQueryClient } from './queryClient';
import { describeRenderError } from './ErrorBoundary';

describe('provider tree', () => {
  it('a rendering error below the boundary shows the error screen and Try Again renders the children again', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    let throwNow = true;
    function Child() {
      if (throwNow) throw new TypeError('render failed');
      return <p>content</p>;
    }
    render(
      <MemoryRouter>
        <AppProviders queryClient={createQueryClient()}>
          <Child />
        </AppProviders>
      </MemoryRouter>,
    );
    expect(await screen.findByText('Something went wrong')).toBeTruthy();
    expect(log.mock.calls.some(([m]) => String(m).includes('Message: render failed'))).toBe(true);
    throwNow = false;
    act(() => screen.getByRole('button', { name: 'Try Again' }).click());
    expect(await screen.findByText('content')).toBeTruthy();
  });

  it('the error report names the error, the place and whether a session token is stored', () => {
    localStorage.setItem('vantorel_jwt', 'x');
    const error = new RangeError('bad page');
    const report = describeRenderError(error, { componentStack: '\n    at Viewer' });
    for (const part of ['Name: RangeError', 'Message: bad page', 'at Viewer', 'Path: /', 'Stored session token present: true']) {
      expect(report).toContain(part);
    }
    expect(report).not.toContain('"x"');
  });
});

