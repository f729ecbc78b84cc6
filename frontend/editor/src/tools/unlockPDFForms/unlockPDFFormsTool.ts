// Making read-only form fields of a PDF editable again.
import { defineServerTool } from '../shared/serverTool';

export const unlockPDFFormsTool = defineServerTool<Record<string, never>>({
  id: 'unlockPDFForms',
  endpoint: '/api/v1/misc/unlock-pdf-forms',
  endpointName: 'unlock-pdf-forms',
  defaultParameters: {},
  toApiParams: () => ({}),
  errorText: (t) => t('unlockPDFForms.error.failed', 'An error occurred while unlocking PDF forms.'),
});
