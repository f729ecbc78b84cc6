/** One SVG element of a drawn glyph: tag and attributes. */
export type GlyphNode = readonly [tag: 'path' | 'circle' | 'rect' | 'line' | 'polyline' | 'polygon' | 'ellipse', attrs: Readonly<Record<string, string | number>>];

/** A glyph drawn in our own SVG: its view box and elements. */
export interface GlyphDrawing {
  viewBox?: string;
  nodes: readonly GlyphNode[];
}
