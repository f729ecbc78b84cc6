import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Checkbox, TextInput } from '../../app/kit';
import { EditTextCommand } from '../commands/textCommands';
import { replaceMatches, type FindOptions } from '../find/findText';
import { replaceAllCommand, runsWithMatches } from '../find/replaceAll';
import type { EditorStore, PageSnapshot } from '../store/editorStore';

/** The find and replace bar over the editor's pages. */
export function FindBar({
  store,
  pages,
  onClose,
  request,
}: {
  store: EditorStore;
  pages: PageSnapshot[];
  onClose: () => void;
  /** A next (1) or previous (-1) match asked for from outside the bar (F3, command+G). */
  request?: { id: number; by: 1 | -1 } | null;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const [options, setOptions] = useState<FindOptions>({ matchCase: false, wholeWord: false, ignoreAccents: false });
  const [current, setCurrent] = useState(0);
  const [replaced, setReplaced] = useState<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const found = useMemo(() => runsWithMatches(pages, query, options), [pages, query, options]);

  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    setCurrent(0);
    setReplaced(null);
  }, [query, options]);

  const show = (index: number) => {
    const hit = found[index];
    if (!hit) return;
    setCurrent(index);
    store.selection.selectOne(hit.runId);
    document.querySelector(`[data-run-id="${CSS.escape(hit.runId)}"]`)?.scrollIntoView({ block: 'center' });
  };
  const step = (by: number) => found.length && show((current + by + found.length) % found.length);
  const stepRef = useRef(step);
  stepRef.current = step;
  const seenRequest = useRef(request?.id);
  useEffect(() => {
    if (!request || request.id === seenRequest.current) return;
    seenRequest.current = request.id;
    stepRef.current(request.by);
  }, [request]);

  const replaceCurrent = () => {
    const hit = found[current];
    const run = hit && pages[hit.pageIndex]?.runs.find((r) => r.id === hit.runId);
    if (!hit || !run || run.locked) return;
    const next = replaceMatches(run.text, query, replacement, options);
    if (next !== null) store.dispatch(new EditTextCommand(hit.pageIndex, run.id, next));
  };
  const replaceAll = () => {
    const result = replaceAllCommand(pages, query, replacement, options);
    if (result) store.dispatch(result.command);
    setReplaced(result?.count ?? 0);
  };

  const option = (key: keyof FindOptions, label: string) => (
    <Checkbox label={label} checked={options[key]} onChange={(e) => setOptions({ ...options, [key]: e.currentTarget.checked })} />
  );

  return (
    <div
      className="pte-find"
      data-testid="text-editor-find"
      onKeyDown={(e) => {
        if (e.key === 'Escape') onClose();
        if (e.key === 'Enter' || e.key === 'F3' || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'g')) {
          e.preventDefault();
          step(e.shiftKey ? -1 : 1);
        }
      }}
    >
      <TextInput
        ref={input}
        aria-label={t('pdfTextEditor.find.query', 'Find')}
        placeholder={t('pdfTextEditor.find.query', 'Find')}
        value={query}
        onChange={(e) => setQuery(e.currentTarget.value)}
      />
      <span className="pte-find-count" data-testid="text-editor-find-count">
        {query && (found.length ? t('pdfTextEditor.find.count', { current: current + 1, total: found.length, defaultValue: '{{current}} of {{total}}' }) : t('pdfTextEditor.find.none', 'No matches'))}
      </span>
      <Button variant="quiet" onClick={() => step(-1)} disabled={!found.length}>
        {t('pdfTextEditor.find.previous', 'Previous')}
      </Button>
      <Button variant="quiet" onClick={() => step(1)} disabled={!found.length}>
        {t('pdfTextEditor.find.next', 'Next')}
      </Button>
      <TextInput
        aria-label={t('pdfTextEditor.find.replacement', 'Replace with')}
        placeholder={t('pdfTextEditor.find.replacement', 'Replace with')}
        value={replacement}
        onChange={(e) => setReplacement(e.currentTarget.value)}
      />
      <Button variant="secondary" onClick={replaceCurrent} disabled={!found.length}>
        {t('pdfTextEditor.find.replace', 'Replace')}
      </Button>
      <Button variant="secondary" onClick={replaceAll} disabled={!found.length}>
        {t('pdfTextEditor.find.replaceAll', 'Replace all')}
      </Button>
      {replaced !== null && <span data-testid="text-editor-replaced">{t('pdfTextEditor.find.replaced', { count: replaced, defaultValue: '{{count}} replaced' })}</span>}
      {option('matchCase', t('pdfTextEditor.find.matchCase', 'Match case'))}
      {option('wholeWord', t('pdfTextEditor.find.wholeWord', 'Whole word'))}
      {option('ignoreAccents', t('pdfTextEditor.find.ignoreAccents', 'Ignore accents'))}
    </div>
  );
}
