// Turns the viewer's document with its placed signatures into the next version of the shown file.
import { createChildStub, wrapAsVantorelFile, type VantorelFile, type VantorelFileStub } from '../../documents';
import { generateThumbnailWithMetadata } from '../../documents/thumbnails';
import type { SignatureAPI } from '../../viewer/context/handles';
import { embedSignatureStamps, type DecodedImage, type PageGroup } from './embedSignatureStamps';
import { findPlacementImage } from './placementImage';
import { loadImage, makeCanvas } from '../images/signatureImages';

export interface FlattenDeps {
  signatureApi: SignatureAPI | null;
  getImageData: (id: string) => string | undefined;
  saveAsCopy: (() => Promise<ArrayBuffer | Uint8Array | null>) | null;
  /** All workbench files, in order. */
  files: File[];
  getStub: (id: string) => VantorelFileStub | undefined;
  originalFile?: VantorelFile | null;
  totalPages: number;
  activeFileIndex: number;
  decodeImage?: (dataUrl: string) => Promise<DecodedImage | null>;
}

export interface FlattenResult {
  inputFileIds: string[];
  outputVantorelFile: VantorelFile;
  outputStub: VantorelFileStub;
}

/** Decodes an image data URL into RGBA pixels (SVGs at twice their size). */
export async function decodeDataUrl(dataUrl: string): Promise<DecodedImage | null> {
  const image = await loadImage(dataUrl);
  const scale = dataUrl.startsWith('data:image/svg+xml') ? 2 : 1;
  const canvas = makeCanvas((image.naturalWidth || image.width) * scale, (image.naturalHeight || image.height) * scale);
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.drawImage(image, 0, 0, canvas.width, canvas.height);
  const data = ctx.getImageData(0, 0, canvas.width, canvas.height);
  return { rgba: data.data, width: canvas.width, height: canvas.height };
}

/** The placements of every page that carry an image, grouped by page in page order. */
export async function collectPlacements(api: SignatureAPI, totalPages: number, getImageData: (id: string) => string | undefined): Promise<PageGroup[]> {
  const groups: PageGroup[] = [];
  for (let pageIndex = 0; pageIndex < totalPages; pageIndex += 1) {
    try {
      const annotations = (await api.getPageAnnotations(pageIndex)).filter((a) => findPlacementImage(a, getImageData));
      if (annotations.length > 0) groups.push({ pageIndex, annotations });
    } catch (error) {
      console.error(`Error extracting annotations from page ${pageIndex + 1}:`, error);
    }
  }
  return groups;
}

export async function flattenSignatures(deps: FlattenDeps): Promise<FlattenResult | null> {
  try {
    const groups = deps.signatureApi ? await collectPlacements(deps.signatureApi, deps.totalPages, deps.getImageData) : [];
    if (!deps.saveAsCopy) {
      console.error('No export actions available');
      return null;
    }
    const exported = await deps.saveAsCopy();
    if (!exported) return null;
    const original =
      deps.originalFile ?? (deps.files[deps.activeFileIndex] ?? deps.files[0] ? wrapAsVantorelFile(deps.files[deps.activeFileIndex] ?? deps.files[0]) : null);
    if (!original) {
      console.error('No file available to replace');
      return null;
    }
    let bytes = exported instanceof Uint8Array ? exported : new Uint8Array(exported);
    if (groups.length > 0) bytes = await embedSignatureStamps(bytes, groups, deps.getImageData, deps.decodeImage ?? decodeDataUrl);
    const file = new File([bytes as BlobPart], original.name, { type: 'application/pdf' });
    const parent = deps.getStub(original.fileId);
    if (!parent) {
      console.error('No file record found for:', original.fileId);
      return null;
    }
    const { thumbnail } = await generateThumbnailWithMetadata(file);
    const outputStub = createChildStub(parent, { toolId: 'sign', timestamp: Date.now() }, file, thumbnail || undefined);
    return { inputFileIds: [original.fileId], outputVantorelFile: wrapAsVantorelFile(file, outputStub.id), outputStub };
  } catch (error) {
    console.error('Error flattening signatures:', error);
    return null;
  }
}
