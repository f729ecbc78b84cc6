import { useRef, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';

// A PDF dropped on the editor's stage joins the workbench like any added file and opens in the
// editor (the screen asks first when unsaved changes would be lost).

const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');

export const isPdfFile = (file: { name: string; type?: string }): boolean => file.type === 'application/pdf' || /\.pdf$/i.test(file.name);

export interface StageDrop {
  over: boolean;
  handlers: {
    onDragEnter(e: DragEvent): void;
    onDragOver(e: DragEvent): void;
    onDragLeave(e: DragEvent): void;
    onDrop(e: DragEvent): void;
  };
}

export function useStageDrop(addFiles: (files: File[]) => Promise<{ fileId: string; name: string }[]>, open: (fileId: string) => void): StageDrop {
  const [over, setOver] = useState(false);
  const depth = useRef(0);
  // The stage takes its own drags: the workbench's drop frame around it does not see them.
  return {
    over,
    handlers: {
      onDragEnter(e) {
        if (!carriesFiles(e)) return;
        e.stopPropagation();
        depth.current += 1;
        setOver(true);
      },
      onDragOver(e) {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        e.stopPropagation();
      },
      onDragLeave(e) {
        if (!carriesFiles(e)) return;
        e.stopPropagation();
        depth.current = Math.max(0, depth.current - 1);
        if (depth.current === 0) setOver(false);
      },
      onDrop(e) {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        e.stopPropagation();
        depth.current = 0;
        setOver(false);
        const files = Array.from(e.dataTransfer.files);
        const pdf = files.find(isPdfFile);
        // Other files still join the workbench; the first PDF is the one opened.
        void addFiles(files)
          .then((added) => {
            const opened = pdf ? (added.find((f) => f.name === pdf.name) ?? added.find(isPdfFile)) : undefined;
            if (opened) open(opened.fileId);
          })
          .catch((error: unknown) => console.error('[text-editor] dropped file not added', error));
      },
    },
  };
}

export function StageDropOverlay() {
  const { t } = useTranslation();
  return (
    <div className="pte-drop" role="status" data-testid="text-editor-drop">
      <strong>{t('pdfTextEditor.drop.title', 'Drop a PDF to open')}</strong>
      <span>{t('pdfTextEditor.drop.note', 'Releases on the editor stage replace any open document.')}</span>
    </div>
  );
}
