// The parameters of the signing and stamp tools.

export type SignatureType = 'canvas' | 'image' | 'text';

export interface SignParameters {
  signatureType: SignatureType;
  signatureData?: string;
  signerName: string;
  fontFamily: string;
  fontSize: number;
  textColor: string;
  textAlign: 'left' | 'center' | 'right';
  reason: string;
  location: string;
  position?: { x: number; y: number; width: number; height: number; page: number };
}

export const DEFAULT_SIGN_PARAMETERS: SignParameters = {
  signatureType: 'canvas',
  signerName: '',
  fontFamily: 'Helvetica',
  fontSize: 16,
  textColor: '#000000',
  textAlign: 'left',
  reason: 'Document signing',
  location: 'Digital',
};

/** A usable set: a type; a position, when given, on the page with a size; image data, or a name for text. */
export function validateSignParameters(p: SignParameters): boolean {
  if (!p.signatureType) return false;
  if (p.position) {
    const { x, y, page, width, height } = p.position;
    if (x < 0 || y < 0 || page < 0 || !(width > 0) || !(height > 0)) return false;
  }
  if (p.signatureType === 'text') return p.signerName.trim() !== '';
  return !!p.signatureData;
}

export const SIGN_FILE_PREFIX = 'signed_';
