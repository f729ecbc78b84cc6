import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { Chip, Icon } from '../../app/kit';
import { useFileActions, useStorageRevision, type VantorelFileStub } from '../../documents';
import { useOptionalIndexedDB } from '../../documents/storage/IndexedDBProvider';
import { useViewerOptional } from '../../viewer/providers';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import type { ToolRegistryEntry } from '../toolRegistry/buildToolRegistry';
import { displayStateLabel, isComingSoon, toolDisplayState } from '../toolRegistry/toolAvailability';
import { isTypingTarget } from '../workflow/hotkeys';
import { useHotkeys } from '../workflow/HotkeyProvider';
import { mayChoose, useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { idAsWords } from './searchTools';
import { openToolLink } from '../toolRegistry/toolLink';
import {
  activeScopes,
  buildGroups,
  cycleIndex,
  flattenShown,
  isOpenShortcut,
  listPlacement,
  parseSuperQuery,
  scopesFromFocusDetail,
  settingsPath,
  settingsSearchEntries,
  shownResults,
  SUPER_SEARCH_FOCUS_EVENT,
  SUPER_SEARCH_SCOPES,
  toggleScope,
  type SearchSource,
  type SettingsSearchEntry,
  type SuperSearchScope,
} from './superSearchModel';
import './SuperSearch.css';

type SuperSearchResult =
  | { kind: 'files'; key: string; texts: string[]; stub: VantorelFileStub }
  | { kind: 'tools'; key: string; texts: string[]; id: string; tool: ToolRegistryEntry }
  | { kind: 'settings'; key: string; texts: string[]; entry: SettingsSearchEntry };

const TEXT_GETTERS = [0, 1, 2, 3].map((i) => (r: SuperSearchResult) => r.texts[i] ?? '');
const NARROW_WIDTH = 640;

const inDialog = (node: EventTarget | Element | null) =>
  node instanceof Element && !!node.closest('[role="dialog"], [role="alertdialog"], [aria-modal="true"], dialog');

/** The leaf records of browser storage, read again when the list opens and after every storage change. */
function useStoredLeaves(active: boolean): VantorelFileStub[] {
  const storage = useOptionalIndexedDB();
  const revision = useStorageRevision();
  const [leaves, setLeaves] = useState<VantorelFileStub[]>([]);
  useEffect(() => {
    if (!active || !storage) return;
    let live = true;
    storage
      .loadLeafMetadata()
      .then((stubs) => live && setLeaves(stubs))
      .catch((error) => console.warn('[SuperSearch] Could not read stored files:', error));
    return () => {
      live = false;
    };
  }, [active, storage, revision]);
  return leaves;
}

function useNarrowWindow(): boolean {
  const [narrow, setNarrow] = useState(() => typeof window !== 'undefined' && window.innerWidth < NARROW_WIDTH);
  useEffect(() => {
    const update = () => setNarrow(window.innerWidth < NARROW_WIDTH);
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return narrow;
}

export interface SuperSearchProps {
  /** The input's id (the settings page gives its own). */
  inputId?: string;
  /** Use the short placeholder whatever the window width. */
  compact?: boolean;
}

/** The global search over stored files, tools and settings, under a field in the workbench chrome. */
export function SuperSearch({ inputId = 'super-search-input', compact }: SuperSearchProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const { workbench } = useNavigationState();
  const nav = useNavigationActions();
  const { toolRegistry, toolAvailability, handleToolSelect, handleToolSelectForced } = useToolWorkflow();
  const { isMac } = useHotkeys();
  const { actions: fileActions } = useFileActions();
  const viewer = useViewerOptional();
  const narrow = useNarrowWindow();

  const [query, setQuery] = useState('');
  const [chipScopes, setChipScopes] = useState<SuperSearchScope[]>([]);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const [expanded, setExpanded] = useState<ReadonlySet<SuperSearchScope>>(new Set());
  const [place, setPlace] = useState<{ left: number; top: number; width: number } | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);

  const leaves = useStoredLeaves(open);
  const settingsEntries = useMemo(() => settingsSearchEntries(t as never), [t]);

  const sources = useMemo<SearchSource<SuperSearchResult>[]>(() => {
    const files: SuperSearchResult[] = leaves.map((stub) => ({ kind: 'files', key: `file:${stub.id}`, texts: [stub.name], stub }));
    const tools: SuperSearchResult[] = Object.entries(toolRegistry)
      .filter(([id, tool]) => !isComingSoon(id, tool) && !tool.hiddenFromToolList)
      .map(([id, tool]) => ({
        kind: 'tools',
        key: `tool:${id}`,
        texts: [idAsWords(id), tool.name, tool.description ?? '', tool.synonyms.join(' ')],
        id,
        tool,
      }));
    const settings: SuperSearchResult[] = settingsEntries.map((entry) => ({
      kind: 'settings',
      key: `setting:${settingsPath(entry)}`,
      texts: [entry.label, entry.anchor ? idAsWords(entry.anchor) : entry.section],
      entry,
    }));
    return [
      { scope: 'files', items: files, texts: TEXT_GETTERS },
      { scope: 'tools', items: tools, texts: TEXT_GETTERS },
      { scope: 'settings', items: settings, texts: TEXT_GETTERS },
    ];
  }, [leaves, toolRegistry, settingsEntries]);

  const groups = useMemo(() => buildGroups(sources, chipScopes, query), [sources, chipScopes, query]);
  const flat = useMemo(() => flattenShown(groups, expanded), [groups, expanded]);
  const scopes = activeScopes(chipScopes, query);
  const text = parseSuperQuery(query).text;

  // The highlight is an index into the shown results; out of range (a new query, fewer results) means the first.
  const active = flat.length === 0 ? -1 : highlight >= 0 && highlight < flat.length ? highlight : 0;
  const changeSearch = (next: { query?: string; chipScopes?: SuperSearchScope[] }) => {
    if (next.query !== undefined) setQuery(next.query);
    if (next.chipScopes !== undefined) setChipScopes(next.chipScopes);
    setHighlight(-1);
    setExpanded(new Set());
  };

  const openAndFocus = useCallback((scopesToSet?: SuperSearchScope[]) => {
    if (scopesToSet) {
      setChipScopes(scopesToSet);
      setHighlight(-1);
    }
    setOpen(true);
    input.current?.focus();
    input.current?.select();
  }, []);

  const close = useCallback(() => {
    setOpen(false);
    setExpanded(new Set());
  }, []);

  // Focus requests from elsewhere in the page.
  useEffect(() => {
    const onFocus = (event: Event) => openAndFocus(scopesFromFocusDetail((event as CustomEvent).detail));
    window.addEventListener(SUPER_SEARCH_FOCUS_EVENT, onFocus);
    return () => window.removeEventListener(SUPER_SEARCH_FOCUS_EVENT, onFocus);
  }, [openAndFocus]);

  // Cmd+K (Mac) or Ctrl+K opens the search, except inside a dialog; "/" does on the Files page.
  const onFilesPage = workbench === 'myFiles' || location.pathname.startsWith('/files');
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isOpenShortcut(event, isMac)) {
        if (inDialog(event.target) || inDialog(document.activeElement)) return;
        event.preventDefault();
        openAndFocus();
        return;
      }
      const slash = event.key === '/' && !event.ctrlKey && !event.metaKey && !event.altKey;
      if (slash && onFilesPage && !isTypingTarget(event.target) && !inDialog(event.target)) {
        event.preventDefault();
        openAndFocus();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [isMac, onFilesPage, openAndFocus]);

  // A click outside the field and its list closes the list.
  useEffect(() => {
    if (!open) return;
    const onDown = (event: PointerEvent | MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) close();
    };
    document.addEventListener('pointerdown', onDown);
    document.addEventListener('mousedown', onDown);
    return () => {
      document.removeEventListener('pointerdown', onDown);
      document.removeEventListener('mousedown', onDown);
    };
  }, [open, close]);

  // The list sits under the field, kept clear of the window edges.
  useLayoutEffect(() => {
    if (!open) return;
    const measure = () => {
      const rect = field.current?.getBoundingClientRect();
      if (rect) setPlace(listPlacement(rect, window.innerWidth));
    };
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [open]);

  const openFile = async (stub: VantorelFileStub) => {
    try {
      await fileActions.addVantorelFileStubs([stub], { selectFiles: true });
      fileActions.setSelectedFiles([stub.id]);
      nav.setWorkbench('viewer');
      viewer?.setActiveFileId(stub.id);
    } catch (error) {
      console.error('[SuperSearch] Failed to open file:', error);
    }
  };

  const run = (result: SuperSearchResult) => {
    changeSearch({ query: '' });
    close();
    input.current?.blur();
    if (result.kind === 'files') void openFile(result.stub);
    else if (result.kind === 'tools') {
      if (result.tool.link) openToolLink(result.tool.link);
      else if (mayChoose(result.id, toolAvailability)) handleToolSelect(result.id);
      // Selected anyway, so that its panel can tell why it cannot run.
      else handleToolSelectForced(result.id);
    } else navigate(settingsPath(result.entry));
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setOpen(true);
      setHighlight(cycleIndex(active, event.key === 'ArrowDown' ? 1 : -1, flat.length));
    } else if (event.key === 'Enter') {
      const chosen = flat[active];
      if (!chosen) return;
      event.preventDefault();
      run(chosen);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      if (query) changeSearch({ query: '' });
      else {
        close();
        input.current?.blur();
      }
    }
  };

  const onChip = (scope: SuperSearchScope | null) => {
    changeSearch(toggleScope({ chipScopes, query }, scope));
    input.current?.focus();
  };

  const groupLabel = (scope: SuperSearchScope) =>
    scope === 'files'
      ? t('superSearch.group.files', 'Files')
      : scope === 'tools'
        ? t('superSearch.group.tools', 'Tools')
        : t('superSearch.group.settings', 'Settings');

  const listId = `${inputId}-list`;
  const optionId = (index: number) => `${inputId}-option-${index}`;
  let index = -1;

  const renderResult = (result: SuperSearchResult) => {
    index += 1;
    const at = index;
    const selected = at === active;
    let icon = 'file';
    let title = '';
    let detail: React.ReactNode = null;
    let dimmed = false;
    if (result.kind === 'files') title = result.stub.name;
    else if (result.kind === 'tools') {
      const state = toolDisplayState(result.id, result.tool, toolAvailability[result.id]);
      const reason = displayStateLabel(state, result.tool, t);
      icon = result.tool.icon;
      title = result.tool.name;
      dimmed = state !== null;
      detail = (
        <>
          {reason && <strong className="super-search__reason">{reason} </strong>}
          {result.tool.description}
        </>
      );
    } else {
      icon = 'settings';
      title = result.entry.label;
      detail = result.entry.anchor ? result.entry.sectionLabel : null;
    }
    return (
      <li
        key={result.key}
        id={optionId(at)}
        role="option"
        aria-selected={selected}
        data-testid="super-search-result"
        data-kind={result.kind}
        className={`super-search__result${selected ? ' is-highlighted' : ''}${dimmed ? ' is-dimmed' : ''}`}
        onMouseEnter={() => setHighlight(at)}
        onClick={() => run(result)}
      >
        <Icon name={icon} size={16} />
        <span className="super-search__text">
          <span className="super-search__title">{title}</span>
          {detail && <span className="super-search__detail">{detail}</span>}
        </span>
      </li>
    );
  };

  return (
    <div
      className="super-search"
      ref={box}
      data-testid="super-search"
      // Tabbing out of the field and its list closes the list as a click outside does.
      onBlur={(event) => {
        const next = event.relatedTarget;
        if (next instanceof Node && !event.currentTarget.contains(next)) close();
      }}
    >
      <div className="super-search__field" ref={field}>
        <Icon name="search" size={16} />
        <input
          ref={input}
          id={inputId}
          className="super-search__input"
          type="search"
          role="combobox"
          autoComplete="off"
          aria-label={t('superSearch.ariaLabel', 'Super search')}
          aria-expanded={open}
          aria-controls={listId}
          aria-activedescendant={open && active >= 0 ? optionId(active) : undefined}
          placeholder={
            compact || narrow ? t('superSearch.placeholderShort', 'Search') : t('superSearch.placeholder', 'Search Ludrin Rivor')
          }
          value={query}
          onChange={(event) => {
            changeSearch({ query: event.target.value });
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onKeyDown={onKeyDown}
        />
      </div>
      {open && (
        <div
          className="super-search__panel"
          data-testid="super-search-panel"
          style={place ? { left: place.left, top: place.top, width: place.width } : undefined}
          // Clicks inside the list keep the focus in the field.
          onMouseDown={(event) => event.preventDefault()}
        >
          <div className="super-search__chips" role="group">
            <Chip size="sm" selected={scopes.length === 0} onClick={() => onChip(null)}>
              {t('superSearch.all', 'All')}
            </Chip>
            {SUPER_SEARCH_SCOPES.map((scope) => (
              <Chip key={scope} size="sm" selected={scopes.includes(scope)} onClick={() => onChip(scope)}>
                {groupLabel(scope)}
              </Chip>
            ))}
          </div>
          <div className="super-search__body" id={listId} role="listbox" aria-label={t('superSearch.ariaLabel', 'Super search')}>
            {!text ? (
              <p className="super-search__note">{t('superSearch.hint', 'Type to search')}</p>
            ) : groups.length === 0 ? (
              <p className="super-search__note">{t('search.noResults', 'No results found')}</p>
            ) : (
              groups.map((group) => {
                const isExpanded = expanded.has(group.scope);
                const { shown, hidden } = shownResults(group.results, isExpanded);
                const canCollapse = isExpanded && shownResults(group.results, false).hidden > 0;
                return (
                  <section key={group.scope} className="super-search__group" role="presentation" data-scope={group.scope}>
                    <h3 className="super-search__heading">{groupLabel(group.scope)}</h3>
                    <ul className="super-search__results" role="presentation">
                      {shown.map(renderResult)}
                    </ul>
                    {(hidden > 0 || canCollapse) && (
                      <button
                        type="button"
                        className="super-search__more"
                        onClick={() =>
                          setExpanded((current) => {
                            const next = new Set(current);
                            if (next.has(group.scope)) next.delete(group.scope);
                            else next.add(group.scope);
                            return next;
                          })
                        }
                      >
                        {hidden > 0 ? t('superSearch.showMore', 'Show {{count}} more', { count: hidden }) : t('superSearch.showLess', 'Show less')}
                      </button>
                    )}
                  </section>
                );
              })
            )}
          </div>
        </div>
      )}
    </div>
  );
}

export default SuperSearch;
