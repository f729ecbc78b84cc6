// A reader of the text comparison: reads shares of documents with its own engine instance, one request at a time.
import { createEngineInstance, isWasmRuntimeError, type PdfiumModule } from '../../documents/engine/pdfiumModule';
import { packShare, readShareWithEngine } from './engineText';
import type { EngineTextReply, EngineTextRequest } from './engineTextPool';

const scope = self as unknown as { onmessage: ((event: MessageEvent<EngineTextRequest>) => void) | null; postMessage: (message: EngineTextReply, transfer?: Transferable[]) => void };
let engine: Promise<PdfiumModule> | null = null;

scope.onmessage = async (event) => {
  const request = event.data;
  if (request.type === 'start') {
    engine ??= createEngineInstance({ binary: request.binary, url: request.url, fallbackFonts: false });
    engine.catch(() => undefined);
    return;
  }
  try {
    if (!engine) throw new Error('The engine was not started');
    const m = await engine.catch((error: unknown) => {
      engine = null;
      throw error;
    });
    const { pageCount, doc } = readShareWithEngine(m, request.bytes, request.part, request.parts);
    const share = packShare(doc);
    scope.postMessage({ type: 'share', id: request.id, pageCount, share }, [share.metadata.buffer, share.pageSizes.buffer, share.paragraphPlaces.buffer]);
  } catch (error) {
    // After a trap the instance's memory cannot be trusted: the pool ends this reader.
    scope.postMessage({ type: 'failed', id: request.id, message: error instanceof Error ? error.message : String(error), broken: isWasmRuntimeError(error) || !engine });
  }
};
