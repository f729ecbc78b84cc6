import { useCallback } from 'react';
import { useFileManagement } from '../../documents';
import type { VantorelFile } from '../../documents/fileIdentity';

export interface OpenFromComputerOptions {
  /** The added files become the selection. */
  selectFiles?: boolean;
  /** Told how the adding went once the chosen files are in (or failed). */
  onAdded?: (added: VantorelFile[]) => void;
  onFailed?: (error: unknown) => void;
}

/** Opens the system file chooser and adds the chosen files to the workbench. */
export function useOpenFromComputer(options: OpenFromComputerOptions = {}) {
  const { addFiles } = useFileManagement();
  const { selectFiles, onAdded, onFailed } = options;
  return useCallback(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.accept = '.pdf,application/pdf,*/*';
    input.onchange = () => {
      const files = Array.from(input.files ?? []);
      if (files.length === 0) return;
      addFiles(files, selectFiles ? { selectFiles: true } : undefined).then(
        (added) => onAdded?.(added),
        (error: unknown) => {
          if (onFailed) onFailed(error);
          else console.error('[files] adding failed', error);
        },
      );
    };
    input.click();
  }, [addFiles, selectFiles, onAdded, onFailed]);
}
