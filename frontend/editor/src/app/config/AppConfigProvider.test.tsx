import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { QueryClientProvider } from '@tanstack/react-query';
import { createQueryClient } from '../queryClient';
import { PreferencesProvider, usePreferences } from '../preferences/PreferencesProvider';
import { PreferencesService } from '../preferences/preferencesService';
import { ServerDefaultsSync } from '../sync/ServerDefaultsSync';
import { AppConfigProvider, shouldRetryAppConfig, useAppConfig } from './AppConfigProvider';
import { act } from 'react';
import { ensureBackend, primeBackendForTests, resetBackendBootstrapForTests } from '../../desktop/backendBootstrap';
import { setShellTransport } from '../../desktop/bridge/transport';

const BASE = 'http://127.0.0.1:41234';

function serverAnswers(...answers: Array<[number, unknown] | Error>) {
  const fetch = vi.fn(async () => {
    const next = answers.length > 1 ? answers.shift()! : answers[0];
    if (next instanceof Error) throw next;
    return new Response(JSON.stringify(next[1]), { status: next[0] });
  });
  vi.stubGlobal('fetch', fetch);
  resetBackendBootstrapForTests();
  primeBackendForTests(BASE);
  return fetch;
}

function Show() {
  const { config, error, loading } = useAppConfig();
  const { preferences } = usePreferences();
  if (loading) return <p>loading</p>;
  return (
    <pre data-testid="state">
      {JSON.stringify({ config, error, hideTools: preferences.hideUnavailableTools })}
    </pre>
  );
}

async function renderConfig(props: Partial<Parameters<typeof AppConfigProvider>[0]> = {}) {
  render(
    <QueryClientProvider client={createQueryClient()}>
      <PreferencesProvider service={new PreferencesService()}>
        <AppConfigProvider {...props}>
          <ServerDefaultsSync />
          <Show />
        </AppConfigProvider>
      </PreferencesProvider>
    </QueryClientProvider>,
  );
  const el = await screen.findByTestId('state');
  return JSON.parse(el.textContent!);
}

describe('application configuration', () => {
  it('serves the server configuration and hands its defaults to the preferences', async () => {
    const fetch = serverAnswers([200, { appVersion: '3.3.0', defaultHideUnavailableTools: true }]);
    await renderConfig();
    await waitFor(() =>
      expect(JSON.parse(screen.getByTestId('state').textContent!)).toEqual({
        config: { appVersion: '3.3.0', defaultHideUnavailableTools: true },
        error: null,
        hideTools: true,
      }),
    );
    expect(fetch).toHaveBeenCalledWith(`${BASE}/api/v1/config/app-config`, expect.anything());
  });

  it.each([
    ['401', [401, { message: 'no' }], null],
    ['500 with a message', [500, { message: 'Server exploded' }], 'Server exploded'],
    ['network failure', new TypeError('Failed to fetch'), 'Failed to fetch'],
  ] as const)('a %s turns on only the login, without retrying', async (_name, answer, error) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetch = serverAnswers(answer as never);
    expect(await renderConfig()).toEqual({ config: { enableLogin: true }, error, hideTools: false });
    expect(fetch).toHaveBeenCalledTimes(1);
    if (error) expect(log).toHaveBeenCalledWith('[AppConfig] Failed to fetch app config:', expect.anything());
  });

  it('retries a server failure when asked to, then takes the answer', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetch = serverAnswers([503, {}], [200, { enableLogin: false }]);
    await renderConfig({ retryOptions: { maxRetries: 2, initialDelay: 1 } });
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
    await waitFor(() =>
      expect(JSON.parse(screen.getByTestId('state').textContent!).config).toEqual({ enableLogin: false }),
    );
  });

  it.each([
    [0, undefined, 2, true],
    [0, 500, 2, true],
    [0, 404, 2, false],
    [2, 500, 2, false],
    [0, 500, 0, false],
  ])('after %i failures with status %s and %i retries allowed, retry is %s', (count, status, max, expected) => {
    const error = status === undefined ? new TypeError('offline') : Object.assign(new Error('failed'), { status });
    expect(shouldRetryAppConfig(count, error, max)).toBe(expected);
  });

  it('asks again once the local server comes up after the first attempt to start it failed', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetch = vi.fn(async () => new Response(JSON.stringify({ enableLogin: false, storageEnabled: true }), { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    resetBackendBootstrapForTests();
    let starts = 0;
    setShellTransport({
      invoke: async (command: string) => {
        if (command === 'start_backend' && ++starts === 1) throw new Error('the server did not start');
        return command === 'get_backend_port' ? 41234 : null;
      },
      listen: async () => () => undefined,
    } as never);
    try {
      expect(await renderConfig()).toEqual({ config: { enableLogin: true }, error: 'the server did not start', hideTools: false });
      expect(fetch).not.toHaveBeenCalled();
      // A tool run (or any other request) starts the server again, and this time it answers.
      await act(async () => void (await ensureBackend()));
      await waitFor(() => expect(JSON.parse(screen.getByTestId('state').textContent!).config).toEqual({ enableLogin: false, storageEnabled: true }));
    } finally {
      setShellTransport(null);
      resetBackendBootstrapForTests();
    }
  });

  it('asks nothing on an authentication page', async () => {
    const fetch = serverAnswers([200, {}]);
    window.history.pushState({}, '', '/auth/callback?code=1');
    try {
      expect((await renderConfig()).config).toEqual({ enableLogin: true });
      expect(fetch).not.toHaveBeenCalled();
    } finally {
      window.history.pushState({}, '', '/');
    }
  });
});
