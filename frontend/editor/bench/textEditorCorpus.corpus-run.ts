import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { it } from 'vitest';
import { useEngineBinaryServer } from '../src/documents/engine/testing/engineBinaryServer';
import { checkCorpusFile, type CorpusOutcome } from '../src/text-editor/testing/corpusCheck';
import { useScratchDir } from '../src/text-editor/testing/editorFixtures';

// Every real-world PDF the engine opens goes through the text editor: saved unchanged (the same bytes), and
// saved after one edit on page 1 (qpdf --check no worse than the input, no new poppler syntax errors, the edit
// read back by pdftotext, the text of every other page as before). Prints the counts and each file that failed.
// CORPUS_LIMIT=n checks the first n files only, CORPUS_FILES=a.pdf,b.pdf those files; CORPUS_DIR names the folder
// when it is elsewhere.

useEngineBinaryServer();
const scratch = useScratchDir('editor-corpus-');
/** The corpus beside the project (CORPUS_DIR names another place). */
const corpus = process.env.CORPUS_DIR ?? path.resolve(__dirname, '../../../../shared/corpus/real-world');

it('runs the text editor over the real-world corpus', async () => {
  if (!existsSync(corpus)) {
    console.log(`No corpus at ${corpus}; nothing to check.`);
    return;
  }
  const only = process.env.CORPUS_FILES ? new Set(process.env.CORPUS_FILES.split(',')) : null;
  const files = readdirSync(corpus)
    .filter((f) => f.toLowerCase().endsWith('.pdf') && (!only || only.has(f)))
    .sort()
    .slice(0, Number(process.env.CORPUS_LIMIT) || undefined);
  const counts = new Map<CorpusOutcome, number>();
  const failures: string[] = [];
  for (const name of files) {
    const result = await checkCorpusFile(path.join(corpus, name), scratch);
    counts.set(result.outcome, (counts.get(result.outcome) ?? 0) + 1);
    if (!['ok', 'not-opened'].includes(result.outcome)) failures.push(`  ${result.outcome.padEnd(17)} ${name}: ${result.detail}`);
  }
  const count = (o: CorpusOutcome) => counts.get(o) ?? 0;
  console.log(
    [
      `Text editor over ${files.length} real-world PDFs:`,
      `  opened by the engine      ${files.length - count('not-opened')}`,
      `  saved and read back       ${count('ok')}`,
      `  unchanged save differs    ${count('unchanged-differs')}`,
      `  lost edits                ${count('lost-edit')}`,
      `  changed other pages       ${count('changed-pages')}`,
      `  invalid saves             ${count('invalid-save')}`,
      `  edit refused (reported)   ${count('edit-refused')}`,
      `  save refused (reported)   ${count('save-refused')}`,
      ...(failures.length ? ['Files:', ...failures] : []),
    ].join('\n'),
  );
});
