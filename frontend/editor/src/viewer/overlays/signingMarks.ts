// Marks of the signing workspace (page points from the page's top left, as the server keeps them) and the viewer's
// signature previews (shares of the page's width and height), one into the other.
import type { SignaturePreview } from './signaturePreviews';
import type { SignaturePreview as WorkspaceMark } from '../../signing/shared/SigningOverlayProvider';

/** A mark as the signing workspace holds it: page from 0, place and size in page points. */
export type PointMark = WorkspaceMark;

export interface PageSize {
  width: number;
  height: number;
}

/** The preview of a mark, or null for a mark on a page the document does not have. */
export function markToPreview(mark: PointMark, pages: PageSize[]): SignaturePreview | null {
  const size = pages[mark.page];
  if (!size || !(size.width > 0) || !(size.height > 0)) return null;
  return {
    id: mark.id,
    pageIndex: mark.page,
    x: mark.x / size.width,
    y: mark.y / size.height,
    width: mark.width / size.width,
    height: mark.height / size.height,
    signatureData: mark.data,
    signatureType: mark.type,
    participantName: mark.label,
    color: mark.colour,
  };
}

/** The mark a preview stands for, in page points. */
export function previewToMark(preview: SignaturePreview, pages: PageSize[]): PointMark | null {
  const size = pages[preview.pageIndex];
  if (!size) return null;
  return {
    id: preview.id,
    type: preview.signatureType,
    data: preview.signatureData,
    page: preview.pageIndex,
    x: preview.x * size.width,
    y: preview.y * size.height,
    width: preview.width * size.width,
    height: preview.height * size.height,
    ...(preview.color ? { colour: preview.color } : {}),
    ...(preview.participantName ? { label: preview.participantName } : {}),
  };
}
