// The warning after a compression that did not make some files smaller.
import { useEffect, useRef } from 'react';
import type { TFunction } from 'i18next';
import { useFileSelectors } from '../../documents';
import type { CompressParameters } from './compressOperation';

export interface CompressedOutput {
  parentFileId?: string;
  size: number;
}

/** The warning text, or null when every counted output got smaller (or none counts). */
export function compressionNotice(
  inputSizes: ReadonlyMap<string, number>,
  outputs: readonly CompressedOutput[],
  parameters: Pick<CompressParameters, 'compressionMethod' | 'compressionLevel'>,
  t: TFunction,
): string | null {
  const counted = outputs.filter((o) => o.parentFileId !== undefined && inputSizes.has(o.parentFileId));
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

/** Remembers the input sizes when a run starts and answers the notice for its outputs. */
export function useCompressNotice(
  isLoading: boolean,
  inputs: readonly File[],
  outputFileIds: readonly string[] | null,
  parameters: CompressParameters,
  t: TFunction,
): string | null {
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
  if (!outputFileIds || outputFileIds.length === 0) return null;
  const outputs = outputFileIds.flatMap((id) => {
    const stub = selectors.getVantorelFileStub(id);
    return stub ? [{ parentFileId: stub.parentFileId, size: stub.size }] : [];
  });
  return compressionNotice(sizes.current, outputs, parameters, t);
}
