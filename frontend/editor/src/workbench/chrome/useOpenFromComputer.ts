import { useCallback } from 'react';
import { useFileManagement } from '../../documents';

/** Opens the system file chooser and adds the chosen files to the workbench. */
export function useOpenFromComputer() {
  const { addFiles } = useFileManagement();
  return useCallback(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.accept = '.pdf,application/pdf,*/*';
    input.onchange = () => {
      const files = Array.from(input.files ?? []);
      if (files.length) void addFiles(files);
    };
    input.click();
  }, [addFiles]);
}
