// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { DEFAULT_STYLE, annotationPatch, buildToolOptions, keepsActiveTool, styleFromAnnotation } from './annotationPanelModel';

const now = new Date('2026-01-02T03:04:05.000Z');

describe('annotation panel model', () => {
  it.each([
    ['ink', { color: '#1f2933', thickness: 2 }],
    ['inkHighlighter', { color: '#ffd54f', opacity: 0.6, thickness: 6 }],
    ['highlight', { color: '#ffd54f', opacity: 0.6 }],
    ['strikeout', { color: '#e53935', opacity: 1 }],
    ['text', { color: '#111111', textColor: '#111111', fontSize: 14, textAlign: 0 }],
    ['note', { color: '#111111', fillColor: '#ffd54f', opacity: 1 }],
    ['square', { color: '#0000ff', strokeColor: '#cf5b5b', opacity: 0.5, strokeOpacity: 0.5, fillOpacity: 0.5, borderWidth: 2 }],
    ['line', { color: '#cf5b5b', strokeColor: '#cf5b5b', opacity: 0.5, borderWidth: 2 }],
  ])('default options of %s', (tool, options) => expect(buildToolOptions(tool, DEFAULT_STYLE, { includeMetadata: false })).toEqual(options));

  it('adds the custom data and the stamp image, and none for select', () => {
    expect(buildToolOptions('stamp', DEFAULT_STYLE, { stampImageData: 'data:x', stampImageSize: { width: 10, height: 5 }, now })).toEqual({
      imageSrc: 'data:x',
      imageSize: { width: 10, height: 5 },
      customData: { toolId: 'stamp', annotationToolId: 'stamp', source: 'annotate', author: 'User', createdAt: now.toISOString(), modifiedAt: now.toISOString() },
    });
    expect(buildToolOptions('text', { ...DEFAULT_STYLE, textBackgroundColor: '#eeeeee', textAlignment: 'right' }, { includeMetadata: false })).toMatchObject({ fillColor: '#eeeeee', textAlign: 2 });
    expect(buildToolOptions('select', DEFAULT_STYLE)).toBeNull();
  });

  it.each([
    ['a highlight keeps the pen', { type: 9, color: '#00ff00', opacity: 0.4 }, true, { highlightColor: '#00ff00', highlightOpacity: 40 }],
    ['a square selects', { type: 5, color: '#112233', strokeColor: '#445566', strokeWidth: 3, opacity: 0.7 }, false,
      { shapeFillColor: '#112233', shapeStrokeColor: '#445566', shapeStrokeWidth: 3, shapeOpacity: 70, shapeStrokeOpacity: 70, shapeFillOpacity: 70 }],
    ['a pen stroke keeps the tool', { type: 15, strokeColor: '#000000', strokeWidth: 4, custom: { annotationToolId: 'ink' } }, true, { inkColor: '#000000', inkWidth: 4 }],
    ['a freehand highlight by its custom data', { type: 15, strokeColor: '#ffff00', strokeWidth: 9, opacity: 0.3, custom: { toolId: 'inkHighlighter' } }, true,
      { highlightColor: '#ffff00', highlightOpacity: 30, freehandHighlighterWidth: 9 }],
    ['a text box selects', { type: 3, fontSize: 20, textAlign: 1, fontColor: '#333333', backgroundColor: '#ffffff' }, false,
      { textSize: 20, textAlignment: 'center', textColor: '#333333', textBackgroundColor: '#ffffff' }],
  ])('selection: %s', (_name, annotation, keeps, style) => {
    expect(keepsActiveTool(annotation)).toBe(keeps);
    expect(styleFromAnnotation(annotation)).toEqual(style);
  });

  it('restyles an existing annotation with the engine fields', () => {
    expect(annotationPatch('square', { color: '#010101', strokeColor: '#020202', opacity: 0.3, borderWidth: 0 })).toEqual({ color: '#010101', strokeColor: '#020202', opacity: 0.3, strokeWidth: 0 });
    expect(annotationPatch('ink', { color: '#030303', thickness: 5 })).toEqual({ color: '#030303', strokeColor: '#030303', strokeWidth: 5 });
    expect(annotationPatch('text', { textColor: '#040404', fontSize: 18, textAlign: 2, fillColor: '#ffffff' })).toEqual({
      fontColor: '#040404', fontSize: 18, textAlign: 2, backgroundColor: '#ffffff', color: '#ffffff',
    });
  });
});
