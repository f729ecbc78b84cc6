import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { corpusDir, corpusPdfs, timed } from './corpus';
import type { PdfEngine } from '@embedpdf/models';
import { useEngineBinaryServer } from '../src/documents/engine/testing/engineBinaryServer';
import { engineBinaryUrl } from '../src/documents/engine/pdfiumModule';
import { pdfiumEngine } from '../src/documents/engine';
import { generateThumbnailPairWithMetadata, thumbnailPairInLentEngine, type ThumbnailPair } from '../src/documents/thumbnails/thumbnailGeneration';
import { catalogHasForm } from '../src/signing/forms/formPdf';
import { bytesMentionAcroForm } from '../src/signing/forms/formProviders';

// The intake's page metadata and first-page thumbnails over the real-world corpus, made in the viewer's engine (as a
// window showing a document makes them) beside the page's own engine (as before), with poppler's page count as the
// second opinion; and the form check's answer without the engine beside the engine's own form type.
// Counts: files the viewer's engine described, files it left to the page's engine, valid files (qpdf --check without
// errors) neither described, page counts against pdfinfo, metadata and thumbnail sizes that differ between the two
// engines, reads that did not end within the time limit, and files whose catalog pdf-lib read as formless while the
// engine finds a form. CORPUS_LIMIT, CORPUS_SHARD and CORPUS_DIR choose the files (see `corpus.ts`).

useEngineBinaryServer();

const pngSize = (url: string) => {
  if (!url) return '';
  const png = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  return `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
};
const meta = (pair: ThumbnailPair) => {
  const { thumbnail: _r, ...rotated } = pair.rotated;
  return JSON.stringify(rotated);
};
const popplerPages = (file: string): number | null => {
  const out = spawnSync('pdfinfo', [file], { encoding: 'utf8', timeout: 60_000 });
  const m = /^Pages:\s+(\d+)/m.exec(out.stdout ?? '');
  return m ? Number(m[1]) : null;
};
const qpdfValid = (file: string) => {
  const r = spawnSync('qpdf', ['--check', file], { encoding: 'utf8', timeout: 120_000 });
  return r.status === 0 || r.status === 3;
};

it('describes the real-world corpus in the viewer’s engine as the page’s engine does', async () => {
  const files = corpusPdfs();
  if (!files) return;
  const { createPdfiumEngine } = await import('@embedpdf/engines/pdfium-direct-engine');
  const viewer = (await createPdfiumEngine(engineBinaryUrl(), { fontFallback: null })) as unknown as PdfEngine<Blob>;
  const lent = { engine: viewer, stopped: new Promise<void>(() => undefined) };
  const c = { files: 0, byViewer: 0, leftToPage: 0, encrypted: 0, validUndescribed: 0, invalidUndescribed: 0, hung: 0 };
  const d = { pagesVsPoppler: 0, metadata: 0, thumbnailSize: 0, formMissed: 0, formsFound: 0, engineAskedForForm: 0 };
  const notes: string[] = [];
  for (const name of files) {
    c.files += 1;
    const file = path.join(corpusDir, name);
    const bytes = readFileSync(file);
    const blob = () => new File([new Uint8Array(bytes)], name, { type: 'application/pdf' });
    const inViewer = await timed(() => thumbnailPairInLentEngine(blob(), lent));
    const inPage = await timed(() => generateThumbnailPairWithMetadata(blob()));
    if (inViewer.hung || inPage.hung) {
      c.hung += 1;
      notes.push(`  hung (${inViewer.hung ? 'viewer engine' : 'page engine'}): ${name}`);
    }
    const pair = inViewer.value ?? null;
    if (pair?.rotated.isEncrypted) c.encrypted += 1;
    else if (pair) {
      c.byViewer += 1;
      const poppler = popplerPages(file);
      if (poppler !== null && poppler !== pair.rotated.pageCount) {
        d.pagesVsPoppler += 1;
        notes.push(`  pages ${pair.rotated.pageCount} vs pdfinfo ${poppler}: ${name}`);
      }
      if (inPage.value && meta(inPage.value) !== meta(pair)) {
        d.metadata += 1;
        notes.push(`  metadata differs from the page engine's: ${name}`);
      }
      if (inPage.value?.rotated.thumbnail && pngSize(inPage.value.rotated.thumbnail) !== pngSize(pair.rotated.thumbnail)) {
        d.thumbnailSize += 1;
        notes.push(`  thumbnail ${pngSize(pair.rotated.thumbnail)} vs ${pngSize(inPage.value.rotated.thumbnail)}: ${name}`);
      }
    } else {
      c.leftToPage += 1;
      if (!inPage.value?.rotated.pageCount) {
        if (qpdfValid(file)) {
          c.validUndescribed += 1;
          notes.push(`  valid, described by neither engine: ${name}`);
        } else c.invalidUndescribed += 1;
      }
    }
    // The form check: without the engine where pdf-lib reads the catalog, against the engine's own answer.
    const data = new Uint8Array(bytes);
    const withoutEngine = bytesMentionAcroForm(data) ? true : await catalogHasForm(data);
    if (withoutEngine === null) d.engineAskedForForm += 1;
    const type = await timed(() => pdfiumEngine.getFormType(data.slice()));
    const engineSaysForm = type.value !== undefined && type.value !== null && type.value !== 0;
    if (engineSaysForm) d.formsFound += 1;
    if (withoutEngine === false && engineSaysForm) {
      d.formMissed += 1;
      notes.push(`  form found by the engine, none in the catalog pdf-lib read: ${name}`);
    }
  }
  viewer.destroy?.();
  console.log(
    [
      `Intake metadata over ${c.files} real-world files:`,
      `  described by the viewer's engine: ${c.byViewer}; locked (reported as such): ${c.encrypted}; left to the page's engine: ${c.leftToPage}`,
      `  valid files described by neither engine: ${c.validUndescribed}; invalid files described by neither: ${c.invalidUndescribed}; hung: ${c.hung}`,
      `  page count against pdfinfo: ${d.pagesVsPoppler} differ; metadata against the page's engine: ${d.metadata} differ; thumbnail sizes: ${d.thumbnailSize} differ`,
      `Form check over the same files: ${d.formsFound} with a form (engine); catalog unreadable for pdf-lib, engine asked: ${d.engineAskedForForm}; form missed without the engine: ${d.formMissed}`,
      ...notes,
    ].join('\n'),
  );
});
