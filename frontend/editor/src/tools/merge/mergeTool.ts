// Merging several PDFs into one, in workbench order, and the sorting of the workbench's files before it.
import { defineServerTool } from '../shared/serverTool';

export interface MergeParameters {
  removeDigitalSignature: boolean;
  generateTableOfContents: boolean;
}

export const defaultMergeParameters: MergeParameters = { removeDigitalSignature: false, generateTableOfContents: false };

export function mergeToApiParams(p: MergeParameters): Record<string, unknown> {
  return { sortType: 'orderProvided', removeCertSign: p.removeDigitalSignature, generateToc: p.generateTableOfContents };
}

const idOf = (file: File) => (file as File & { fileId?: string }).fileId ?? file.name;

export function buildMergeForm(p: MergeParameters, files: File[]): FormData {
  const form = new FormData();
  for (const file of files) form.append('fileInput', file);
  for (const [name, value] of Object.entries(mergeToApiParams(p))) form.append(name, String(value));
  form.append('clientFileIds', JSON.stringify(files.map(idOf)));
  return form;
}

export const mergeTool = defineServerTool<MergeParameters>({
  id: 'merge',
  endpoint: '/api/v1/general/merge-pdfs',
  endpointName: 'merge-pdfs',
  defaultParameters: defaultMergeParameters,
  toApiParams: mergeToApiParams,
  buildMulti: buildMergeForm,
  filePrefix: 'merged_',
  errorText: (t) => t('merge.error.failed', 'An error occurred while merging the PDFs.'),
});

/** Runs of digits and runs of other characters. */
const chunks = (name: string) => name.match(/\d+|\D+/g) ?? [];

/**
 * Natural order of file names: digit runs compare as numbers, other runs by locale order, and a name
 * that is a prefix of the other comes first ("report2" before "report10").
 */
export function naturalCompare(a: string, b: string): number {
  const x = chunks(a);
  const y = chunks(b);
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const p = x[i];
    const q = y[i];
    if (p === q) continue;
    const pd = /^\d/.test(p);
    const qd = /^\d/.test(q);
    if (pd && qd) {
      const diff = Number(p) - Number(q);
      if (diff !== 0) return diff;
      return p.length - q.length;
    }
    const c = p.localeCompare(q);
    if (c !== 0) return c;
  }
  return x.length - y.length;
}

export type MergeSortKey = 'name' | 'date';

export interface SortableFile {
  id: string;
  name: string;
  lastModified: number;
}

/**
 * The workbench order after sorting the given files: the sorted files first, every other id after
 * them in its old order.
 */
export function sortedFileOrder(allIds: readonly string[], files: readonly SortableFile[], key: MergeSortKey, ascending: boolean): string[] {
  const sorted = [...files].sort((a, b) => {
    const c = key === 'name' ? naturalCompare(a.name, b.name) : a.lastModified - b.lastModified;
    return ascending ? c : -c;
  });
  const ids = sorted.map((f) => f.id);
  const taken = new Set(ids);
  return [...ids, ...allIds.filter((id) => !taken.has(id))];
}
