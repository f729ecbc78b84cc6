import type { TablerIcon } from '@tabler/icons-react';
import { BRAND_MARKS } from './brandMarks';
import type { GlyphDrawing } from './glyphTypes';
import { LINE_ICONS } from './lineIcons';
import { PRODUCT_GLYPHS } from './productGlyphs';

export type IconEntry =
  | { kind: 'line'; component: TablerIcon }
  | { kind: 'glyph'; drawing: GlyphDrawing }
  | { kind: 'brand'; drawing: GlyphDrawing };

/** The glyph drawn for a name the registry does not know. */
export const MISSING_ICON_NAME = 'circle-dashed';

const registry = new Map<string, IconEntry>();
for (const [name, component] of Object.entries(LINE_ICONS)) registry.set(name, { kind: 'line', component });
for (const [name, drawing] of Object.entries(PRODUCT_GLYPHS)) registry.set(name, { kind: 'glyph', drawing });
for (const [name, drawing] of Object.entries(BRAND_MARKS)) registry.set(name, { kind: 'brand', drawing });

export function lookupIcon(name: string): IconEntry | undefined {
  return registry.get(name);
}

export function iconNames(kind?: IconEntry['kind']): string[] {
  return [...registry].filter(([, entry]) => !kind || entry.kind === kind).map(([name]) => name);
}
