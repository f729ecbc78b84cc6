import type { GlyphDrawing, GlyphNode } from './glyphTypes';

// The product's own line glyphs, drawn on a 24-unit grid with the current colour as stroke.
const p = (d: string): GlyphNode => ['path', { d }];
const sheet = p('M14 3v4a1 1 0 0 0 1 1h4M17 21H7a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h7l5 5v11a2 2 0 0 1-2 2z');
const doc = (...nodes: GlyphNode[]): GlyphDrawing => ({ nodes: [sheet, ...nodes] });
const g = (...nodes: GlyphNode[]): GlyphDrawing => ({ nodes });

export const PRODUCT_GLYPHS: Readonly<Record<string, GlyphDrawing>> = {
  'annotation-off': g(p('M8 9h8M8 13h4M4 4l16 16'), p('M18 18H9l-5 3V6a2 2 0 0 1 .6-1.4M8 4h10a2 2 0 0 1 2 2v10')),
  api: g(p('M4 15V10.5a2.5 2.5 0 0 1 5 0V15M4 12.5h5M11 15V9h2.5a2 2 0 0 1 0 4H11M18 9v6')),
  automate: g(p('M13 3L5 13h6l-1 8 8-10h-6z'), ['circle', { cx: 19, cy: 5, r: 2 }]),
  cpu: g(['rect', { x: 6, y: 6, width: 12, height: 12, rx: 1.5 }], ['rect', { x: 9.5, y: 9.5, width: 5, height: 5 }], p('M9 3v3M15 3v3M9 18v3M15 18v3M3 9h3M3 15h3M18 9h3M18 15h3')),
  editor: g(p('M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16v4M13.5 6.5l4 4'), p('M12 20h8')),
  'file-convert': doc(p('M9 13h6l-2-2M15 16H9l2 2')),
  'file-doc-archive': doc(p('M10 5v1M10 8v1M10 11v1'), ['rect', { x: 9, y: 13, width: 2.5, height: 3, rx: 0.5 }]),
  'file-doc-code': doc(p('M10 12l-2 2 2 2M14 12l2 2-2 2')),
  'file-doc-image': doc(['circle', { cx: 10, cy: 12, r: 1 }], p('M7 18l3-3 2 2 2-3 3 4')),
  'file-doc-sheet': doc(['rect', { x: 8, y: 11, width: 8, height: 7, rx: 0.5 }], p('M8 14.5h8M12 11v7')),
  'file-doc-text': doc(p('M9 12h6M9 15h6M9 18h4')),
  'file-html': doc(p('M8 13l-1 2 1 2M16 13l1 2-1 2M13 12l-2 6')),
  'file-lock-open': doc(['rect', { x: 8.5, y: 13, width: 7, height: 5, rx: 1 }], p('M10 13v-2a2 2 0 0 1 3.8-.8')),
  'file-pdf': doc(p('M8 17v-4h1.5a1.25 1.25 0 0 1 0 2.5H8M12 17v-4h1a2 2 0 0 1 0 4zM17 13h-2v4M15 15h1.5')),
  'form-scan': g(p('M4 7V5a1 1 0 0 1 1-1h2M17 4h2a1 1 0 0 1 1 1v2M20 17v2a1 1 0 0 1-1 1h-2M7 20H5a1 1 0 0 1-1-1v-2'), ['rect', { x: 8, y: 8, width: 3, height: 3 }], p('M13 9.5h3M8 14.5h8')),
  ftp: g(['rect', { x: 3, y: 5, width: 18, height: 14, rx: 2 }], p('M6 15v-6h3M6 12h2.5M12.5 9v6M11 9h3M16 15V9h1.5a1.5 1.5 0 0 1 0 3H16')),
  'image-compare': g(['rect', { x: 3, y: 5, width: 18, height: 14, rx: 2 }], p('M12 3v18M3 15l4-4 5 5M12 13l3-3 6 6')),
  'line-weight': g(p('M4 6h16'), ['path', { d: 'M4 12h16', strokeWidth: 2.5 }], ['path', { d: 'M4 18.5h16', strokeWidth: 4 }]),
  'lock-open-password': g(['rect', { x: 4, y: 11, width: 16, height: 10, rx: 2 }], p('M8 11V7a4 4 0 0 1 7.7-1.5'), p('M8.5 16h.01M12 16h.01M15.5 16h.01')),
  'move-item-down': g(['rect', { x: 4, y: 3, width: 16, height: 6, rx: 1.5 }], p('M12 12v9M8.5 17.5L12 21l3.5-3.5')),
  'overlay-pages': g(['rect', { x: 4, y: 3, width: 11, height: 14, rx: 1.5 }], ['rect', { x: 9, y: 7, width: 11, height: 14, rx: 1.5, strokeDasharray: '2 2' }]),
  password: g(['rect', { x: 2, y: 7, width: 20, height: 10, rx: 2 }], p('M6.5 10v4M5 11l3 2M8 11l-3 2M12 10v4M10.5 11l3 2M13.5 11l-3 2M16 15h3')),
  polyline: g(p('M4 18l5-9 6 5 5-8'), ['circle', { cx: 4, cy: 18, r: 1.3 }], ['circle', { cx: 9, cy: 9, r: 1.3 }], ['circle', { cx: 15, cy: 14, r: 1.3 }], ['circle', { cx: 20, cy: 6, r: 1.3 }]),
  'qr-code': g(['rect', { x: 4, y: 4, width: 6, height: 6, rx: 1 }], ['rect', { x: 14, y: 4, width: 6, height: 6, rx: 1 }], ['rect', { x: 4, y: 14, width: 6, height: 6, rx: 1 }], p('M14 14h3v3M20 14v.01M14 20h.01M17 20h3v-3M7 7v.01M17 7v.01M7 17v.01')),
  redact: g(['rect', { x: 3, y: 5, width: 18, height: 14, rx: 2 }], ['rect', { x: 6, y: 9, width: 12, height: 2.5, fill: 'currentColor' }], p('M6 15h7')),
  'radio-checked': g(['circle', { cx: 12, cy: 12, r: 9 }], ['circle', { cx: 12, cy: 12, r: 4, fill: 'currentColor' }]),
  'remove-selection': g(p('M4 8V5a1 1 0 0 1 1-1h3M16 4h3a1 1 0 0 1 1 1v3M20 16v3a1 1 0 0 1-1 1h-3M8 20H5a1 1 0 0 1-1-1v-3M9.5 9.5l5 5M14.5 9.5l-5 5')),
  'replace-text': g(p('M4 5h7M7.5 5v8M14 12h6M17 12v8'), p('M15 4h3a2 2 0 0 1 2 2v2l-1.5-1.5M9 20H6a2 2 0 0 1-2-2v-2l1.5 1.5')),
  'select-all': g(p('M4 8V5a1 1 0 0 1 1-1h3M16 4h3a1 1 0 0 1 1 1v3M20 16v3a1 1 0 0 1-1 1h-3M8 20H5a1 1 0 0 1-1-1v-3M11 4h2M11 20h2M4 11v2M20 11v2'), ['rect', { x: 8, y: 8, width: 8, height: 8, rx: 1 }]),
  sftp: g(['rect', { x: 3, y: 5, width: 18, height: 14, rx: 2 }], p('M9 9H7a1 1 0 0 0 0 2h1a1 1 0 0 1 0 2H6M11 15V9h2.5M11 12h2M15 9h3M16.5 9v6')),
  'single-page': g(['rect', { x: 6, y: 3, width: 12, height: 18, rx: 2 }], p('M9 8h6M9 12h6M9 16h3')),
  'users-plus': g(['circle', { cx: 9, cy: 7, r: 4 }], p('M3 21v-2a4 4 0 0 1 4-4h4M16 11h6M19 8v6')),
  watermark: g(['rect', { x: 5, y: 3, width: 14, height: 18, rx: 2 }], p('M8 16l8-8', ), ['path', { d: 'M9 10l1.5 4 1.5-3 1.5 3 1.5-4', strokeDasharray: '1.5 1.5' }]),
};
