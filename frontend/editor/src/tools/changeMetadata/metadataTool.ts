// Editing a PDF's document information on the processing server, and reading the current values in the browser.
import { defineServerTool } from '../shared/serverTool';

export type Trapped = 'Unknown' | 'True' | 'False';

export interface CustomMetadataEntry {
  key: string;
  value: string;
  id: string;
}

export interface ChangeMetadataParameters {
  title: string;
  author: string;
  subject: string;
  keywords: string;
  creator: string;
  producer: string;
  /** Local date and time as "yyyy/MM/dd HH:mm:ss", or null for none. */
  creationDate: string | null;
  modificationDate: string | null;
  trapped: Trapped;
  customMetadata: CustomMetadataEntry[];
  deleteAll: boolean;
}

export const defaultChangeMetadataParameters: ChangeMetadataParameters = {
  title: '',
  author: '',
  subject: '',
  keywords: '',
  creator: '',
  producer: '',
  creationDate: null,
  modificationDate: null,
  trapped: 'Unknown',
  customMetadata: [],
  deleteAll: false,
};

export const TEXT_FIELDS = ['title', 'author', 'subject', 'keywords', 'creator', 'producer'] as const;

let customCounter = 0;
/** A fresh custom entry; the numbers count up for the page's life. */
export function newCustomEntry(key = '', value = ''): CustomMetadataEntry {
  customCounter += 1;
  return { key, value, id: `custom${customCounter}` };
}

const complete = (e: CustomMetadataEntry) => e.key.trim() !== '' && e.value.trim() !== '';

export function metadataToApiParams(p: ChangeMetadataParameters): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const k of TEXT_FIELDS) out[k] = p[k];
  out.creationDate = p.creationDate ?? '';
  out.modificationDate = p.modificationDate ?? '';
  out.trapped = p.trapped;
  out.deleteAll = p.deleteAll;
  p.customMetadata.filter(complete).forEach((e, i) => {
    out[`allRequestParams[customKey${i + 1}]`] = e.key.trim();
    out[`allRequestParams[customValue${i + 1}]`] = e.value.trim();
  });
  return out;
}

export const validateMetadata = (p: ChangeMetadataParameters): boolean =>
  p.deleteAll ||
  TEXT_FIELDS.some((k) => p[k].trim() !== '') ||
  !!p.creationDate ||
  !!p.modificationDate ||
  p.trapped !== 'Unknown' ||
  p.customMetadata.some(complete);

export const changeMetadataTool = defineServerTool<ChangeMetadataParameters>({
  id: 'changeMetadata',
  endpoint: '/api/v1/misc/update-metadata',
  endpointName: 'update-metadata',
  defaultParameters: defaultChangeMetadataParameters,
  toApiParams: metadataToApiParams,
  validate: validateMetadata,
  filePrefix: 'metadata_',
  errorText: (t) => t('changeMetadata.error.failed', 'An error occurred while changing the PDF metadata.'),
});
