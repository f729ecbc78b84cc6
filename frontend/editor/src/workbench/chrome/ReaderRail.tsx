import type { ReactNode } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { Dropdown, Icon } from '../../app/kit';
import { useAllFiles } from '../../documents';
import { useViewer } from '../../viewer/context';
import { useNavigationActions } from '../navigation/NavigationContext';
import { useOpenFromComputer } from './useOpenFromComputer';
import { shortenName } from './workbenchBarModel';
import { useWorkbenchBar } from './WorkbenchBarProvider';
import { useCloseViewerFile } from './WorkbenchBar';

/** The viewer's bar buttons the reader rail offers, in groups, with the rail's own labels. */
export function readerRailGroups(t: TFunction): Array<Array<{ id: string; label: string; icon: string }>> {
  return [
    [
      { id: 'viewer-toggle-bookmarks', label: t('reader.rail.bookmarks', 'Bookmarks'), icon: 'bookmarks' },
      { id: 'viewer-toggle-sidebar', label: t('reader.rail.thumbnails', 'Pages'), icon: 'layout-sidebar' },
      { id: 'viewer-search', label: t('reader.rail.search', 'Find in document'), icon: 'search' },
    ],
    [
      { id: 'viewer-rotate-left', label: t('reader.rail.rotateLeft', 'Rotate left'), icon: 'rotate' },
      { id: 'viewer-rotate-right', label: t('reader.rail.rotateRight', 'Rotate right'), icon: 'rotate-clockwise' },
    ],
    [
      { id: 'viewer-toggle-comments', label: t('reader.rail.comment', 'Comments'), icon: 'message' },
      { id: 'viewer-read-aloud', label: t('reader.rail.readAloud', 'Read aloud'), icon: 'volume' },
    ],
  ];
}

function RailButton({ label, icon, onClick, disabled, active }: { label: string; icon: ReactNode; onClick?: () => void; disabled?: boolean; active?: boolean }) {
  return (
    <button
      type="button"
      className="quick-rail__item"
      aria-label={label}
      title={label}
      aria-pressed={active}
      disabled={disabled}
      onClick={onClick}
    >
      {icon}
      <span>{label}</span>
    </button>
  );
}

/** One viewer button as the viewer registered it in the workbench bar; disabled while it has no action. */
function ViewerButton({ id, label, icon }: { id: string; label: string; icon: string }) {
  const { buttons, actions, allButtonsDisabled } = useWorkbenchBar();
  const button = buttons.find((b) => b.id === id);
  const action = actions[id];
  const disabled = !action || !!button?.disabled || allButtonsDisabled;
  const triggerAction = () => {
    if (!disabled) action?.();
  };
  return (
    <div className="reader-rail__viewer-button" data-button-id={id}>
      {button?.render ? (
        button.render({ id, disabled, allButtonsDisabled, action, triggerAction, active: !!button.active })
      ) : (
        <RailButton label={label} icon={button?.icon ?? <Icon name={icon} size={20} />} disabled={disabled} active={button?.active} onClick={triggerAction} />
      )}
    </div>
  );
}

/** The rail of reader mode: close or switch the document, then the viewer's reading tools. */
export function ReaderRail() {
  const { t } = useTranslation();
  const viewer = useViewer();
  const nav = useNavigationActions();
  const { files } = useAllFiles();
  const closeViewerFile = useCloseViewerFile();
  const openFromComputer = useOpenFromComputer();
  const activeId = viewer.activeFileId && files.some((f) => f.fileId === viewer.activeFileId) ? viewer.activeFileId : files[0]?.fileId;

  return (
    <nav className="quick-rail reader-rail" aria-label={t('reader.rail.label', 'Reading tools')} data-testid="reader-rail">
      <div className="quick-rail__group">
        <RailButton
          label={t('reader.rail.close', 'Close document')}
          icon={<Icon name="x" size={20} />}
          disabled={files.length === 0}
          onClick={() => nav.requestNavigation(closeViewerFile)}
        />
        <Dropdown.Root align="start">
          <Dropdown.Trigger>
            <button type="button" className="quick-rail__item" aria-label={t('reader.rail.switchDocument', 'Switch document')} title={t('reader.rail.switchDocument', 'Switch document')}>
              <Icon name="files" size={20} />
              <span>{t('reader.rail.switchDocument', 'Switch document')}</span>
            </button>
          </Dropdown.Trigger>
          <Dropdown.Menu label={t('reader.rail.switchDocument', 'Switch document')} placement="side">
            {files.map((file) => (
              <Dropdown.Item
                key={file.fileId}
                active={file.fileId === activeId}
                leading={<Icon name={file.fileId === activeId ? 'check' : 'file'} size={16} />}
                onSelect={() => viewer.setActiveFileId(file.fileId)}
              >
                <span className="ph-no-capture" title={file.name}>
                  {shortenName(file.name, 48)}
                </span>
              </Dropdown.Item>
            ))}
            {files.length > 0 && <Dropdown.Divider />}
            <Dropdown.Item leading={<Icon name="plus" size={16} />} onSelect={openFromComputer}>
              {t('reader.rail.addDocument', 'Add file')}
            </Dropdown.Item>
          </Dropdown.Menu>
        </Dropdown.Root>
      </div>
      {readerRailGroups(t).map((group, i) => (
        <div className="quick-rail__group" key={i}>
          {group.map((b) => (
            <ViewerButton key={b.id} {...b} />
          ))}
        </div>
      ))}
    </nav>
  );
}
