import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionIcon, Icon, ToggleSwitch } from '../../app/kit';
import type { ToolRegistryEntry } from '../toolRegistry/buildToolRegistry';
import { displayStateLabel, toolDisplayState } from '../toolRegistry/toolAvailability';
import { canonicalToolPath } from '../routes/toolRoutes';
import { favoriteToolsOf, groupToolsForPicker, rankToolsForDropdown } from '../search/searchTools';
import { subcategoryGlyph, subcategoryLook } from '../toolRegistry/toolCatalog';
import { openToolLink, toolLinkHref } from '../toolRegistry/toolLink';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import '../../tools/shared/toolPanel.css';
import { useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { useHotkeys } from '../workflow/HotkeyProvider';
import './picker.css';

interface PickerTool {
  id: string;
  tool: ToolRegistryEntry;
  matchedText?: string;
}

function ToolEntry({ id, tool, matchedText, withDescription = false, card = false }: PickerTool & { withDescription?: boolean; card?: boolean }) {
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
    // Modifier clicks and the middle button keep the browser's own behaviour (a new tab or window).
    if (event.ctrlKey || event.metaKey || event.shiftKey || event.button === 1) return;
    event.preventDefault();
    if (tool.link) {
      openToolLink(tool.link);
      return;
    }
    if (state !== null) return;
    handleToolSelect(id);
  };
  return (
    <li className={`tool-entry${state ? ' tool-entry--dimmed' : ''}${card ? ' tool-entry--card' : ''}`} data-testid="tool-entry" data-tool-id={id}>
      <a
        className="tool-entry__link"
        href={tool.link ? toolLinkHref(tool.link) : canonicalToolPath(id)}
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
          {(withDescription || card) && !matchedText && <span className="tool-entry__match">{tool.description}</span>}
          {card && <span className="tool-entry__shortcut">{shortcut}</span>}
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

function Group({
  heading,
  tools,
  withDescription,
  card,
  look,
}: {
  heading: string;
  tools: PickerTool[];
  withDescription?: boolean;
  card?: boolean;
  /** The full-screen list: the count, and the subcategory's icon and colour. */
  look?: { icon?: string; color?: string };
}) {
  return (
    <section className="tool-picker__group" style={look?.color ? ({ '--subcategory-color': look.color } as CSSProperties) : undefined}>
      <h3 className="tool-picker__heading">
        {look?.icon && <Icon name={look.icon} size={16} className="tool-picker__heading-icon" />}
        <span>{heading}</span>
        {look && <span className="tool-picker__count">{tools.length}</span>}
      </h3>
      <ul className={`tool-picker__list${card ? ' tool-picker__list--cards' : ''}`}>
        {tools.map((x) => (
          <ToolEntry key={x.id} {...x} withDescription={withDescription} card={card} />
        ))}
      </ul>
    </section>
  );
}

/** The translated heading of a subcategory; the id itself for one without a text of its own. */
export function useSubcategoryHeading(): (id: string) => string {
  const { t } = useTranslation();
  const headings: Record<string, string> = {
    ai: t('toolPicker.subcategories.ai', 'AI'),
    signing: t('toolPicker.subcategories.signing', 'Signing'),
    documentSecurity: t('toolPicker.subcategories.documentSecurity', 'Document Security'),
    verification: t('toolPicker.subcategories.verification', 'Verification'),
    documentReview: t('toolPicker.subcategories.documentReview', 'Document Review'),
    pageFormatting: t('toolPicker.subcategories.pageFormatting', 'Page Formatting'),
    extraction: t('toolPicker.subcategories.extraction', 'Extraction'),
    removal: t('toolPicker.subcategories.removal', 'Removal'),
    automation: t('toolPicker.subcategories.automation', 'Automation'),
    general: t('toolPicker.subcategories.general', 'General'),
    advancedFormatting: t('toolPicker.subcategories.advancedFormatting', 'Advanced Formatting'),
    developerTools: t('toolPicker.subcategories.developerTools', 'Developer Tools'),
  };
  return (id) => headings[id] ?? id;
}

/** Margin around the visible area within which a subcategory block of the full list is drawn. */
export const LAZY_BLOCK_MARGIN_PX = 300;
/** Height a block is given until it is drawn: its heading and one row per tool. */
export const estimatedBlockHeight = (toolCount: number) => 32 + 44 * toolCount;

/** A subcategory block of the full list, drawn once it comes near the visible area. */
function LazyGroup({ heading, tools }: { heading: string; tools: PickerTool[] }) {
  const holder = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(() => typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    if (near || !holder.current) return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), {
      rootMargin: `${LAZY_BLOCK_MARGIN_PX}px 0px`,
    });
    observer.observe(holder.current);
    return () => observer.disconnect();
  }, [near]);
  if (near) return <Group heading={heading} tools={tools} />;
  return <div ref={holder} className="tool-picker__pending" style={{ height: estimatedBlockHeight(tools.length) }} aria-hidden="true" />;
}

/**
 * The tool list. Compact (the default): the favourites and the quick-access tools with their descriptions, and
 * "View all tools". Full: favourites, the recommended tools and every subcategory. While a query is typed: the
 * search groups.
 */
