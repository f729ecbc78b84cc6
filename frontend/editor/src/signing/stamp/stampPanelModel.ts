// Pure rules of the stamp settings panel.
import type { SignParameters } from '../state/signParameters';

export const TEXT_FONTS = [
  { value: 'Helvetica', label: 'Helvetica' },
  { value: 'Times-Roman', label: 'Times' },
  { value: 'Courier', label: 'Courier' },
  { value: 'Arial', label: 'Arial' },
  { value: 'Georgia', label: 'Georgia' },
] as const;

export const FONT_SIZES = [8, 12, 16, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 80, 96, 112, 128, 144, 160, 176, 192, 200];

/** A typed font size: a whole number from 8 to 200, else null. */
export function parseFontSize(text: string): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const n = Number(text.trim());
  return n >= 8 && n <= 200 ? n : null;
}

/** A typed colour: "#" and six hexadecimal digits, else null. */
export const parseColour = (text: string): string | null => (/^#[0-9a-f]{6}$/i.test(text.trim()) ? text.trim() : null);

/** What placement is activated for: the image, or the text with its style. */
export function contentKey(source: 'text' | 'image', p: SignParameters, image: string | null): string {
  if (source === 'image') return image ?? '';
  return JSON.stringify({ signerName: p.signerName.trim(), fontSize: p.fontSize || 16, fontFamily: p.fontFamily || 'Helvetica', textColor: p.textColor || '#000000' });
}

export const hasContent = (source: 'text' | 'image', p: SignParameters, image: string | null) => (source === 'image' ? !!image : p.signerName.trim() !== '');
