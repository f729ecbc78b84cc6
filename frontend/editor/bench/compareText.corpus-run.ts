// @vitest-environment node
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { it } from 'vitest';
import { corpusDir, corpusPdfs, READ_LIMIT_MS, timed } from './corpus';
import { pdfDocumentService } from '../src/documents/engine/pdfDocumentService';
import { createEngineInstance } from '../src/documents/engine/pdfiumModule';
import { extractWithParser } from '../src/viewer/compare/documentWords';
import { joinShares, packShare, readShareWithEngine, unpackShare } from '../src/viewer/compare/engineText';
import { isMarker, tokenize, type ExtractedDocument } from '../src/viewer/compare/textExtraction';

// The text comparison's reading over the real-world corpus: each file read as a comparison reads it (the engine's
// text layer in two shares, the parser where the engine cannot open the file or finds no words), beside the parser
// alone. Counts the files read, the valid files (qpdf --check without errors) that neither reads, the reads that
// did not end within the time limit, and how far the engine's words and the parser's agree with each other and with
// poppler's pdftotext.
// CORPUS_LIMIT, CORPUS_SHARD and CORPUS_DIR choose the files (see `corpus.ts`).

const require = createRequire(import.meta.url);
const root = path.dirname(require.resolve('pdfjs-dist/package.json'));
pdfDocumentService.configure({ workerSrc: pathToFileURL(path.join(root, 'legacy/build/pdf.worker.mjs')).href, assetBase: `${root}/` });

const words = (doc: ExtractedDocument) => doc.tokens.filter((t) => !isMarker(t));
/** Shared words of two readings as a share of all (1 when both read the same words, in any order). */
function overlap(a: string[], b: string[]): number {
  if (a.length + b.length === 0) return 1;
  const counts = new Map<string, number>();
  for (const w of a) counts.set(w, (counts.get(w) ?? 0) + 1);
  let common = 0;
  for (const w of b) {
    const n = counts.get(w) ?? 0;
    if (n > 0) {
      common++;
      counts.set(w, n - 1);
    }
  }
  return (2 * common) / (a.length + b.length);
}

it('reads the real-world corpus for the text comparison', async () => {
  const files = corpusPdfs();
  if (!files) return;
  const binary = await WebAssembly.compile(readFileSync(require.resolve('@embedpdf/pdfium/pdfium.wasm')));
  const engine = await createEngineInstance({ binary, url: '', fallbackFonts: false });
  const c = { read: 0, byEngine: 0, byParserAfterEngine: 0, validRefused: 0, invalidRefused: 0, hung: 0, same: 0, withWords: 0, engineMs: 0, parserMs: 0, engineCloser: 0, parserCloser: 0 };
  const overlaps: number[] = [];
  const notes: string[] = [];
  for (const name of files) {
    const file = path.join(corpusDir, name);
    const bytes = new Uint8Array(readFileSync(file));
    const byEngine = await timed(async () => joinShares([0, 1].map((part) => unpackShare(packShare(readShareWithEngine(engine, bytes, part, 2).doc)))));
    const byParser = await timed(() => extractWithParser(bytes.slice()));
    c.engineMs += byEngine.ms;
    c.parserMs += byParser.ms;
    if (byEngine.hung || byParser.hung) {
      c.hung++;
      notes.push(`  hung ${byEngine.hung ? 'engine' : 'parser'}: ${name}`);
    }
    // As the comparison chooses: the engine's words, else the parser's reading, else the engine's empty one.
    const engineWords = byEngine.value && words(byEngine.value).length > 0 ? byEngine.value : null;
    if (engineWords) c.byEngine++;
    else if (byParser.value) c.byParserAfterEngine++;
    if (engineWords || byParser.value || byEngine.value) c.read++;
    else {
      const check = spawnSync('qpdf', ['--check', file], { encoding: 'utf8', timeout: 60_000 });
      const valid = check.status === 0 || check.status === 3;
      if (valid) {
        c.validRefused++;
        notes.push(`  valid but not read: ${name}: ${String(byEngine.error ?? '')} / ${String(byParser.error ?? '')}`.slice(0, 300));
      } else c.invalidRefused++;
    }
    if (byEngine.value && byParser.value && words(byParser.value).length > 0) {
      c.withWords++;
      const [a, b] = [words(byEngine.value), words(byParser.value)];
      const share = overlap(a, b);
      overlaps.push(share);
      if (a.length === b.length && a.every((w, i) => w === b[i])) c.same++;
      else {
        // Where they differ, poppler decides which is nearer.
        const text = spawnSync('pdftotext', ['-q', file, '-'], { encoding: 'utf8', timeout: 60_000 }).stdout ?? '';
        const poppler = tokenize(text).map((t) => t.text);
        const [toEngine, toParser] = [overlap(a, poppler), overlap(b, poppler)];
        if (toEngine > toParser) c.engineCloser++;
        if (toParser > toEngine) c.parserCloser++;
        if (share < 0.9) {
          notes.push(`  words differ (${(share * 100).toFixed(0)} % shared, ${a.length} vs ${b.length}; pdftotext shares ${(toEngine * 100).toFixed(0)} % with the engine, ${(toParser * 100).toFixed(0)} % with the parser): ${name}`);
        }
      }
    }
  }
  await pdfDocumentService.destroyAllDocuments();
  pdfDocumentService.endSharedWorkers();
  overlaps.sort((a, b) => a - b);
  const pct = (q: number) => (overlaps.length ? (overlaps[Math.floor(q * (overlaps.length - 1))] * 100).toFixed(1) : '-');
  console.log(
    [
      `Text comparison reading over ${files.length} real-world PDFs:`,
      `  read                          ${c.read} (words by the engine ${c.byEngine}; by the parser after the engine ${c.byParserAfterEngine}; the rest opened without words)`,
      `  valid files not read          ${c.validRefused}`,
      `  damaged files not read        ${c.invalidRefused} (the comparison reports them as before)`,
      `  reads over ${READ_LIMIT_MS / 1000} s (hangs)       ${c.hung}`,
      `  files with words on both      ${c.withWords}: the same words in the same order ${c.same}; shared words median ${pct(0.5)} %, lowest decile ${pct(0.1)} %`,
      `  where they differ, nearer to pdftotext: the engine ${c.engineCloser}, the parser ${c.parserCloser}`,
      `  time: engine ${(c.engineMs / 1000).toFixed(1)} s, parser ${(c.parserMs / 1000).toFixed(1)} s (one thread each)`,
      ...(notes.length ? ['Files:', ...notes] : []),
    ].join('\n'),
  );
});
