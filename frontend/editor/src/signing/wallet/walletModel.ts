// Pure decisions of the signature wallet.
import type { SavedSignature } from '../storage/signatureStorage';

export type WalletType = 'canvas' | 'image' | 'text';

export interface WalletEntry {
  key: string;
  label: string;
  dataUrl: string;
  type: WalletType;
}

export type CreateTab = 'draw' | 'type' | 'upload' | 'phone';

export interface TypedText {
  signerName: string;
  fontFamily: string;
  fontSize: number;
  textColor: string;
}

export interface CreatedSignature {
  source: CreateTab;
  type: WalletType;
  dataUrl: string;
  text?: TypedText;
  initials?: TypedText & { dataUrl: string };
}

export interface SaveRequest {
  label: string;
  scope: 'personal' | 'shared';
  makeDefault: boolean;
}

export const DRAFT_KEY = 'draft';
export const DEFAULT_SIGNATURE_KEY = 'vantorel:sign:default-signature-id';
export const LABEL_MAX = 60;
export const NAME_MAX = 80;
export const INITIALS_MAX = 6;
export const UPLOAD_MAX_BYTES = 10 * 1024 * 1024;
export const UPLOAD_TYPES = ['image/png', 'image/jpeg', 'image/webp'];

export const INKS = [
  { value: '#111111', id: 'black' },
  { value: '#16233f', id: 'navy' },
  { value: '#1d4ed8', id: 'blue' },
] as const;

export const PENS = [
  { id: 'fine', min: 0.6, max: 1.8, dot: 4 },
  { id: 'medium', min: 1, max: 3, dot: 7 },
  { id: 'bold', min: 1.8, max: 4.8, dot: 10 },
] as const;

/** The handwriting fonts shipped with the app and the scale their preview is drawn at. */
export const HANDWRITING_FONTS = [
  { family: 'Mrs Saint Delafield', scale: 1.3 },
  { family: 'Great Vibes', scale: 1 },
  { family: 'Dancing Script', scale: 0.85 },
  { family: 'Caveat', scale: 0.95 },
  { family: 'Homemade Apple', scale: 0.58 },
  { family: 'Allura', scale: 1.1 },
] as const;

/** The name itself when free (ignoring case), else the name with the first free number from 2. */
export function uniqueLabel(name: string, labels: string[]): string {
  const taken = new Set(labels.map((l) => l.toLowerCase()));
  if (!taken.has(name.toLowerCase())) return name;
  for (let n = 2; ; n += 1) {
    const candidate = `${name} ${n}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

/** The user's own signatures (the default one first) and the ones shared with everyone. */
export function libraryView(list: SavedSignature[], defaultId: string | null) {
  const mine = list.filter((s) => s.scope !== 'shared');
  const first = mine.find((s) => s.id === defaultId);
  return {
    mine: first ? [first, ...mine.filter((s) => s !== first)] : mine,
    shared: list.filter((s) => s.scope === 'shared'),
    labels: list.map((s) => s.label),
  };
}

/** A saved signature as a wallet entry. */
export const entryOf = (s: SavedSignature): WalletEntry => ({ key: s.id, label: s.label, dataUrl: s.dataUrl, type: s.type });

/** The parameter type an entry is placed with: drawings as drawings, everything else as its image. */
export const placementType = (entry: WalletEntry): 'canvas' | 'image' => (entry.type === 'canvas' ? 'canvas' : 'image');

/** Whether initials can be saved next to a signature: shared, or two free own slots. */
export const initialsFit = (scope: 'personal' | 'shared', count: number, max: number) => scope === 'shared' || max - count >= 2;

/**
 * What the create dialog asks to save: nothing when saving is off, or when the library is full unless a signature
 * shared with everyone is asked for (shared ones do not count); the scope is "personal" unless sharing is allowed.
 */
export function saveRequestFor(input: {
  save: boolean;
  isFull: boolean;
  canShare: boolean;
  who: 'personal' | 'shared';
  label: string;
  defaultLabel: string;
  makeDefault: boolean;
}): SaveRequest | null {
  const scope = input.canShare ? input.who : 'personal';
  if (!input.save || (input.isFull && scope !== 'shared')) return null;
  return { label: input.label.trim() || input.defaultLabel, scope, makeDefault: input.makeDefault };
}

/** What sharing needs of the library. */
export interface ShareLibrary {
  addSignature(
    signature: Pick<SavedSignature, 'type' | 'dataUrl' | 'signerName' | 'fontFamily' | 'fontSize' | 'textColor'>,
    label: string,
    scope: 'shared',
  ): Promise<{ success: true; signature: SavedSignature } | { success: false }>;
  removeSignature(id: string): Promise<boolean>;
}

/**
 * Shares a personal signature with everyone: a shared copy is saved, then the personal one removed; when that removal
 * fails the copy is removed again, so that the signature is never lost nor left twice. Answers the copy, or null.
 */
export async function shareCopy(library: ShareLibrary, signature: SavedSignature): Promise<SavedSignature | null> {
  const { type, dataUrl, signerName, fontFamily, fontSize, textColor } = signature;
  const copy = await library.addSignature({ type, dataUrl, signerName, fontFamily, fontSize, textColor }, signature.label, 'shared');
  if (!copy.success) return null;
  if (await library.removeSignature(signature.id)) return copy.signature;
  await library.removeSignature(copy.signature.id);
  return null;
}

/** The stored form of a created signature. */
export function storedForm(created: CreatedSignature) {
  if (created.type === 'text' && created.text) return { type: 'text' as const, dataUrl: created.dataUrl, ...created.text };
  return { type: created.type === 'canvas' ? ('canvas' as const) : ('image' as const), dataUrl: created.dataUrl };
}

export function readDefaultId(): string | null {
  try {
    return localStorage.getItem(DEFAULT_SIGNATURE_KEY);
  } catch {
    return null;
  }
}

export function writeDefaultId(id: string | null) {
  try {
    if (id) localStorage.setItem(DEFAULT_SIGNATURE_KEY, id);
    else localStorage.removeItem(DEFAULT_SIGNATURE_KEY);
  } catch {
    // A store that cannot be written keeps the old default.
  }
}
