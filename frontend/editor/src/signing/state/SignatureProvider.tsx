import { createContext, useCallback, useContext, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { useViewer } from '../../viewer/context';
import type { AnnotationAPI, HistoryAPI, PlacedSignature, SignatureAPI } from '../../viewer/context/handles';
import type { SignParameters } from './signParameters';
import { buildSignaturePreview, fitSignatureBox } from '../images/signatureImages';

export interface PreviewSize {
  width: number;
  height: number;
}

export interface SignatureContextValue {
  signatureConfig: SignParameters | null;
  isPlacementMode: boolean;
  signaturesApplied: boolean;
  placementPreviewSize: PreviewSize | null;
  placedSignatures: PlacedSignature[];
  isSignatureApiReady: boolean;
  isApplyingSignatures: boolean;
  signatureApiRef: MutableRefObject<SignatureAPI | null>;
  annotationApiRef: MutableRefObject<AnnotationAPI | null>;
  historyApiRef: MutableRefObject<HistoryAPI | null>;
  applySignaturesRef: MutableRefObject<(() => Promise<void>) | null>;
  setSignatureConfig: (config: SignParameters | null) => void;
  setPlacementMode: (on: boolean) => void;
  activateDrawMode: () => void;
  deactivateDrawMode: () => void;
  activateSignaturePlacementMode: () => void;
  activateDeleteMode: () => void;
  updateDrawSettings: (colour: string, width: number) => void;
  undo: () => void;
  redo: () => void;
  storeImageData: (id: string, dataUrl: string) => void;
  getImageData: (id: string) => string | undefined;
  setSignaturesApplied: (value: boolean) => void;
  setPlacementPreviewSize: (size: PreviewSize | null) => void;
  setPlacedSignatures: (list: PlacedSignature[]) => void;
  setSignatureApiReady: (value: boolean) => void;
  setApplyingSignatures: (value: boolean) => void;
}

const SignatureContext = createContext<SignatureContextValue | null>(null);

/** A new preview size within half a pixel of the old one in both directions changes nothing. */
export function samePreviewSize(a: PreviewSize | null, b: PreviewSize | null): boolean {
  if (!a || !b) return a === b;
  return Math.abs(a.width - b.width) <= 0.5 && Math.abs(a.height - b.height) <= 0.5;
}

/** The shared signing state of the stamp tools and the viewer's signature placement. */
export function SignatureProvider({ children }: { children?: ReactNode }) {
  const { signatureApiRef, annotationApiRef, historyApiRef } = useViewer();
  const [signatureConfig, setSignatureConfig] = useState<SignParameters | null>(null);
  const configRef = useRef(signatureConfig);
  configRef.current = signatureConfig;
  // Only the newest activation arms the viewer.
  const activation = useRef(0);
  const [isPlacementMode, setPlacementMode] = useState(false);
  const [signaturesApplied, setSignaturesApplied] = useState(true);
  const [placementPreviewSize, setPreviewSize] = useState<PreviewSize | null>(null);
  const [placedSignatures, setPlacedSignatures] = useState<PlacedSignature[]>([]);
  const [isSignatureApiReady, setSignatureApiReady] = useState(false);
  const [isApplyingSignatures, setApplyingSignatures] = useState(false);
  const applySignaturesRef = useRef<(() => Promise<void>) | null>(null);
  // Lives as long as the provider: the image of each placement by its annotation id.
  const images = useRef(new Map<string, string>());

  const withBridge = useCallback(
    (run: (api: SignatureAPI) => void, mode: boolean | null) => {
      const api = signatureApiRef.current;
      if (!api) return;
      run(api);
      if (mode !== null) setPlacementMode(mode);
    },
    [signatureApiRef],
  );

  const setPlacementPreviewSize = useCallback((size: PreviewSize | null) => {
    setPreviewSize((old) => (samePreviewSize(old, size) ? old : size));
  }, []);

  const value = useMemo<SignatureContextValue>(
    () => ({
      signatureConfig,
      isPlacementMode,
      signaturesApplied,
      placementPreviewSize,
      placedSignatures,
      isSignatureApiReady,
      isApplyingSignatures,
      signatureApiRef,
      annotationApiRef,
      historyApiRef,
      applySignaturesRef,
      setSignatureConfig,
      setPlacementMode,
      activateDrawMode: () => withBridge((api) => api.activateDrawMode(), true),
      deactivateDrawMode: () => {
        activation.current += 1;
        signatureApiRef.current?.deactivateTools();
        setPlacementMode(false);
      },
      activateSignaturePlacementMode: () =>
        withBridge((api) => {
          const ticket = ++activation.current;
          buildSignaturePreview(configRef.current)
            .then((preview) => {
              if (!preview || ticket !== activation.current) return;
              api.activateSignaturePlacementMode({ imageSrc: preview.dataUrl, imageSize: fitSignatureBox(preview.width, preview.height) });
            })
            .catch((error) => console.error('Failed to build signature preview:', error));
        }, true),
      activateDeleteMode: () => withBridge((api) => api.activateDeleteMode(), true),
      updateDrawSettings: (colour, width) => signatureApiRef.current?.updateDrawSettings(colour, width),
      undo: () => historyApiRef.current?.undo(),
      redo: () => historyApiRef.current?.redo(),
      storeImageData: (id, dataUrl) => void images.current.set(id, dataUrl),
      getImageData: (id) => images.current.get(id),
      setSignaturesApplied,
      setPlacementPreviewSize,
      setPlacedSignatures,
      setSignatureApiReady,
      setApplyingSignatures,
    }),
    [
      signatureConfig,
      isPlacementMode,
      signaturesApplied,
      placementPreviewSize,
      placedSignatures,
      isSignatureApiReady,
      isApplyingSignatures,
      signatureApiRef,
      annotationApiRef,
      historyApiRef,
      withBridge,
      setPlacementPreviewSize,
    ],
  );
  return <SignatureContext.Provider value={value}>{children}</SignatureContext.Provider>;
}

export function useSignature(): SignatureContextValue {
  const value = useContext(SignatureContext);
  if (!value) throw new Error('useSignature must be used within a SignatureProvider');
  return value;
}

/** The signing state when mounted inside its provider, else null (the viewer shown on its own). */
export function useOptionalSignature(): SignatureContextValue | null {
  return useContext(SignatureContext);
}
