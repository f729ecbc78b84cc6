import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { resolvePageSelectionWithWarning } from './pageSelection';

export const PAGE_SELECTION_HINT_DELAY_MS = 300;
/** Page count used for the hint while the document's own is not known. */
export const UNKNOWN_PAGE_COUNT = 100000;

/**
 * The syntax hint of a page-selection field: shown a moment after typing stops, when the text does not
 * parse as an expression. Null while there is nothing to say.
 */
export function usePageSelectionHint(text: string, pageCount?: number | null): string | null {
  const { t } = useTranslation();
  const [hint, setHint] = useState<string | null>(null);
  useEffect(() => {
    setHint(null);
    if (!text || text.trim() === '') return;
    const timer = setTimeout(() => {
      let malformed: boolean;
      try {
        const count = pageCount && pageCount > 0 ? pageCount : UNKNOWN_PAGE_COUNT;
        malformed = resolvePageSelectionWithWarning(text, count).warning !== undefined;
      } catch {
        malformed = true;
      }
      setHint(malformed ? t('bulkSelection.syntaxError', 'There is a syntax issue. See Page Selection tips for help.') : null);
    }, PAGE_SELECTION_HINT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text, pageCount, t]);
  return hint;
}
