import type { DocumentBytes } from '../context';
import { apiClient } from '../../services/http';
import type { RedactedArea } from './viewerEditsModel';

// The viewer's engine takes the text under a hand-drawn redaction area out and overwrites the image pixels under it,
// but keeps a drawing that lies only partly under the area, and annotations. The processing server finishes the
// job: it cuts the drawings by the areas and removes the annotations they touch.

export const AREA_REDACTION_ENDPOINT = '/api/v1/security/redact';

/** The areas as the server reads them: five numbers per area, the page from 1, then x, y, width and height. */
export function areaList(areas: RedactedArea[]): string {
  return JSON.stringify(areas.flatMap((a) => [a.page + 1, a.x, a.y, a.width, a.height]));
}

/** The saved copy with the areas finished by the server; the copy itself when no area was redacted. */
export async function finishAreaRedaction(bytes: DocumentBytes, areas: RedactedArea[], name: string): Promise<DocumentBytes> {
  if (areas.length === 0) return bytes;
  const form = new FormData();
  form.append('fileInput', new File([bytes as BlobPart], name, { type: 'application/pdf' }));
  form.append('areas', areaList(areas));
  const response = await apiClient.post<ArrayBuffer>(AREA_REDACTION_ENDPOINT, form, { responseType: 'arraybuffer', suppressErrorToast: true });
  return new Uint8Array(response.data);
}
