import { describe, expect, it } from 'vitest';
import { absoluteWithBasePath, readBasePath, stripBasePath, withBasePath } from './basePath';
import { pageKindFor } from './PageContent';
import { syncFaviconLinks } from './sync/FaviconSync';

function documentWithBase(href: string | null): Document {
  const doc = document.implementation.createHTMLDocument('t');
  if (href !== null) {
    const base = doc.createElement('base');
    base.setAttribute('href', href);
    doc.head.appendChild(base);
  }
  return doc;
}

describe('base path', () => {
  it.each([
    [null, ''],
    ['%BASE_URL%', ''],
    ['./', ''],
    ['.', ''],
    ['/', ''],
    ['/app/', '/app'],
    ['/app', '/app'],
  ])('base element %s gives "%s"', (href, expected) => {
    expect(readBasePath(documentWithBase(href))).toBe(expected);
  });

  it.each([
    ['', 'locales/en-US/translation.toml', '/locales/en-US/translation.toml'],
    ['/app', '/manifest.json', '/app/manifest.json'],
    ['/app', 'merge', '/app/merge'],
  ])('with base "%s", %s lives at %s', (base, path, expected) => {
    expect(withBasePath(path, base)).toBe(expected);
    expect(absoluteWithBasePath(path, base, 'velun://localhost')).toBe(`velun://localhost${expected}`);
  });

  it.each([
    ['', '/settings/general', '/settings/general'],
    ['/app', '/app', '/'],
    ['/app', '/app/settings', '/settings'],
    ['/app', '/application', '/application'],
  ])('with base "%s", %s without the base is %s', (base, path, expected) => {
    expect(stripBasePath(path, base)).toBe(expected);
  });

  it('points icon and manifest links under the base, touching only the ones that differ', () => {
    const doc = documentWithBase('/app/');
    doc.head.insertAdjacentHTML(
      'beforeend',
      '<link rel="icon" href="./modern-logo/favicon.ico"><link rel="apple-touch-icon" href="/app/modern-logo/logo192.png"><link rel="manifest" href="./manifest.json">',
    );
    const touch = doc.querySelector('link[rel="apple-touch-icon"]')!;
    let touched = false;
    new MutationObserver(() => (touched = true)).observe(touch, { attributes: true });
    syncFaviconLinks('/app', doc);
    expect([...doc.querySelectorAll('link')].map((l) => l.getAttribute('href'))).toEqual([
      '/app/modern-logo/favicon.ico',
      '/app/modern-logo/logo192.png',
      '/app/manifest.json',
    ]);
    return Promise.resolve().then(() => expect(touched).toBe(false));
  });
});

describe('page content', () => {
  it.each([
    ['/settings/general', 'settings'],
    ['/settings', 'settings'],
    ['/docs/tools', 'docs'],
    ['/merge', 'workbench'],
    ['/', 'workbench'],
  ])('%s shows the %s page', (path, kind) => {
    expect(pageKindFor(path)).toBe(kind);
  });
});
