import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { useViewer } from '../context';
import { REFOCUS_SEARCH_EVENT, SEARCH_DEBOUNCE_MS, SEARCH_POSITION_REFRESH_MS } from './controlsModel';

/** The search box of the viewer: searches the typed text over all pages and steps through the results. */
export function SearchBox() {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { searchActions, searchInterfaceActions, getSearchState } = viewer;
  const [query, setQuery] = useState('');
  const [searching, setSearching] = useState(false);
  const [position, setPosition] = useState({ active: 0, total: 0 });
  const input = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    input.current?.focus();
    const refocus = () => {
      input.current?.focus();
      input.current?.select();
    };
    window.addEventListener(REFOCUS_SEARCH_EVENT, refocus);
    return () => {
      window.removeEventListener(REFOCUS_SEARCH_EVENT, refocus);
      // Closing the box ends the search and its highlights.
      searchActions.clear();
    };
  }, [searchActions]);

  // The text is searched once typing has paused; an empty text clears the results.
  useEffect(() => {
    const text = query.trim();
    const timer = setTimeout(() => {
      if (!text) {
        searchActions.clear();
        return;
      }
      setSearching(true);
      Promise.resolve(searchActions.search(text)).finally(() => setSearching(false));
    }, SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [query, searchActions]);

  // The result position follows the engine while the box is open.
  useEffect(() => {
    const read = () => {
      const state = getSearchState();
      const total = state.results?.length ?? 0;
      setPosition((old) => (old.active === state.activeIndex && old.total === total ? old : { active: state.activeIndex, total }));
    };
    read();
    const timer = setInterval(read, SEARCH_POSITION_REFRESH_MS);
    return () => clearInterval(timer);
  }, [getSearchState]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' || event.key === 'ArrowDown') {
      event.preventDefault();
      searchActions.next();
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      searchActions.previous();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      searchInterfaceActions.close();
    }
  };

  const jumpTo = (text: string) => {
    const n = Number(text);
    // Results are numbered from 1 on screen and from 0 in the engine.
    if (Number.isInteger(n) && n >= 1 && n <= position.total) searchActions.goToResult(n - 1);
  };

  return (
    <div className="viewer-search" role="search" data-testid="viewer-search-box" aria-label={t('viewer.search.title', 'Search PDF')}>
      <div className="viewer-search__row">
        <Icon name="search" size={16} />
        <input
          ref={input}
          type="text"
          value={query}
          data-testid="viewer-search-input"
          placeholder={t('viewer.search.placeholder', 'Enter search term...')}
          aria-label={t('viewer.search.title', 'Search PDF')}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
          onBlur={() => {
            if (!query) searchInterfaceActions.close();
          }}
        />
        {query && (
          <button
            type="button"
            className="viewer-search__clear"
            aria-label={t('viewer.search.clear', 'Clear search')}
            title={t('viewer.search.clear', 'Clear search')}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              setQuery('');
              input.current?.focus();
            }}
          >
            <Icon name="x" size={14} />
          </button>
        )}
      </div>
      {searching ? (
        <div className="viewer-search__status" role="status">
          {t('viewer.search.searching', 'Searching...')}
        </div>
      ) : (
        position.total > 0 && (
          <div className="viewer-search__status" data-testid="viewer-search-position">
            <input
              type="number"
              min={1}
              max={position.total}
              key={position.active}
              defaultValue={position.active || 1}
              aria-label={t('viewer.search.resultNumber', 'Result number')}
              onKeyDown={(e) => {
                if (e.key === 'Enter') jumpTo(e.currentTarget.value);
              }}
              onBlur={(e) => jumpTo(e.currentTarget.value)}
            />
            <span>{t('viewer.search.ofTotal', 'of {{total}}', { total: position.total })}</span>
            <button type="button" aria-label={t('viewer.search.previous', 'Previous result')} onMouseDown={(e) => e.preventDefault()} onClick={() => searchActions.previous()}>
              <Icon name="chevron-up" size={14} />
            </button>
            <button type="button" aria-label={t('viewer.search.next', 'Next result')} onMouseDown={(e) => e.preventDefault()} onClick={() => searchActions.next()}>
              <Icon name="chevron-down" size={14} />
            </button>
          </div>
        )
      )}
    </div>
  );
}
