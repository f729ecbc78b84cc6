// A test-only page that exposes the PDF engine, the thumbnails and the browser PDF parser to the
// browser tests and the benchmark. It is built by them alone and never ships with the application.
import * as engine from '../../src/documents/engine/pdfiumEngine';
import { getEngine, preloadEngine } from '../../src/documents/engine/pdfiumModule';
import { pdfDocumentService } from '../../src/documents/engine/pdfDocumentService';
import * as thumbnails from '../../src/documents/thumbnails';
import * as encoder from '../../src/documents/engine/imageEncoder';

async function loadFile(url: string, name: string): Promise<File> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return new File([await response.blob()], name, { type: 'application/pdf', lastModified: 1 });
}

/** Width and height of an image data URL once decoded. */
async function imageSize(url: string): Promise<[number, number]> {
  const img = new Image();
  img.src = url;
  await img.decode();
  return [img.naturalWidth, img.naturalHeight];
}

/** Shows a first-page thumbnail in the page and waits until it is painted. */
async function drawFirstPage(file: File): Promise<string> {
  const url = await thumbnails.generateThumbnailForFile(file);
  const img = document.getElementById('first') as HTMLImageElement;
  img.src = url;
  await img.decode();
  await new Promise((resolve) => requestAnimationFrame(() => resolve(undefined)));
  return url;
}

/** Renders one page into raw pixels only (no encoding), answering a checksum so nothing is skipped. */
async function renderPixels(doc: number, pageIndex: number, scale: number): Promise<number> {
  const m = await getEngine();
  return engine.renderPagePixels(m, doc, pageIndex, scale, true, (px) => px[px.length >> 1]) ?? -1;
}

Object.assign(window, {
  engineTest: { engine, encoder, getEngine, preloadEngine, pdfDocumentService, thumbnails, loadFile, imageSize, drawFirstPage, renderPixels },
});
document.body.dataset.ready = 'true';
