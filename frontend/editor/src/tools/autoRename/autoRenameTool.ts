// Naming a file after its heading.
import { defineServerTool } from '../shared/serverTool';

export interface AutoRenameParameters {
  useFirstTextAsFallback: boolean;
}

export const autoRenameTool = defineServerTool<AutoRenameParameters>({
  id: 'autoRename',
  endpoint: '/api/v1/misc/auto-rename',
  endpointName: 'auto-rename',
  defaultParameters: { useFirstTextAsFallback: false },
  toApiParams: (p) => ({ useFirstTextAsFallback: p.useFirstTextAsFallback }),
  preserveBackendFilename: true,
  errorText: (t) => t('auto-rename.error.failed', 'An error occurred while auto-renaming the PDF.'),
});
