import { createReadStream, existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import type { Plugin } from 'vite';

// Serves and bundles the viewer engine's fallback fonts under /fonts/, taken from the system's Noto fonts
// (Debian's fonts-noto-core), so the engine never fetches a font from elsewhere. A font missing on the build
// machine is left out; the engine then draws that script without a fallback.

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

export function viewerFonts(): Plugin {
  const present = () => FILES.filter((name) => existsSync(path.join(FONT_DIR, name)));
  return {
    name: 'viewer-fonts',
    configureServer(server) {
      server.middlewares.use('/fonts/', (req, res, next) => {
        const name = decodeURIComponent((req.url ?? '').split('?')[0]).replace(/^\/+/, '');
        if (!FILES.includes(name) || !existsSync(path.join(FONT_DIR, name))) return next();
        res.setHeader('content-type', 'font/ttf');
        createReadStream(path.join(FONT_DIR, name)).pipe(res);
      });
    },
    generateBundle() {
      for (const name of present()) {
        this.emitFile({ type: 'asset', fileName: `fonts/${name}`, source: readFileSync(path.join(FONT_DIR, name)) });
      }
    },
  };
}
