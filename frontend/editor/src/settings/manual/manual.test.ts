// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MANUAL } from './manualDocument';
import { activePageId, extractHeadings, navTree, slugify } from './manualModel';
import { renderManualPage } from './renderMarkdown';

describe('manual addresses', () => {
  it.each([
    ['', 'getting-started'],
    ['#install%2Fserver', 'install/server'],
    ['#install/external-tools', 'install/external-tools'],
    ['#no-such-page', 'getting-started'],
    ['#%E0%A4%A', 'getting-started'],
  ])('%j opens %s', (hash, id) => expect(activePageId(MANUAL, hash)).toBe(id));

  it('has a body for every page it lists, and every page link leads to a page', () => {
    for (const page of Object.values(MANUAL.docs)) {
      expect(page.markdown.length, page.id).toBeGreaterThan(100);
      for (const [, target] of page.markdown.matchAll(/\(doc:([^)]+)\)/g)) expect(MANUAL.docs[target], `${page.id} → ${target}`).toBeDefined();
    }
  });
});

describe('headings', () => {
  it.each([
    ['Hello, World!', 'hello-world'],
    ['  C++ & PDF/A  ', 'c-pdf-a'],
    ['Ünïcode', 'n-code'],
    ['***', 'section'],
  ])('slug of %j is %s', (text, slug) => expect(slugify(text)).toBe(slug));

  it('numbers repeated headings and skips those inside fenced code', () => {
    const markdown = ['## Run', 'text', '```', '## Not a heading', '```', '~~~', '### Also not', '~~~', '### Run ##', '#### Too deep', '## `Code` and *stars*', '##   '].join('\n');
    expect(extractHeadings(markdown)).toEqual([
      { level: 2, text: 'Run', slug: 'run' },
      { level: 3, text: 'Run', slug: 'run-1' },
      { level: 2, text: 'Code and stars', slug: 'code-and-stars' },
    ]);
  });

  it('gives the rendered headings the ids the headings column links to', () => {
    const markdown = '## Run\n\n## Run\n\n### `Code` and *stars*';
    const html = renderManualPage(markdown, 'Copy');
    for (const h of extractHeadings(markdown)) expect(html).toContain(`id="${h.slug}"`);
  });
});

describe('manual rendering', () => {
  it('turns page links into in-page links, opens web links apart and shows raw HTML as text', () => {
    const html = renderManualPage(
      '[next](doc:install/server) [web](HTTPS://example.org) [bad](javascript:alert(1)) <img src=x onerror=alert(1)>',
      'Copy',
    );
    expect(html).toContain('href="#install/server" data-doc-link="install/server"');
    expect(html).toContain('href="HTTPS://example.org" target="_blank" rel="noopener noreferrer"');
    expect(html).not.toMatch(/href="javascript/i);
    expect(html).not.toContain('<img');
    expect(html).toContain('&lt;img src=x');
  });

  it('gives code blocks a copy button and wraps tables', () => {
    const html = renderManualPage('```bash\necho <hi>\n```\n\n| a | b |\n| - | - |\n| 1 | 2 |', 'Kopieren');
    expect(html).toContain('<button type="button" class="manual-code__copy" data-copy-code>Kopieren</button>');
    expect(html).toContain('echo &lt;hi&gt;');
    expect(html).toMatch(/<div class="manual-table"><table>[\s\S]*<\/table><\/div>/);
  });
});

describe('navigation tree', () => {
  it('hangs sections with a "/" under their existing parent and keeps the rest on top in order', () => {
    const s = (id: string) => ({ id, label: id, icon: '', items: [] });
    const tree = navTree([s('overview'), s('install'), s('install/linux'), s('lost/child'), s('about')]);
    expect(tree.map((n) => n.section.id)).toEqual(['overview', 'install', 'lost/child', 'about']);
    expect(tree[1].children.map((n) => n.section.id)).toEqual(['install/linux']);
  });
});
