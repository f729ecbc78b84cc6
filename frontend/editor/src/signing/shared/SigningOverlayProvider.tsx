// What the signing workspace shows over its document: the file, the marks being placed and read-only marks of others.
import { createContext, useContext, useMemo, useRef, useState, type Dispatch, type MutableRefObject, type ReactNode, type SetStateAction } from 'react';
import type { WetSignature } from './sessionModel';

export interface SignaturePreview extends WetSignature {
  id: string;
  colour?: string;
  label?: string;
}

export interface SigningOverlay {
  file: Blob | null;
  /** Marks the user places and may move, resize or remove. */
  signaturePreviews?: SignaturePreview[];
  /** Marks shown only. */
  readOnlySignaturePreviews?: SignaturePreview[];
  /** The image a click in place mode puts on the page. */
  currentMark?: { data: string; width: number; height: number; type: string } | null;
  mode?: 'place' | 'move';
}

/** What the drawn overlay reports back. */
export interface SigningOverlayApi {
  getSignaturePreviews(): SignaturePreview[];
  clearPreviews(): void;
  hasSelected(): boolean;
  deleteSelected(): void;
  canUndo(): boolean;
  canRedo(): boolean;
  undo(): void;
  redo(): void;
}

interface SigningOverlayValue {
  overlay: SigningOverlay | null;
  setOverlay: Dispatch<SetStateAction<SigningOverlay | null>>;
  apiRef: MutableRefObject<SigningOverlayApi | null>;
}

const Context = createContext<SigningOverlayValue | null>(null);

export function SigningOverlayProvider({ children }: { children: ReactNode }) {
  const [overlay, setOverlay] = useState<SigningOverlay | null>(null);
  const apiRef = useRef<SigningOverlayApi | null>(null);
  const value = useMemo(() => ({ overlay, setOverlay, apiRef }), [overlay]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

/** The signing overlay, or null outside its provider. */
export const useOptionalSigningOverlay = (): SigningOverlayValue | null => useContext(Context);

export function useSigningOverlay(): SigningOverlayValue {
  const value = useContext(Context);
  if (!value) throw new Error('useSigningOverlay must be used within a SigningOverlayProvider');
  return value;
}
