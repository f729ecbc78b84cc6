import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../app/AppProviders';
import { createQueryClient } from '../app/queryClient';
import { useFreshFileDatabase } from '../documents/testing/freshFileDatabase';
import { LandingView, isPhoneDevice, offersMobileUpload } from './chrome/LandingView';
import Workbench, { chromeVisibility } from './Workbench';

useFreshFileDatabase();

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

const mount = (ui: React.ReactNode, appConfig: Record<string, unknown> = {}) =>
  render(
    <MemoryRouter>
      <AppProviders queryClient={createQueryClient()} appConfig={appConfig}>
        {ui}
      </AppProviders>
    </MemoryRouter>,
  );

const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148';
const ANDROID_PHONE = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120 Mobile Safari/537.36';
const ANDROID_TABLET = 'Mozilla/5.0 (Linux; Android 14; SM-X910) AppleWebKit/537.36 Chrome/120 Safari/537.36';
const DESKTOP = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)';

describe('wide workbench layout', () => {
  it('places rail, file sidebar, tool panel and the workbench left to right, with the landing view and no bar', () => {
    mount(<Workbench />);
    const page = screen.getByTestId('workbench');
    const order = [...page.children].map((el) => el.getAttribute('data-testid') ?? el.className);
    expect(order).toEqual(['quick-rail', 'file-sidebar', 'tool-panel-frame', 'workbench-main']);
    expect(screen.queryByTestId('workbench-bar')).toBeNull();
    const landing = screen.getByTestId('workbench-landing');
    expect([...landing.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Add Files', 'Upload from computer']);
    expect(landing.textContent).toContain('Drop files here or click the upload button');
  });

  it.each([
    [{ workbench: 'viewer', readerMode: false, hasFiles: true }, { toolPanel: true, bar: true }],
    [{ workbench: 'viewer', readerMode: false, hasFiles: false }, { toolPanel: true, bar: false }],
    [{ workbench: 'viewer', readerMode: true, hasFiles: true }, { toolPanel: false, bar: false }],
    [{ workbench: 'myFiles', readerMode: false, hasFiles: false }, { toolPanel: false, bar: true }],
    [{ workbench: 'signing', readerMode: false, hasFiles: true }, { toolPanel: false, bar: false }],
    [{ workbench: 'custom:compare', readerMode: false, hasFiles: false, customView: {} }, { toolPanel: true, bar: true }],
    [
      { workbench: 'custom:pdfTextEditor', readerMode: false, hasFiles: true, customView: { hideToolPanel: true, hideTopControls: true } },
      { toolPanel: false, bar: false },
    ],
  ] as const)('%o', (input, shown) => {
    expect(chromeVisibility(input)).toEqual(shown);
  });
});

describe('landing view', () => {
  it.each([
    [IPHONE, true],
    [ANDROID_PHONE, true],
    [ANDROID_TABLET, false],
    [DESKTOP, false],
  ])('phone by agent %#', (agent, phone) => {
    expect(isPhoneDevice(agent)).toBe(phone);
    expect(offersMobileUpload({ enableMobileScanner: true }, agent)).toBe(!phone);
    expect(offersMobileUpload({}, agent)).toBe(false);
  });

  it('offers the phone upload when the server switches it on', () => {
    const onMobileUpload = vi.fn();
    const onAddFiles = vi.fn();
    mount(<LandingView onAddFiles={onAddFiles} onMobileUpload={onMobileUpload} />, { enableMobileScanner: true });
    fireEvent.click(screen.getByRole('button', { name: 'Upload from Mobile' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add Files' }));
    expect(onMobileUpload).toHaveBeenCalledTimes(1);
    expect(onAddFiles).toHaveBeenCalledTimes(1);
  });
});
