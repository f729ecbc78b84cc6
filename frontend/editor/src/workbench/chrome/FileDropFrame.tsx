import { useContext, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { showToast } from '../../app/toast';
import { createQuickKey, useFileManagement } from '../../documents';
import { FileContextInstance } from '../../documents/fileContext/FileContextProvider';
import { dropFailure, readDroppedEntries, type DropEntry } from './fileDrop';

const hasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

/** The workbench area that takes dropped files and folders. */
export function FileDropFrame({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const { addFiles } = useFileManagement();
  const context = useContext(FileContextInstance);
  const workbenchFiles = () => context?.store.getState().files ?? { ids: [], byId: {} };
  const depth = useRef(0);
  const [over, setOver] = useState(false);

  const onDrop = async (event: DragEvent) => {
    event.preventDefault();
    depth.current = 0;
    setOver(false);
    const items = Array.from(event.dataTransfer.items ?? []);
    const entries = items
      .map((item) => (item.webkitGetAsEntry?.() as unknown as DropEntry | null) ?? null)
      .filter((e): e is DropEntry => !!e);
    const { files, errors } = entries.length
      ? await readDroppedEntries(entries, t('fileUpload.droppedFileUnreadable', 'Could not read a dropped file.'))
      : { files: Array.from(event.dataTransfer.files), errors: [] as string[] };
    if (errors.length) {
      showToast({ alertType: 'error', title: t('workbench.dropReadFailed', "Couldn't add files"), body: errors.join('\n') });
    }
    if (!files.length) return;
    const before = workbenchFiles();
    const openKeys = new Set(before.ids.map((id) => before.byId[id]?.quickKey));
    const alreadyOpen = files.filter((file) => openKeys.has(createQuickKey(file))).length;
    let answered: number | null = null;
    try {
      answered = (await addFiles(files)).length;
    } catch (error) {
      console.error('[Workbench] Failed to add dropped files:', error);
    }
    const gained = Math.max(0, workbenchFiles().ids.length - before.ids.length);
    const failed = dropFailure({ dropped: files.length, alreadyOpen, answered, gained });
    if (failed !== null) {
      showToast({
        alertType: 'error',
        durationMs: 5000,
        title:
          files.length === 1
            ? t('workbench.dropFailedSingle', "Your file couldn't be added")
            : t('workbench.dropFailedSome', "{{failed}} of your files couldn't be added", { failed }),
      });
    }
  };

  return (
    <div
      className="file-drop-frame"
      data-testid="file-drop-frame"
      onDragEnter={(e) => {
        if (!hasFiles(e)) return;
        depth.current += 1;
        setOver(true);
      }}
      onDragOver={(e) => {
        if (hasFiles(e)) e.preventDefault();
      }}
      onDragLeave={(e) => {
        if (!hasFiles(e)) return;
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) setOver(false);
      }}
      onDrop={(e) => void onDrop(e)}
    >
      {children}
      {over && (
        <div className="file-drop-frame__overlay" role="status">
          {t('workbench.dropOverlay', 'Drop files to add them to the workbench')}
        </div>
      )}
    </div>
  );
}
