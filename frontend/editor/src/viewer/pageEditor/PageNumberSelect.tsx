import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { resolvePageSelection } from '../../tools/pageSelection/pageSelection';
import { appendKeyword, rangeFromFields, selectionExpressions } from './workspaceModel';

type Builder = 'first' | 'last' | 'every' | 'range';

/** An expression field ("1,3,5-10") that selects page numbers out of `total`, with helpers that build expressions. */
export function PageNumberSelect({ total, onSelect, testId }: { total: number; onSelect: (pages: number[]) => void; testId?: string }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [advanced, setAdvanced] = useState(false);
  const [n, setN] = useState('');
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [error, setError] = useState<string | null>(null);

  const apply = (expression: string) => {
    setText(expression);
    onSelect(resolvePageSelection(expression, total));
  };

  const build = (kind: Builder) => {
    setError(null);
    if (kind === 'range') {
      const range = rangeFromFields(from, to, total);
      if ('error' in range) return setError(t('pageTracks.select.positiveValues', 'Values must be positive'));
      return apply(range.expression);
    }
    const count = Number(n);
    if (!Number.isInteger(count) || count < 1) return setError(t('pageTracks.select.positiveNumber', 'Enter a positive number'));
    apply(kind === 'first' ? selectionExpressions.firstN(count, total) : kind === 'last' ? selectionExpressions.lastN(count, total) : selectionExpressions.everyNth(count));
  };

  return (
    <div className="pe-number-select" data-testid={testId}>
      <input
        className="pe-number-select__input"
        placeholder="1,3,5-10"
        aria-label={t('workbenchBar.selectByNumber', 'Select by Page Numbers')}
        value={text}
        onChange={(e) => apply(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') apply(text);
        }}
      />
      <button type="button" className="pe-link" aria-expanded={advanced} onClick={() => setAdvanced((a) => !a)}>
        {t('pageTracks.select.advanced', 'Advanced')}
      </button>
      {advanced && (
        <div className="pe-number-select__advanced">
          <label>
            N <input type="number" min={1} value={n} onChange={(e) => setN(e.target.value)} />
          </label>
          <button type="button" onClick={() => build('first')}>{t('pageTracks.select.firstN', 'First N Pages')}</button>
          <button type="button" onClick={() => build('last')}>{t('pageTracks.select.lastN', 'Last N Pages')}</button>
          <button type="button" onClick={() => build('every')}>{t('pageTracks.select.everyNth', 'Every Nth Page')}</button>
          <label>
            {t('pageTracks.select.from', 'From')} <input type="number" min={1} value={from} onChange={(e) => setFrom(e.target.value)} />
          </label>
          <label>
            {t('pageTracks.select.to', 'To')} <input type="number" min={1} value={to} onChange={(e) => setTo(e.target.value)} />
          </label>
          <button type="button" onClick={() => build('range')}>{t('pageTracks.select.range', 'Range')}</button>
          <div className="pe-number-select__keywords">
            {(['and', 'or', 'not', 'even', 'odd'] as const).map((word) => (
              <button key={word} type="button" onClick={() => apply(appendKeyword(text, word))}>
                {word}
              </button>
            ))}
          </div>
          {error && (
            <p className="pe-number-select__error" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
