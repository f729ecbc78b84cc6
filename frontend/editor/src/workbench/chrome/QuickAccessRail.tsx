import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { Icon, Logo } from '../../app/kit';
import { DesktopUpdateRailButton } from '../../desktop/update/DesktopUpdate';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import { useAllFiles } from '../../documents';
import { displayStateLabel, toolDisplayState } from '../toolRegistry/toolAvailability';
import { useToolRegistry } from '../toolRegistry/ToolRegistryProvider';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { reachableView } from '../navigation/autoSwitch';
import { OPEN_READER_FLAG } from '../workflow/useWorkbenchPageEffects';
import { mayChoose, useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { useSidebarContext } from './SidebarProvider';
import { useOpenFromComputer } from './useOpenFromComputer';
import { useSigningActivity } from '../../signing/shared/useSigningSessions';
import { useHiddenGame } from '../../settings/game/useHiddenGame';

/** How many shared signing sessions and requests have activity the user has not seen. */
export function useUnreadSigningSessions(): number {
  return useSigningActivity().unreadCount;
}

interface RailItem {
  id: string;
  label: string;
  icon: string;
  onClick: () => void;
  active?: boolean;
  disabled?: boolean;
  title?: string;
  badge?: number;
}

/** The quick-navigation rail at the left edge of the workbench. */
export function QuickAccessRail() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const sidebar = useSidebarContext();
  const { workbench, selectedTool } = useNavigationState();
  const nav = useNavigationActions();
  const workflow = useToolWorkflow();
  const { preferences } = usePreferences();
  const homeMark = useRef<HTMLButtonElement>(null);
  const hiddenGame = useHiddenGame(homeMark);
  const { fileIds } = useAllFiles();
  const openFromComputer = useOpenFromComputer();
  const unreadSessions = useUnreadSigningSessions();
  const { getToolById } = useToolRegistry();
  // The rail can also stand on the settings and manual pages; there its view actions first return to the workbench.
  const onWorkbenchPage = !pathname.startsWith('/settings') && !pathname.startsWith('/docs');

  // Tool list shown, reader mode off, no tool: what "back to tools" means, without asking a second time.
  const resetToTools = () => {
    workflow.setLeftPanelView('toolPicker');
    workflow.setReaderMode(false);
    nav.setSelectedTool(null);
  };

  const home = () =>
    nav.requestNavigation(() => {
      resetToTools();
      if (workbench === 'signing') navigate('/');
      nav.restoreWorkbench(reachableView(fileIds.length > 1 ? 'fileEditor' : 'viewer'));
      // Then the start-up view the user chose.
      if (preferences.defaultStartupView === 'read') {
        nav.restoreWorkbench('viewer');
        workflow.handleReaderToggle();
      } else if (preferences.defaultStartupView === 'automate' && workflow.toolRegistry.automate && mayChoose('automate', workflow.toolAvailability)) {
        nav.setSelectedTool('automate');
        workflow.setLeftPanelView('toolContent');
      }
    });

  const reader = () => {
    if (!onWorkbenchPage) {
      sessionStorage.setItem(OPEN_READER_FLAG, 'true');
      navigate('/');
      return;
    }
    nav.requestNavigation(() => {
      if (workflow.readerMode) return workflow.setReaderMode(false);
      nav.restoreWorkbench('viewer');
      workflow.handleReaderToggle();
    });
  };

  const editor = () =>
    nav.requestNavigation(() => {
      resetToTools();
      if (!onWorkbenchPage) navigate('/');
      nav.restoreWorkbench('viewer');
    });

  const automateTool = workflow.toolRegistry.automate ?? getToolById('automate');
  const automateState = automateTool ? toolDisplayState('automate', automateTool, workflow.toolAvailability.automate) : 'comingSoon';
  const automateReason = automateTool ? displayStateLabel(automateState, automateTool, t) : null;

  const items: RailItem[][] = [
    [
      { id: 'reader', label: t('quickNav.reader', 'Reader'), icon: 'book', active: workflow.readerMode, onClick: reader },
      {
        id: 'editor',
        label: t('quickNav.editor', 'Editor'),
        icon: 'edit',
        active: !workflow.readerMode && workbench !== 'myFiles' && selectedTool === null,
        onClick: editor,
      },
    ],
    [
      { id: 'open', label: t('fileSidebar.openFromComputer', 'Open from computer'), icon: 'folder-open', onClick: openFromComputer },
      {
        id: 'files',
        label: t('fileSidebar.myFiles', 'File library'),
        icon: 'files',
        active: workbench === 'myFiles',
        onClick: () => nav.requestNavigation(() => navigate('/files')),
      },
    ],
    [
      {
        id: 'automate',
        label: t('quickAccess.automate', 'Automate'),
        icon: 'robot',
        active: selectedTool === 'automate',
        disabled: automateState !== null,
        title: automateReason ?? undefined,
        onClick: () => workflow.handleToolSelect('automate'),
      },
      {
        id: 'sign',
        label: t('signMenu.title', 'Sign'),
        icon: 'signature',
        active: selectedTool === 'sign' || workbench === 'signing',
        badge: unreadSessions,
        onClick: () => workflow.handleToolSelect('sign'),
      },
    ],
  ];
  return (
    <nav className="quick-rail" ref={sidebar.quickAccessRef} aria-label={t('quickNav.label', 'Quick navigation')} data-testid="quick-rail">
      <button ref={homeMark} type="button" className="quick-rail__home" data-rail-item="home" onClick={home} aria-label={t('quickNav.home', 'Home')}>
        <Logo variant="iconOnly" />
      </button>
      {items.map((group, i) => (
        <div className="quick-rail__group" key={i}>
          {group.map((item) => (
            <button
              key={item.id}
              type="button"
              className="quick-rail__item"
              data-rail-item={item.id}
              // On the settings and manual pages those pages' own items are the current ones.
              aria-pressed={onWorkbenchPage && !!item.active}
              // Kept focusable and hoverable so that the reason it is unavailable shows.
              aria-disabled={item.disabled || undefined}
              title={item.title ?? item.label}
              onClick={item.disabled ? undefined : item.onClick}
            >
              <Icon name={item.icon} size={20} />
              <span>{item.label}</span>
              {!!item.badge && (
                <span className="quick-rail__badge" data-testid={`rail-badge-${item.id}`}>
                  {item.badge}
                </span>
              )}
            </button>
          ))}
        </div>
      ))}
      <div className="quick-rail__group quick-rail__group--end">
        {[
          { id: 'docs', label: t('quickNav.documentation', 'Documentation'), icon: 'books', path: '/docs' },
          { id: 'settings', label: t('superSearch.group.settings', 'Settings'), icon: 'settings', path: '/settings' },
        ].map((item) => (
          <button
            key={item.id}
            type="button"
            className="quick-rail__item"
            data-rail-item={item.id}
            aria-pressed={pathname.startsWith(item.path)}
            title={item.label}
            onClick={() => nav.requestNavigation(() => navigate(item.path))}
          >
            <Icon name={item.icon} size={20} />
            <span>{item.label}</span>
          </button>
        ))}
      </div>
      <DesktopUpdateRailButton />
      {hiddenGame}
    </nav>
  );
}
