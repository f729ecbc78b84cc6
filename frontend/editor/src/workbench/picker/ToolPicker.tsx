import { Suspense, useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionIcon, Icon } from '../../app/kit';
import type { ToolRegistryEntry } from '../toolRegistry/buildToolRegistry';
import { displayStateLabel, toolDisplayState } from '../toolRegistry/toolAvailability';
import { canonicalToolPath } from '../routes/toolRoutes';
import { favoriteToolsOf, groupToolsForPicker, rankToolsForDropdown } from '../search/searchTools';
import { useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { useHotkeys } from '../workflow/HotkeyProvider';
import './picker.css';

const titleCase = (id: string) => id.replace(/([A-Z])/g, ' $1').replace(/^./, (c) => c.toUpperCase());

function ToolEntry({ id, tool, matchedText }: { id: string; tool: ToolRegistryEntry; matchedText?: string }) {
  const { t } = useTranslation();
  const { handleToolSelect, toggleFavorite, isFavorite, toolAvailability } = useToolWorkflow();
  const { hotkeys, getDisplayParts } = useHotkeys();
  const state = toolDisplayState(id, tool, toolAvailability[id]);
  const label = displayStateLabel(state, tool, t);
  const binding = hotkeys[id];
  const shortcut = binding
    ? `${t('toolPanel.shortcut', 'Shortcut')}: ${getDisplayParts(binding).join('+')}`
    : t('toolPanel.noShortcut', 'No shortcut set');
  const favorite = isFavorite(id);
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    if (tool.link) return;
    // Modifier clicks and the middle button keep the browser's own behaviour (a new tab or window).
    if (event.ctrlKey || event.metaKey || event.shiftKey || event.button === 1) return;
    event.preventDefault();
    if (state !== null) return;
    handleToolSelect(id);
  };
  return (
    <li className={`tool-entry${state ? ' tool-entry--dimmed' : ''}`} data-testid="tool-entry" data-tool-id={id}>
      <a
        className="tool-entry__link"
        href={tool.link ?? canonicalToolPath(id)}
        target={tool.link ? '_blank' : undefined}
        rel={tool.link ? 'noopener noreferrer' : undefined}
        onClick={onClick}
        aria-disabled={state !== null || undefined}
        title={[label, tool.description, shortcut].filter(Boolean).join(' ')}
      >
        <Icon name={tool.icon} size={18} />
        <span className="tool-entry__text">
          <span className="tool-entry__name">{tool.name}</span>
          {matchedText && matchedText !== tool.name && <span className="tool-entry__match">{matchedText}</span>}
        </span>
      </a>
      {state === null && (
        <ActionIcon
          variant="quiet"
          size="sm"
          aria-label={favorite ? t('toolPanel.fullscreen.unfavorite', 'Remove from favourites') : t('toolPanel.fullscreen.favorite', 'Add to favourites')}
          aria-pressed={favorite}
          onClick={() => toggleFavorite(id)}
        >
          <Icon name={favorite ? 'star-filled' : 'star'} size={14} />
        </ActionIcon>
      )}
    </li>
  );
}

function Group({ heading, tools }: { heading: string; tools: Array<{ id: string; tool: ToolRegistryEntry; matchedText?: string }> }) {
  return (
    <section className="tool-picker__group">
      <h3 className="tool-picker__heading">{heading}</h3>
      <ul className="tool-picker__list">
        {tools.map((x) => (
          <ToolEntry key={x.id} {...x} />
        ))}
      </ul>
    </section>
  );
}

