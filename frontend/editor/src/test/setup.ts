import 'fake-indexeddb/auto';
import { afterEach } from 'vitest';
import { cleanup, configure } from '@testing-library/react';

// The tests run beside the browser tests and the native tests, on a loaded machine: what a test waits for (findBy...,
// waitFor) may take longer than a second there without anything being wrong. A limit against hangs, not a speed target.
configure({ asyncUtilTimeout: 10_000 });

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
