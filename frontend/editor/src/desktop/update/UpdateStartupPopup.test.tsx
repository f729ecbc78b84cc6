import { act, fireEvent, render, screen } from '@testing-library/react';
import { createInstance } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { SNOOZE_KEY, STARTUP_DELAY_MS, UpdateStartupPopup, compareVersions } from './UpdateStartupPopup';

const config = vi.hoisted(() => ({ current: {} as Record<string, unknown> }));
vi.mock('../../app/config/AppConfigProvider', () => ({ useAppConfig: () => ({ config: config.current }) }));

const SERVICE = 'http://127.0.0.1:1/api/updates';

beforeAll(async () => {
  await createInstance().use(initReactI18next).init({ lng: 'en-US', resources: {}, interpolation: { escapeValue: false } });
});
let fetchMock: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1400 });
  config.current = { shouldShowUpdate: true, appVersion: '3.3.0', activeSecurity: true };
  fetchMock = vi.fn(async (url: string) => {
    const summary = url.includes('summary=true');
    const body = summary
      ? { latest_version: '3.10.0', latest_stable_version: '3.10.0', max_priority: 'urgent', any_breaking: true }
      : { new_versions: Array.from({ length: 12 }, (_, i) => ({ version: `3.${i + 4}.0`, announcement: `notes ${i}` })) };
    return new Response(JSON.stringify(body), { status: 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function settle(ms = STARTUP_DELAY_MS) {
  await act(async () => vi.advanceTimersByTimeAsync(ms));
}

describe('the server update notice', () => {
  it('compares dot-separated numbers from the left', () => {
    expect(compareVersions('3.10.0', '3.9.9')).toBe(1);
    expect(compareVersions('3.3', '3.3.0')).toBe(0);
    expect(compareVersions('3.x.1', '3.0.0')).toBe(1);
    expect(compareVersions('2.9', '3')).toBe(-1);
  });

  it('never asks anything with the default empty address', async () => {
    render(<UpdateStartupPopup serviceAddress="" />);
    await settle(STARTUP_DELAY_MS * 4);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(screen.queryByTestId('update-notice')).toBeNull();
  });

  it('asks 15 s after start, shows a newer version, lists ten versions until asked, and Later snoozes a day', async () => {
    render(<UpdateStartupPopup serviceAddress={SERVICE} />);
    await settle(STARTUP_DELAY_MS - 1);
    expect(fetchMock).not.toHaveBeenCalled();
    await settle(1);
    expect(fetchMock.mock.calls[0][0]).toBe(`${SERVICE}?from=3.3.0&type=normal&login=true&summary=true`);
    expect(screen.getByText('Update Available')).toBeTruthy();
    expect(screen.getByText('Urgent')).toBeTruthy();
    expect(screen.getByText('Breaking')).toBeTruthy();
    expect(screen.getByText('3.15.0')).toBeTruthy();
    expect(screen.queryByText('3.4.0')).toBeNull();
    fireEvent.click(screen.getByText('Show all 12 versions'));
    expect(screen.getByText('3.4.0')).toBeTruthy();
    const before = Date.now();
    fireEvent.click(screen.getByText('Later'));
    expect(Number(localStorage.getItem(SNOOZE_KEY))).toBeGreaterThanOrEqual(before + 86_400_000);
    expect(screen.queryByTestId('update-notice')).toBeNull();
  });

  it('stays quiet while snoozed, on narrow screens and when the server is not newer', async () => {
    localStorage.setItem(SNOOZE_KEY, String(Date.now() + 1000_000));
    const first = render(<UpdateStartupPopup serviceAddress={SERVICE} />);
    await settle();
    expect(fetchMock).not.toHaveBeenCalled();
    first.unmount();
    localStorage.clear();
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 800 });
    const second = render(<UpdateStartupPopup serviceAddress={SERVICE} />);
    await settle();
    expect(fetchMock).not.toHaveBeenCalled();
    second.unmount();
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1400 });
    config.current = { shouldShowUpdate: true, appVersion: '3.10.0' };
    render(<UpdateStartupPopup serviceAddress={SERVICE} />);
    await settle();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('update-notice')).toBeNull();
  });
});
