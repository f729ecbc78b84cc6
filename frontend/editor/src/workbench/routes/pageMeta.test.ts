import { describe, expect, it } from 'vitest';
import { applyPageMeta, buildPageMeta, ogImageName } from './pageMeta';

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
    const withTool = buildPageMeta({ ...base, pathname: '/compress', tool });
    expect(withTool.title).toBe('Compress - Ludrin Rivor');
    expect(withTool.tags).toMatchObject({
      'og:locale': 'en_GB',
      'og:image': 'https://pdf.example/og_images/compress.png',
      'og:url': 'https://pdf.example/compress',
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
