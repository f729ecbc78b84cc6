import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Icon, Logo } from '../../app/kit';
import { useAllFiles } from '../../documents';
import { useToolRegistry } from '../toolRegistry';
import { useSidebarContext } from './SidebarProvider';
import { useOpenFromComputer } from './useOpenFromComputer';

interface RailItem {
  id: string;
  label: string;
  icon: string;
  onClick: () => void;
  active?: boolean;
  disabled?: boolean;
  title?: string;
}

/** The quick-navigation rail at the left edge of the frame. */
export function QuickAccessRail() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const sidebar = useSidebarContext();
  const { fileIds } = useAllFiles();
  const { getToolById } = useToolRegistry();
  const openFromComputer = useOpenFromComputer();
  const automate = getToolById('automate');

  const home = () => {
    sidebar.backToTools();
    sidebar.setReaderMode(false);
    sidebar.setWorkbench(fileIds.length > 1 ? 'fileEditor' : 'viewer');
    navigate('/');
  };
  const items: RailItem[][] = [
    [
      {
        id: 'reader',
        label: t('quickNav.reader', 'Reader'),
        icon: 'book',
        active: sidebar.readerMode,
        onClick: () => {
          sidebar.setWorkbench('viewer');
          sidebar.setReaderMode(!sidebar.readerMode);
        },
      },
      {
        id: 'editor',
        label: t('quickNav.editor', 'Editor'),
        icon: 'edit',
        active: !sidebar.readerMode && !sidebar.selectedToolId,
        onClick: () => {
          sidebar.setReaderMode(false);
          sidebar.backToTools();
          sidebar.setWorkbench('viewer');
        },
      },
    ],
    [
      { id: 'open', label: t('fileSidebar.openFromComputer', 'Open from computer'), icon: 'folder-open', onClick: openFromComputer },
      { id: 'files', label: t('fileSidebar.myFiles', 'File library'), icon: 'files', onClick: () => navigate('/files') },
    ],
    [
      {
        id: 'automate',
        label: t('quickAccess.automate', 'Automate'),
        icon: 'automation',
        active: sidebar.selectedToolId === 'automate',
        disabled: !automate || !automate.component,
        title: automate?.unavailableMessage,
        onClick: () => sidebar.selectTool('automate'),
      },
      { id: 'sign', label: t('signMenu.title', 'Sign'), icon: 'signature', onClick: () => sidebar.selectTool('sign') },
    ],
  ];
  return (
    <nav className="quick-rail" ref={sidebar.quickAccessRef} aria-label={t('quickNav.label', 'Quick navigation')} data-testid="quick-rail">
      <button type="button" className="quick-rail__home" onClick={home} aria-label={t('quickNav.home', 'Home')}>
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
              aria-pressed={item.active ?? false}
              disabled={item.disabled}
              title={item.title ?? item.label}
              onClick={item.onClick}
            >
              <Icon name={item.icon} size={20} />
              <span>{item.label}</span>
            </button>
          ))}
        </div>
      ))}
    </nav>
  );
}
