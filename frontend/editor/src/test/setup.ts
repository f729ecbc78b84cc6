import 'fake-indexeddb/auto';
import { afterAll, afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';

// jsdom has no media queries; the component library needs one. Tests stub their own on top.
if (typeof window !== 'undefined' && !window.matchMedia) {
  Object.defineProperty(window, 'matchMedia', {
    configurable: true,
    writable: true,
    value: (query: string) => ({
      matches: false,
      media: query,
      onchange: null,
      addEventListener: () => {},
      removeEventListener: () => {},
      addListener: () => {},
      removeListener: () => {},
      dispatchEvent: () => false,
    }),
  });
}

afterEach(() => {
  cleanup();
  if (typeof window === 'undefined') return;
  localStorage.clear();
  sessionStorage.clear();
  document.documentElement.setAttribute('lang', 'en-US');
  document.documentElement.removeAttribute('dir');
});

// Work a file's tests started but never awaited (a database opening, an engine download) may still log after the
// file's last test; the runner is shutting its channel then and would report the late line as an error of its own.
afterAll(() => {
  const quiet = () => {};
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) console[level] = quiet;
});
