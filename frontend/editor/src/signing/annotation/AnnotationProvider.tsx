// Where the annotation panel and the viewer's annotation handle meet.
import { createContext, useContext, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { useViewerOptional } from '../../viewer/context';
import type { AnnotationAPI, AnnotationStyleOptions } from '../../viewer/context/handles';

export type ActivateAnnotationTool = (toolId: string, options?: AnnotationStyleOptions) => void;

export interface AnnotationContextValue {
  annotationApiRef: MutableRefObject<AnnotationAPI | null>;
  activateAnnotationToolRef: MutableRefObject<ActivateAnnotationTool | null>;
  activeAnnotationToolId: string;
  setActiveAnnotationToolId: (id: string) => void;
}

const AnnotationContext = createContext<AnnotationContextValue | null>(null);
const EMPTY_REF: MutableRefObject<AnnotationAPI | null> = { current: null };

export function AnnotationProvider({ children }: { children?: ReactNode }) {
  const viewer = useViewerOptional();
  const annotationApiRef = viewer?.annotationApiRef ?? EMPTY_REF;
  const activateAnnotationToolRef = useRef<ActivateAnnotationTool | null>(null);
  const [activeAnnotationToolId, setActiveAnnotationToolId] = useState('select');
  const value = useMemo(
    () => ({ annotationApiRef, activateAnnotationToolRef, activeAnnotationToolId, setActiveAnnotationToolId }),
    [annotationApiRef, activeAnnotationToolId],
  );
  return <AnnotationContext.Provider value={value}>{children}</AnnotationContext.Provider>;
}

export function useAnnotation(): AnnotationContextValue {
  const value = useContext(AnnotationContext);
  if (!value) throw new Error('useAnnotation must be used within an AnnotationProvider');
  return value;
}
