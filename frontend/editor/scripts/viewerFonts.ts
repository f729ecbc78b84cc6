import { createReadStream, existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

// Serves and bundles the viewer engine's fallback fonts under /fonts/, taken from the system's Noto fonts
// (Debian's fonts-noto-core), so the engine never fetches a font from elsewhere. Debian ships the CJK faces only
// as one collection file, so those four come from the engine's own font packages (installed with the engine)
// under the names the engine asks for; the engine reads fonts by their content, not their file name.
// A font missing on the build machine is left out; the engine then draws that script without a fallback.

const FONT_DIR = process.env.LUDRIN_VIEWER_FONT_DIR ?? '/usr/share/fonts/truetype/noto';
const FILES = [
  'NotoSans-Regular.ttf',
  'NotoSansArabic-Regular.ttf',
  'NotoSansHebrew-Regular.ttf',
  'NotoSansThai-Regular.ttf',
  'NotoSansJP-Regular.ttf',
  'NotoSansKR-Regular.ttf',
  'NotoSansSC-Regular.ttf',
  'NotoSansTC-Regular.ttf',
];

const ENGINE_FONTS = fileURLToPath(new URL('../node_modules/@embedpdf/', import.meta.url));
const PACKAGED: Record<string, string> = {
  'NotoSansJP-Regular.ttf': 'fonts-jp/fonts/NotoSansJP-Regular.otf',
  'NotoSansKR-Regular.ttf': 'fonts-kr/fonts/NotoSansKR-Regular.otf',
  'NotoSansSC-Regular.ttf': 'fonts-sc/fonts/NotoSansHans-Regular.otf',
  'NotoSansTC-Regular.ttf': 'fonts-tc/fonts/NotoSansHant-Regular.otf',
};

/** Where the font `name` is read from on this machine, or null when it is not there. */
export function fontSource(name: string): string | null {
  if (!FILES.includes(name)) return null;
  const system = path.join(FONT_DIR, name);
  if (existsSync(system)) return system;
  const packaged = PACKAGED[name] && path.join(ENGINE_FONTS, PACKAGED[name]);
  return packaged && existsSync(packaged) ? packaged : null;
}

export function viewerFonts(): Plugin {
  return {
    name: 'viewer-fonts',
    configureServer(server) {
      server.middlewares.use('/fonts/', (req, res, next) => {
        const name = decodeURIComponent((req.url ?? '').split('?')[0]).replace(/^\/+/, '');
        const source = fontSource(name);
        if (!source) return next();
        res.setHeader('content-type', 'font/ttf');
        createReadStream(source).pipe(res);
      });
    },
    generateBundle() {
      for (const name of FILES) {
        const source = fontSource(name);
        if (source) this.emitFile({ type: 'asset', fileName: `fonts/${name}`, source: readFileSync(source) });
      }
    },
  };
}
