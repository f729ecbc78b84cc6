import { Suspense, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { useAllFiles } from '../../documents';
import { useToolAvailability } from '../toolRegistry';
import { toolDisplayState } from '../toolRegistry/toolAvailability';
import { openExternalTab } from '../../desktop/openExternalTab';
import { useSidebarContext } from './SidebarProvider';
import { buttonsOfSection } from './workbenchBarModel';
import { useWorkbenchBar } from './WorkbenchBarProvider';
import { BarButton } from './WorkbenchBar';

/** The tool list, or the selected tool's panel with a way back. */
export function ToolPanel() {
  const { t } = useTranslation();
  const sidebar = useSidebarContext();
  const { toolRegistry, toolAvailability } = useToolAvailability();
  const { fileIds } = useAllFiles();
  const bar = useWorkbenchBar();
  const [query, setQuery] = useState('');
  const selected = sidebar.selectedToolId ? toolRegistry[sidebar.selectedToolId] : null;

  const listed = useMemo(() => {
    const q = query.trim().toLowerCase();
    return Object.values(toolRegistry).filter(
      (entry) =>
        !entry.hiddenFromToolList &&
        toolDisplayState(entry.id, entry, toolAvailability[entry.id]) !== 'comingSoon' &&
        (!q || entry.name.toLowerCase().includes(q) || entry.synonyms.some((s) => s.toLowerCase().includes(q))),
    );
  }, [toolRegistry, toolAvailability, query]);

  const toolPanelButtons = sidebar.workbench === 'viewer' ? buttonsOfSection(bar.buttons, 'tool-panel') : [];

  let content;
  if (sidebar.leftPanelView === 'toolContent' && sidebar.selectedToolId) {
    const Panel = selected?.component;
    content = (
      <div className="tool-panel__content" data-testid="tool-panel-content" data-tool-id={sidebar.selectedToolId}>
        <button type="button" className="tool-panel__back" onClick={sidebar.backToTools}>
          <Icon name="arrow-left" size={16} /> {t('toolPanel.backToAllTools', 'Back to all tools')}
        </button>
        {!selected ? (
          <p>{t('toolRenderer.notFound', 'Tool not found')}</p>
        ) : Panel ? (
          <Suspense
            fallback={<p role="status">{t('toolLoading.named', 'Loading {{toolName}}...', { toolName: selected.name })}</p>}
          >
            <Panel />
          </Suspense>
        ) : null}
      </div>
    );
  } else {
    content = (
      <div className="tool-panel__picker" data-testid="tool-picker">
        <input
          type="search"
          className="tool-panel__search"
          value={query}
          placeholder={t('toolPicker.searchPlaceholder', 'Search tools...')}
          aria-label={t('toolPicker.searchPlaceholder', 'Search tools...')}
          onChange={(e) => setQuery(e.target.value)}
        />
        {fileIds.length === 0 && (sidebar.workbench === 'viewer' || sidebar.workbench === 'fileEditor') && (
          <p className="tool-panel__placeholder">{t('toolPanel.placeholder', 'Choose a tool to get started')}</p>
        )}
        <ul className="tool-panel__list">
          {listed.map((entry) => {
            const state = toolDisplayState(entry.id, entry, toolAvailability[entry.id]);
            return (
              <li key={entry.id}>
                <button
                  type="button"
                  className="tool-panel__tool"
                  data-tool-id={entry.id}
                  data-state={state ?? 'usable'}
                  title={entry.description}
                  onClick={() => (entry.link ? openExternalTab(entry.link) : sidebar.selectTool(entry.id))}
                >
                  <Icon name={entry.icon} size={18} />
                  <span>{entry.name}</span>
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    );
  }
  return (
    <aside className="tool-panel" ref={sidebar.toolPanelRef} data-testid="tool-panel">
      {toolPanelButtons.length > 0 && (
        <div className="tool-panel__bar">
          {toolPanelButtons.map((b) => (
            <BarButton key={b.id} button={b} />
          ))}
        </div>
      )}
      {content}
    </aside>
  );
}
