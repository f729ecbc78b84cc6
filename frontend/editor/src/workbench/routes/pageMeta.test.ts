import { describe, expect, it } from 'vitest';
import { applyPageMeta, buildPageMeta, ogImageName, restorePageMeta, snapshotPageMeta } from './pageMeta';
import { ROUTE_METADATA } from './routeMetadata';
import { resolveToolRoute } from './toolRoutes';
import { TOOL_CATALOG } from '../toolRegistry/toolCatalog';

const base = { appName: 'Ludrin Rivor', language: 'en-GB', base: 'https://pdf.example', appDescription: 'About' };

describe('page title and preview tags', () => {
  it.each([
    ['merge', 'mergePdfs'],
    ['crop', 'cropPdf'],
    ['classify', 'home'],
    [null, 'home'],
  ])('preview image of %s is %s', (id, image) => expect(ogImageName(id)).toBe(image));

  it('names the selected tool, or the application alone', () => {
    const tool = { id: 'compress', name: 'Compress', description: 'Make PDFs smaller' };
    // An address the table does not name: the tool speaks for the page.
    const withTool = buildPageMeta({ ...base, pathname: '/compress-now', tool });
    expect(withTool.title).toBe('Compress - Ludrin Rivor');
    expect(withTool.tags).toMatchObject({
      'og:locale': 'en_GB',
      'og:image': 'https://pdf.example/og_images/compress.png',
      'og:url': 'https://pdf.example/compress-now',
      'og:description': 'Make PDFs smaller',
    });
    const none = buildPageMeta({ ...base, pathname: '/', tool: null });
    expect([none.title, none.description, none.tags['og:url']]).toEqual(['Ludrin Rivor', 'About', 'https://pdf.example']);
    applyPageMeta(withTool);
    expect(document.title).toBe('Compress - Ludrin Rivor');
    expect(document.head.querySelector('meta[property="og:type"]')?.getAttribute('content')).toBe('website');
    expect(document.head.querySelector('meta[name="description"]')?.getAttribute('content')).toBe('Make PDFs smaller');
  });
});

describe('route metadata table', () => {
  const tool = { id: 'convert', name: 'Convert', description: 'Convert files' };

  it.each([
    ['en-GB', '/pdf-to-word', 'PDF to Word Converter - Ludrin Rivor', 'Convert PDF files into editable Microsoft Word (DOCX) documents. Free, fast, and private - no signup or email required.'],
    ['en-US', '/compress-pdf', 'Compress PDF - Ludrin Rivor', 'Compress PDFs to reduce their file size.'],
    ['en-US', '/multi-tool', 'PDF Page Editor - Ludrin Rivor', 'Use multiple tools on a single PDF document'],
    ['en-US', '/overlay-pdf', 'Overlay PDFs - Ludrin Rivor', 'A free, private PDF editor you can run on any infrastructure.'],
    // Another language: the selected tool's own translated texts.
    ['de-DE', '/pdf-to-word', 'Convert - Ludrin Rivor', 'Convert files'],
  ])('%s %s', (language, pathname, title, description) => {
    const meta = buildPageMeta({ ...base, language, pathname, tool });
    expect([meta.title, meta.description, meta.tags['og:url']]).toEqual([title, description, `https://pdf.example${pathname}`]);
  });

  it('holds the 105 addresses, each naming a tool, with aliases of one tool sharing their texts', () => {
    expect(ROUTE_METADATA.size).toBe(105);
    const tools = Object.fromEntries(TOOL_CATALOG.map((row) => [row.id, row]));
    const byTool = new Map<string, Set<string>>();
    for (const [path, row] of ROUTE_METADATA) {
      const id = resolveToolRoute(tools, { pathname: path, search: '' });
      expect(id, path).toBeTruthy();
      if (id === 'convert') continue; // each conversion address has its own texts
      byTool.set(id!, (byTool.get(id!) ?? new Set()).add(`${row.title}|${row.description}`));
    }
    for (const [id, texts] of byTool) expect(texts.size, id).toBe(1);
  });

  it('puts the title and tags back as they were, removing tags that were not there', () => {
    document.head.innerHTML = '<meta name="description" content="The shell page">';
    document.title = 'Before';
    const snapshot = snapshotPageMeta();
    applyPageMeta(buildPageMeta({ ...base, pathname: '/merge', tool: null }));
    expect(document.title).toBe('Merge PDFs - Ludrin Rivor');
    restorePageMeta(snapshot);
    expect(document.title).toBe('Before');
    expect(document.head.querySelector('meta[name="description"]')?.getAttribute('content')).toBe('The shell page');
    expect(document.head.querySelectorAll('meta[property]').length).toBe(0);
  });
});
