import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import type { Plugin } from 'vite';

// Serves and bundles the phone scanner's document-edge libraries under /vendor/jscanify/: OpenCV's
// JavaScript build and jscanify, both from their npm packages, so the page never loads them from elsewhere.

const require = createRequire(import.meta.url);

export const SCANNER_FILES: Record<string, () => string> = {
  'opencv.js': () => path.join(path.dirname(require.resolve('@techstark/opencv-js/package.json')), 'dist', 'opencv.js'),
  'jscanify.js': () => require.resolve('jscanify/client'),
};

export function scannerAssets(): Plugin {
  return {
    name: 'scanner-assets',
    configureServer(server) {
      server.middlewares.use('/vendor/jscanify/', (req, res, next) => {
        const name = (req.url ?? '').split('?')[0].replace(/^\/+/, '');
        const source = SCANNER_FILES[name];
        if (!source) return next();
        res.setHeader('content-type', 'text/javascript; charset=utf-8');
        res.end(readFileSync(source()));
      });
    },
    generateBundle() {
      for (const [name, source] of Object.entries(SCANNER_FILES)) {
        this.emitFile({ type: 'asset', fileName: `vendor/jscanify/${name}`, source: readFileSync(source()) });
      }
    },
  };
}