/** The tool list: favourites, quick access and all tools, or the search groups while a query is typed. */
export function ToolPicker() {
  const { t } = useTranslation();
  const { filteredTools, searchQuery, favoriteTools, toolRegistry } = useToolWorkflow();
  const { sections, searchGroups } = groupToolsForPicker(filteredTools, searchQuery);
  const searching = searchQuery.trim() !== '';
  const favorites = favoriteToolsOf(favoriteTools, toolRegistry);
  const headingOf = (key: 'quick' | 'all') =>
    key === 'quick' ? t('toolPicker.quickAccess', 'QUICK ACCESS') : t('toolPicker.allTools', 'ALL TOOLS');
  if (filteredTools.length === 0) return <p className="tool-picker__empty">{t('toolPicker.noToolsFound', 'No tools found')}</p>;
  return (
    <div className="tool-picker" data-testid="tool-picker">
      {searching ? (
        searchGroups.map((g) => <Group key={g.subcategoryId} heading={titleCase(g.subcategoryId)} tools={g.tools} />)
      ) : (
        <>
          {favorites.length > 0 && <Group heading={t('toolPanel.fullscreen.favorites', 'Favourites')} tools={favorites} />}
          {sections.map((section) => (
            <div key={section.key} className="tool-picker__section">
              <h2 className="tool-picker__section-heading">{headingOf(section.key)}</h2>
              {section.subcategories.map((g) => (
                <Group key={g.subcategoryId} heading={titleCase(g.subcategoryId)} tools={g.tools} />
              ))}
            </div>
          ))}
        </>
      )}
    </div>
  );
}

/**
 * The tool search field. Filter mode edits the workflow's query (the list below filters itself); drop-down
 * mode shows the six best matches under the field, and choosing one selects that tool.
 */
export function ToolSearchField({ mode = 'filter' }: { mode?: 'filter' | 'dropdown' }) {
  const { t } = useTranslation();
  const { searchQuery, setSearchQuery, toolRegistry, selectedToolKey, handleToolSelect } = useToolWorkflow();
  const [localQuery, setLocalQuery] = useState('');
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const dropdown = mode === 'dropdown';
  const value = dropdown ? localQuery : searchQuery;
  const setValue = dropdown ? setLocalQuery : setSearchQuery;
  const matches = dropdown && open && localQuery.trim() ? rankToolsForDropdown(toolRegistry, localQuery, selectedToolKey) : [];

  useEffect(() => {
    if (!open) return;
    const onDown = (event: PointerEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
  }, [open]);

  return (
    <div className="tool-search" ref={box}>
      <Icon name="search" size={16} />
      <input
        className="tool-search__input"
        data-testid="tool-search"
        type="search"
        value={value}
        placeholder={t('toolPicker.searchPlaceholder', 'Search tools...')}
        onChange={(e) => {
          setValue(e.target.value);
          setOpen(true);
        }}
      />
      {value && (
        <ActionIcon variant="quiet" size="sm" aria-label={t('textInput.clear', 'Clear input')} onClick={() => setValue('')}>
          <Icon name="x" size={14} />
        </ActionIcon>
      )}
      {matches.length > 0 && (
        <ul className="tool-search__dropdown" role="listbox">
          {matches.map(([id, tool]) => (
            <li key={id} role="option" aria-selected={false}>
              <button
                type="button"
                className="tool-search__option"
                onClick={() => {
                  handleToolSelect(id);
                  setOpen(false);
                  setLocalQuery('');
                }}
              >
                <Icon name={tool.icon} size={16} />
                <span className="tool-entry__text">
                  <span className="tool-entry__name">{tool.name}</span>
                  <span className="tool-entry__match">{tool.description}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** The left panel: the tool list with its search, or the selected tool's panel. */
export function ToolLeftPanel() {
  const { t } = useTranslation();
  const { leftPanelView, selectedTool, selectedToolKey, handleBackToTools } = useToolWorkflow();
  if (leftPanelView === 'toolContent' && selectedTool) {
    const Panel = selectedTool.component;
    return (
      <div className="tool-left-panel" data-testid="tool-panel" data-tool-id={selectedToolKey}>
        <div className="tool-left-panel__header">
          <ActionIcon size="sm" aria-label={t('toolPanel.backToTools', 'Back to tools')} data-testid="back-to-tools" onClick={handleBackToTools}>
            <Icon name="arrow-left" size={16} />
          </ActionIcon>
          <h2 className="tool-left-panel__title">{selectedTool.name}</h2>
        </div>
        {Panel ? (
          <Suspense fallback={null}>
            <Panel />
          </Suspense>
        ) : (
          <p className="tool-left-panel__note">{t('toolPanel.notBuilt', 'This tool is not available in this version yet.')}</p>
        )}
      </div>
    );
  }
  return (
    <div className="tool-left-panel" data-testid="tool-list-panel">
      <h2 className="tool-left-panel__title">{t('toolPanel.toolsHeader', 'PDF Tools')}</h2>
      <ToolSearchField />
      <ToolPicker />
    </div>
  );
}