export function ToolPicker() {
  const { t } = useTranslation();
  const { filteredTools, searchQuery, favoriteTools, toolRegistry } = useToolWorkflow();
  const [showAll, setShowAll] = useState(false);
  const headingOf = useSubcategoryHeading();
  const { sections, searchGroups } = groupToolsForPicker(filteredTools, searchQuery);
  const searching = searchQuery.trim() !== '';
  const favorites = favoriteToolsOf(favoriteTools, toolRegistry);
  const quick = sections.find((s) => s.key === 'quick')?.subcategories.flatMap((g) => g.tools) ?? [];
  const allSubcategories = sections.find((s) => s.key === 'all')?.subcategories ?? [];
  const noTools = <p className="tool-picker__empty">{t('toolPicker.noToolsFound', 'No tools found')}</p>;
  if (filteredTools.length === 0) return noTools;

  if (searching)
    return (
      <div className="tool-picker" data-testid="tool-picker" data-layout="search">
        {searchGroups.map((g) => (
          <Group key={g.subcategoryId} heading={headingOf(g.subcategoryId)} tools={g.tools} />
        ))}
      </div>
    );

  if (!showAll) {
    const favoriteIds = new Set(favorites.map((f) => f.id));
    const quickRest = quick.filter((x) => !favoriteIds.has(x.id));
    return (
      <div className="tool-picker" data-testid="tool-picker" data-layout="compact">
        {favorites.length === 0 && quickRest.length === 0 ? (
          noTools
        ) : (
          <ul className="tool-picker__list">
            {[...favorites, ...quickRest].map((x) => (
              <ToolEntry key={x.id} {...x} withDescription />
            ))}
          </ul>
        )}
        <button type="button" className="tool-picker__view-all" data-testid="tool-picker-view-all" onClick={() => setShowAll(true)}>
          {t('toolPanel.viewAllTools', 'View all tools')}
        </button>
      </div>
    );
  }

  return (
    <div className="tool-picker" data-testid="tool-picker" data-layout="full">
      {favorites.length > 0 && <Group heading={t('toolPanel.fullscreen.favorites', 'Favourites')} tools={favorites} />}
      {quick.length > 0 && <Group heading={t('toolPanel.fullscreen.recommended', 'Recommended')} tools={quick} />}
      {allSubcategories.map((g) => (
        <LazyGroup key={g.subcategoryId} heading={headingOf(g.subcategoryId)} tools={g.tools} />
      ))}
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

/** Delay before the full-screen list focuses its first control. */
export const FULLSCREEN_FOCUS_DELAY_MS = 100;

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Whether the tool list takes the whole workbench: the preference chose it and the left panel shows the list. */
export function showsFullscreenPicker(s: { toolPanelMode: string; leftPanelView: string; readerMode: boolean; narrow: boolean }): boolean {
  return s.toolPanelMode === 'fullscreen' && s.leftPanelView === 'toolPicker' && !s.readerMode && !s.narrow;
}

/**
 * The tool list over the whole workbench: the search field, "Show Details", and the favourites, the recommended
 * tools and every subcategory with their counts (or the search groups). Keyboard focus stays inside it.
 */
export function FullscreenToolPicker() {
  const { t } = useTranslation();
  const { filteredTools, searchQuery, favoriteTools, toolRegistry } = useToolWorkflow();
  const { preferences, updatePreference } = usePreferences();
  const details = !!preferences.showLegacyToolDescriptions;
  const headingOf = useSubcategoryHeading();
  const surface = useRef<HTMLDivElement>(null);
  const { sections, searchGroups } = groupToolsForPicker(filteredTools, searchQuery);
  const searching = searchQuery.trim() !== '';
  const favorites = favoriteToolsOf(favoriteTools, toolRegistry);
  const quick = sections.find((s) => s.key === 'quick')?.subcategories.flatMap((g) => g.tools) ?? [];
  const subcategories = searching ? searchGroups : (sections.find((s) => s.key === 'all')?.subcategories ?? []);
  const empty = filteredTools.length === 0;

  useEffect(() => {
    const timer = setTimeout(() => surface.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus(), FULLSCREEN_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // Tab and Shift+Tab wrap around inside the surface.
  const trapFocus = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab' || !surface.current) return;
    const controls = [...surface.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
    if (controls.length === 0) return;
    const first = controls[0];
    const last = controls[controls.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const group = (key: string, heading: string, tools: PickerTool[], look: { icon?: string; color?: string }) => (
    <Group key={key} heading={heading} tools={tools} card={details} look={look} />
  );
  return (
    <div className="tool-picker-fullscreen" ref={surface} onKeyDown={trapFocus} data-testid="tool-picker-fullscreen" data-details={details}>
      <div className="tool-picker-fullscreen__bar">
        <ToolSearchField />
        <ToggleSwitch
          checked={details}
          onChange={(on) => updatePreference('showLegacyToolDescriptions', on)}
          label={t('toolPanel.fullscreen.showDetails', 'Show Details')}
          size="sm"
          testId="tool-picker-show-details"
        />
      </div>
      {empty ? (
        <div className="tool-picker__empty">
          <p>{t('toolPicker.noToolsFound', 'No tools found')}</p>
          <p>{t('toolPanel.fullscreen.noResults', 'Try adjusting your search or toggle descriptions to find what you need.')}</p>
        </div>
      ) : (
        <div className="tool-picker tool-picker--fullscreen" data-testid="tool-picker" data-layout="fullscreen">
          {!searching && favorites.length > 0 && group('favorites', t('toolPanel.fullscreen.favorites', 'Favourites'), favorites, {})}
          {!searching && quick.length > 0 && group('recommended', t('toolPanel.fullscreen.recommended', 'Recommended'), quick, {})}
          {subcategories.map((g) => {
            const look = subcategoryLook(g.subcategoryId);
            return group(g.subcategoryId, headingOf(g.subcategoryId), g.tools, { icon: subcategoryGlyph(look.icon), color: look.color });
          })}
        </div>
      )}
    </div>
  );
}
