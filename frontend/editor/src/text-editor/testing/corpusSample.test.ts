import { existsSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { checkCorpusFile } from './corpusCheck';
import { useScratchDir } from './editorFixtures';

// A fixed sample of the real-world corpus beside the project through the editor (the whole corpus is
// `npm run corpus`): each is saved unchanged as it was, and after one edit on page 1 with the edit read back,
// the other pages as before and qpdf content.

useEngineBinaryServer();
const scratch = useScratchDir('editor-corpus-sample-');
const corpus = process.env.CORPUS_DIR ?? path.resolve(__dirname, '../../../../../../shared/corpus/real-world');
const present = existsSync(corpus);
if (!present) console.log(`The real-world corpus is not at ${corpus}; its sample is skipped.`);

describe.skipIf(!present)('real-world sample', () => {
  it.each([
    // Pages with several content streams.
    'Embedded_font.pdf',
    'issue10402.pdf',
    // Type 3 glyphs drawing Type 3 glyphs.
    'ContentStreamCycleType3insideType3.pdf',
    // Text painted with a shading pattern, in a standard font and a subset.
    'ShowText-ShadingPattern.pdf',
    // A free-text annotation over the page.
    'annotation-freetext.pdf',
  ])('%s', async (name) => {
    const result = await checkCorpusFile(path.join(corpus, name), scratch);
    expect(result).toEqual({ file: name, outcome: 'ok', detail: expect.any(String) });
  });
});
