import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { useNavigationActions, useNavigationState } from '../../workbench/navigation/NavigationContext';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { useWorkbenchBarButtons } from '../../workbench/chrome/WorkbenchBarProvider';
import type { WorkbenchBarButton, WorkbenchBarButtonRenderProps } from '../../workbench/chrome/workbenchBarModel';
import { useViewer } from '../context';
import type { EditSession } from '../host/editSession';
import { SearchBox } from './SearchBox';

/** The search button of the bar, with the search box dropping down below it. */
function SearchButton({ disabled, triggerAction, label }: WorkbenchBarButtonRenderProps & { label: string }) {
  const { isSearchInterfaceVisible } = useViewer();
  return (
    <div className="viewer-search-anchor" data-button-id="viewer-search">
      <button
        type="button"
        className="workbench-bar__button quick-rail__item"
        aria-label={label}
        title={label}
        aria-pressed={isSearchInterfaceVisible}
        aria-expanded={isSearchInterfaceVisible}
        disabled={disabled}
        onMouseDown={(e) => e.preventDefault()}
        onClick={triggerAction}
      >
        <Icon name="search" size={18} />
      </button>
      {isSearchInterfaceVisible && <SearchBox />}
    </div>
  );
}

/** Redaction marks waiting in the shown document, and whether applied ones are still unsaved. */
function useRedactionState(session: EditSession | null) {
  const read = () => {
    const counters = session?.getCounters();
    return { pending: (counters?.pendingRedactions ?? 0) > 0, applied: !!counters?.appliedRedactionsUnsaved };
  };
  const [state, setState] = useState(read);
  useEffect(() => {
    if (!session) return;
    const refresh = () => setState((old) => {
      const next = read();
      return old.pending === next.pending && old.applied === next.applied ? old : next;
    });
    const unsubscribe = session.subscribe(refresh);
    const timer = setInterval(refresh, 500);
    return () => {
      unsubscribe();
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session]);
  return state;
}

/** The viewer's buttons in the workbench bar, all working through the viewer context. */
export function ViewerControls({ session }: { session: EditSession | null }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { selectedTool } = useNavigationState();
  const nav = useNavigationActions();
  const { handleToolSelect, handleBackToTools } = useToolWorkflow();
  const redactions = useRedactionState(session);
  const [isPanning, setPanning] = useState(false);
  // The pan state follows the immediate channel (the ruler listens there and turns itself off), and the engine's own
  // state, which other controls may change (turning the ruler on ends pan mode).
  useEffect(() => {
    const off = viewer.registerImmediatePanUpdate((on: boolean) => setPanning(on));
    const timer = setInterval(() => setPanning(viewer.getPanState().isPanning), 500);
    return () => {
      off();
      clearInterval(timer);
    };
  }, [viewer]);

  const panBlocked = redactions.pending && !isPanning;
  const searchLabel = t('viewer.controls.search', 'Search PDF');
  const buttons: WorkbenchBarButton[] = [
    {
      id: 'viewer-search',
      section: 'top',
      order: 10,
      tooltip: searchLabel,
      active: viewer.isSearchInterfaceVisible,
      render: (props) => <SearchButton {...props} label={searchLabel} />,
    },
    {
      id: 'viewer-pan-mode',
      section: 'top',
      order: 20,
      icon: <Icon name="hand-stop" size={18} />,
      tooltip: panBlocked ? t('viewer.controls.applyRedactionsFirst', 'Apply redactions first') : t('viewer.controls.pan', 'Pan Mode'),
      active: isPanning,
      disabled: panBlocked,
    },
    { id: 'viewer-rotate-left', section: 'top', order: 30, icon: <Icon name="rotate" size={18} />, tooltip: t('viewer.controls.rotateLeft', 'Rotate Left') },
    { id: 'viewer-rotate-right', section: 'top', order: 40, icon: <Icon name="rotate-clockwise" size={18} />, tooltip: t('viewer.controls.rotateRight', 'Rotate Right') },
    {
      id: 'viewer-toggle-sidebar',
      section: 'top',
      order: 50,
      icon: <Icon name="layout-sidebar-right" size={18} />,
      tooltip: t('viewer.controls.thumbnails', 'Toggle Sidebar'),
      active: viewer.isThumbnailSidebarVisible,
    },
    {
      id: 'viewer-toggle-bookmarks',
      section: 'top',
      order: 55,
      icon: <Icon name="bookmarks" size={18} />,
      tooltip: t('viewer.controls.bookmarks', 'Bookmarks (Table of Contents)'),
      active: viewer.isBookmarkSidebarVisible,
    },
    {
      id: 'viewer-toggle-attachments',
      section: 'top',
      order: 56,
      icon: <Icon name="archive" size={18} />,
      tooltip: t('viewer.controls.attachments', 'Toggle Attachments'),
      active: viewer.isAttachmentSidebarVisible,
    },
    {
      id: 'viewer-toggle-layers',
      section: 'top',
      order: 56.3,
      icon: <Icon name="stack-2" size={18} />,
      tooltip: t('viewer.controls.layers', 'Toggle Layers'),
      active: viewer.isLayerSidebarVisible,
      visible: viewer.hasLayers,
    },
    {
      id: 'viewer-toggle-comments',
      section: 'top',
      order: 56.5,
      icon: <Icon name="message" size={18} />,
      tooltip: t('viewer.controls.comments', 'Comments'),
      active: viewer.isCommentsSidebarVisible,
    },
    {
      id: 'viewer-annotations',
      section: 'top',
      order: 58,
      icon: <Icon name="highlight" size={18} />,
      tooltip: t('viewer.controls.annotations', 'Annotations'),
      active: selectedTool === 'annotate',
    },
    {
      id: 'viewer-form-fill',
      section: 'top',
      order: 62,
      icon: <Icon name="checkbox" size={18} />,
      tooltip: t('viewer.controls.formFill', 'Form Editor'),
      active: selectedTool === 'formFill',
    },
  ];

  useWorkbenchBarButtons(buttons, {
    'viewer-search': () => viewer.searchInterfaceActions.toggle(),
    'viewer-pan-mode': () => {
      if (panBlocked) return;
      viewer.triggerImmediatePanUpdate(!isPanning);
      viewer.panActions.togglePan();
    },
    'viewer-rotate-left': () => viewer.rotationActions.rotateBackward(),
    'viewer-rotate-right': () => viewer.rotationActions.rotateForward(),
    'viewer-toggle-sidebar': () => viewer.toggleThumbnailSidebar(),
    'viewer-toggle-bookmarks': () => viewer.toggleBookmarkSidebar(),
    'viewer-toggle-attachments': () => viewer.toggleAttachmentSidebar(),
    'viewer-toggle-layers': () => viewer.toggleLayerSidebar(),
    'viewer-toggle-comments': () => viewer.toggleCommentsSidebar(),
    'viewer-annotations': () => {
      const open = () => handleToolSelect('annotate');
      // Leaving with redactions waiting or applied asks first.
      if (redactions.pending || redactions.applied) nav.requestNavigation(open);
      else open();
    },
    'viewer-form-fill': () => (selectedTool === 'formFill' ? handleBackToTools() : handleToolSelect('formFill')),
  });
  return null;
}
