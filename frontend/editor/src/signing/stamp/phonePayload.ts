// What a phone sends for a signature or a stamp: a typed text with its style, a photo or a drawing.
import { readFileAsDataUrl } from '../images/signatureImages';
import { TEXT_FONTS } from './stampPanelModel';

export type PhonePayload = { kind: 'text'; text: string; fontFamily: string; color: string } | { kind: 'photo' | 'draw'; dataUrl: string };

const MAX_TEXT = 200;

/** The typed text payload of a JSON file, or null when it holds no usable text. */
export function parseTextPayload(json: string): PhonePayload | null {
  let value: Record<string, unknown>;
  try {
    value = JSON.parse(json);
  } catch {
    console.warn('[MobileSignature] Ignoring malformed text payload');
    return null;
  }
  const raw = typeof value?.text === 'string' ? value.text : '';
  const text = raw.trim().slice(0, MAX_TEXT);
  if (!text) return null;
  const fontFamily = TEXT_FONTS.some((f) => f.value === value.fontFamily) ? (value.fontFamily as string) : 'Helvetica';
  const color = typeof value.color === 'string' && /^#[0-9a-f]{6}$/i.test(value.color) ? value.color : '#000000';
  return { kind: 'text', text, fontFamily, color };
}

/** Reads one file a phone sent; null for anything that is not a signature. */
export async function readPhoneSignaturePayload(file: File): Promise<PhonePayload | null> {
  if (file.type === 'application/json' && file.name.startsWith('signature-text')) return parseTextPayload(await file.text());
  if (!file.type.startsWith('image/')) {
    console.warn('[MobileSignature] Ignoring non-image upload:', file.type);
    return null;
  }
  try {
    const dataUrl = await readFileAsDataUrl(file);
    return { kind: file.name.startsWith('signature-photo') ? 'photo' : 'draw', dataUrl };
  } catch {
    return null;
  }
}
