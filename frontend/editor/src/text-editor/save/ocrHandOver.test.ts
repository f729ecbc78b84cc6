import { afterEach, describe, expect, it } from 'vitest';
import JSZip from 'jszip';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { installToolRunnerIntegrations, resetToolRunnerIntegrations } from '../../tools/operation/runnerIntegrations';
import { runnerZip } from '../../tools/operation/ToolRunnerBridge';
import { EditorDocument } from '../model/editorDocument';
import { textPiecesPdf } from '../testing/editorFixtures';
import { chooseOcrLanguage, recogniseDocument, type OcrServer } from './ocrHandOver';

// The hand-over to the server's OCR: the language chosen, what is sent, and which replies are a result.

useEngineBinaryServer();
const docs: EditorDocument[] = [];
afterEach(() => {
  docs.splice(0).forEach((d) => d.dispose());
  resetToolRunnerIntegrations();
});

describe('OCR hand-over', () => {
  it.each([
    [['osd', 'eng', 'deu'], 'de-DE', 'deu'],
    [['osd', 'eng', 'fra'], 'ja-JP', 'eng'],
    [['osd', 'spa'], 'ja-JP', 'spa'],
    [['osd'], 'en-US', null],
  ])('with %j on the server and the interface in %s recognises %s', (offered, ui, expected) => {
    expect(chooseOcrLanguage(offered, ui)).toBe(expected);
  });

  const pdf: Uint8Array<ArrayBuffer> = new TextEncoder().encode(`%PDF-1.7\n${' '.repeat(300)}\n%%EOF\n`);
  const zip = async (files: Record<string, Uint8Array>) => {
    const archive = new JSZip();
    for (const [name, data] of Object.entries(files)) archive.file(name, String.fromCharCode(...data), { binary: true });
    return archive.generateAsync({ type: 'blob' });
  };

  async function run(reply: Blob | Error, server: Partial<OcrServer> = {}) {
    // Replies are unpacked as the workbench unpacks tool replies.
    installToolRunnerIntegrations({ zip: runnerZip });
    const doc = await EditorDocument.open(await textPiecesPdf([{ text: 'Scanned', x: 20, y: 300 }]));
    docs.push(doc);
    const sent: { file: File; language: string }[] = [];
    const full: OcrServer = {
      ensureUp: async () => undefined,
      languages: async () => ['osd', 'eng'],
      recognise: async (file, language) => {
        sent.push({ file, language });
        if (reply instanceof Error) throw reply;
        return reply;
      },
      ...server,
    };
    const result = recogniseDocument(doc, 'scan.pdf', full, 'en-US', new AbortController().signal);
    return { result, sent };
  }

  it('sends the document as it stands and takes back the one PDF of the reply, plain or zipped', async () => {
    for (const reply of [new Blob([pdf]), await zip({ 'scan.pdf': pdf })]) {
      const { result, sent } = await run(reply);
      const file = await result;
      expect(file.name).toBe('scan.pdf');
      expect(Array.from(new Uint8Array(await file.arrayBuffer()))).toEqual(Array.from(pdf));
      expect(sent[0].language).toBe('eng');
      expect(new TextDecoder().decode(new Uint8Array(await sent[0].file.arrayBuffer()).subarray(0, 5))).toBe('%PDF-');
    }
  });

  it.each([
    ['an offline server', new Blob([pdf]), { ensureUp: async () => Promise.reject(new Error('down')) }, 'Embedded backend is offline. Please try again shortly.'],
    ['no languages', new Blob([pdf]), { languages: async () => ['osd'] }, 'No OCR languages are installed on the server.'],
    ['two PDFs in the reply', { 'a.pdf': pdf, 'b.pdf': pdf }, {}, 'OCR did not return a PDF. Please try again.'],
    ['an archive without a PDF', { 'notes.txt': new TextEncoder().encode('x') }, {}, 'OCR did not return a PDF. Please try again.'],
  ])('refuses %s', async (_name, reply, server, message) => {
    const { result } = await run(reply instanceof Blob ? reply : await zip(reply), server);
    await expect(result).rejects.toThrow(message);
  });
});
