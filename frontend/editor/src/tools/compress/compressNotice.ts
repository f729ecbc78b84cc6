// The warning after a compression that did not make some files smaller.
import { useEffect, useRef } from 'react';
import type { TFunction } from 'i18next';
import { useFileSelectors } from '../../documents';
import { formatBytes } from '../../documents/fileNames';
import type { CompressParameters } from './compressOperation';

export interface CompressedOutput {
  parentFileId?: string;
  size: number;
}

/** Outputs whose input size was remembered when the run started. */
const countedOutputs = (inputSizes: ReadonlyMap<string, number>, outputs: readonly CompressedOutput[]) =>
  outputs.filter((o) => o.parentFileId !== undefined && inputSizes.has(o.parentFileId));

/** The size before and after the run (summed over several files), or null when no output counts. */
export function compressionSizeSummary(
  inputSizes: ReadonlyMap<string, number>,
  outputs: readonly CompressedOutput[],
  t: TFunction,
): { text: string; reduced: boolean } | null {
  const counted = countedOutputs(inputSizes, outputs);
  if (counted.length === 0) return null;
  const before = counted.reduce((sum, o) => sum + (inputSizes.get(o.parentFileId!) ?? 0), 0);
  const after = counted.reduce((sum, o) => sum + o.size, 0);
  const values = { before: formatBytes(before), after: formatBytes(after) };
  if (after >= before) return { text: t('compress.result.sizes', '{{before}} → {{after}}', values), reduced: false };
  // Whole percent, but never "0 % smaller" for a file that did get smaller.
  const percent = Math.max(1, Math.round((1 - after / before) * 100));
  return { text: t('compress.result.smaller', '{{before}} → {{after}} ({{percent}}% smaller)', { ...values, percent }), reduced: true };
}

/** The warning text, or null when every counted output got smaller (or none counts). */
export function compressionNotice(
  inputSizes: ReadonlyMap<string, number>,
  outputs: readonly CompressedOutput[],
  parameters: Pick<CompressParameters, 'compressionMethod' | 'compressionLevel'>,
  t: TFunction,
): string | null {
  const counted = countedOutputs(inputSizes, outputs);
  const unreduced = counted.filter((o) => o.size >= (inputSizes.get(o.parentFileId!) ?? 0)).length;
  if (unreduced === 0) return null;
  const strongest = parameters.compressionMethod === 'filesize' || parameters.compressionLevel >= 9;
  if (counted.length === 1) {
    return strongest
      ? t('compress.noReduction.single', "Compression ran successfully, but this file can't be compressed any further.")
      : t('compress.noReduction.singleAtLevel', 'Compression at this level made no improvement to this file. Try a higher compression level.');
  }
  const values = { count: unreduced, total: counted.length };
  return strongest
    ? t('compress.noReduction.multiple', "Compression ran successfully, but {{count}} of {{total}} files can't be compressed any further.", values)
    : t('compress.noReduction.multipleAtLevel', 'Compression at this level made no improvement to {{count}} of {{total}} files. Try a higher compression level.', values);
}

export interface CompressNotice {
  /** The size before and after. */
  sizes: { text: string; reduced: boolean } | null;
  /** The warning about outputs that did not get smaller. */
  warning: string | null;
}

/** Remembers the input sizes when a run starts and answers the notice for its outputs. */
export function useCompressNotice(
  isLoading: boolean,
  inputs: readonly File[],
  outputFileIds: readonly string[] | null,
  parameters: CompressParameters,
  t: TFunction,
): CompressNotice {
  const selectors = useFileSelectors();
  const sizes = useRef<Map<string, number>>(new Map());
  const wasLoading = useRef(false);
  useEffect(() => {
    if (isLoading && !wasLoading.current) {
      sizes.current = new Map(
        inputs.flatMap((file) => {
          const id = (file as File & { fileId?: string }).fileId;
          return id ? [[id, file.size] as const] : [];
        }),
      );
    }
    wasLoading.current = isLoading;
  }, [isLoading, inputs]);
  if (!outputFileIds || outputFileIds.length === 0) return { sizes: null, warning: null };
  const outputs = outputFileIds.flatMap((id) => {
    const stub = selectors.getVantorelFileStub(id);
    return stub ? [{ parentFileId: stub.parentFileId, size: stub.size }] : [];
  });
  return {
    sizes: compressionSizeSummary(sizes.current, outputs, t),
    warning: compressionNotice(sizes.current, outputs, parameters, t),
  };
}
