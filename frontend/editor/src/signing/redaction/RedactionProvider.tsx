// The shared redaction state: the redact tool's panel and the viewer's redaction mode meet here.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from 'react';
import { useViewerOptional } from '../../viewer/context';
import type { RedactionTracker } from '../../viewer/context/handles';
import { useNavigationActionsOptional } from '../../workbench/navigation/NavigationContext';
import type { RedactParameters } from '../../tools/redact/redactTool';

export type RedactionType = 'redactSelection' | 'marqueeRedact';

export interface RedactionState {
  redactionConfig: RedactParameters | null;
  isRedactionMode: boolean;
  redactionsApplied: boolean;
  pendingCount: number;
  activeType: RedactionType | null;
  isRedacting: boolean;
  isBridgeReady: boolean;
  manualRedactColor: string;
}

export interface RedactionContextValue extends RedactionState {
  redactionApiRef: MutableRefObject<RedactionTracker | null>;
  setRedactionConfig: (config: RedactParameters | null) => void;
  setRedactionMode: (on: boolean) => void;
  setRedactionsApplied: (applied: boolean) => void;
  setPendingCount: (count: number) => void;
  setActiveType: (type: RedactionType | null) => void;
  setIsRedacting: (on: boolean) => void;
  setManualRedactColor: (color: string) => void;
  activateRedact: () => void;
  activateManualRedact: () => void;
  activateTextSelection: () => void;
  activateMarquee: () => void;
  deactivateRedact: () => void;
  commitAllPending: () => Promise<void>;
}

export const initialRedactionState: RedactionState = {
  redactionConfig: null,
  isRedactionMode: false,
  redactionsApplied: false,
  pendingCount: 0,
  activeType: null,
  isRedacting: false,
  isBridgeReady: false,
  manualRedactColor: '#000000',
};

const RedactionContext = createContext<RedactionContextValue | null>(null);

/** How often the viewer's pending marks are counted while redaction mode is on. */
const PENDING_POLL_MS = 250;
const EMPTY_REF: MutableRefObject<RedactionTracker | null> = { current: null };

/** Whether the redaction work should keep the workbench marked unsaved, and whether to clear a mark it set. */
export function unsavedMark(pendingCount: number, applied: boolean, isRedactionMode: boolean, markSet: boolean): 'set' | 'clear' | null {
  if (pendingCount > 0 || applied) return markSet ? null : 'set';
  return markSet && isRedactionMode ? 'clear' : null;
}

export function RedactionProvider({ children }: { children?: ReactNode }) {
  const viewer = useViewerOptional();
  const navigation = useNavigationActionsOptional();
  const redactionApiRef = viewer?.redactionTrackerRef ?? EMPTY_REF;
  const [state, setState] = useState<RedactionState>(initialRedactionState);
  const markSet = useRef(false);
  const set = useCallback(<K extends keyof RedactionState>(key: K, value: RedactionState[K]) => {
    setState((s) => (s[key] === value ? s : { ...s, [key]: value }));
  }, []);

  // The bridge comes and goes with the viewer's document; the count of pending marks follows the engine.
  useEffect(() => {
    const tick = () => {
      const bridge = redactionApiRef.current;
      set('isBridgeReady', !!bridge);
      set('pendingCount', bridge ? bridge.getPendingCount() : 0);
    };
    tick();
    const timer = setInterval(tick, PENDING_POLL_MS);
    return () => clearInterval(timer);
  }, [redactionApiRef, set]);

  useEffect(() => {
    const decision = unsavedMark(state.pendingCount, state.redactionsApplied, state.isRedactionMode, markSet.current);
    if (decision === 'set') {
      markSet.current = true;
      navigation?.setHasUnsavedChanges(true);
    } else if (decision === 'clear') {
      markSet.current = false;
      navigation?.setHasUnsavedChanges(false);
    }
  }, [state.pendingCount, state.redactionsApplied, state.isRedactionMode, navigation]);

  // A change of the shown file ends the kind of marking in use.
  const activeFileId = viewer?.activeFileId ?? null;
  useEffect(() => set('activeType', null), [activeFileId, set]);

  const value = useMemo<RedactionContextValue>(() => {
    const bridge = () => redactionApiRef.current;
    const enable = () => {
      const b = bridge();
      if (!b) return false;
      if (!b.isRedactActive()) b.enableRedact();
      return true;
    };
    return {
      ...state,
      redactionApiRef,
      setRedactionConfig: (v) => set('redactionConfig', v),
      setRedactionMode: (v) => set('isRedactionMode', v),
      setRedactionsApplied: (v) => set('redactionsApplied', v),
      setPendingCount: (v) => set('pendingCount', v),
      setActiveType: (v) => set('activeType', v),
      setIsRedacting: (v) => set('isRedacting', v),
      setManualRedactColor: (v) => set('manualRedactColor', v),
      activateRedact: () => void enable(),
      activateManualRedact: () => void enable(),
      activateTextSelection: () => {
        if (enable()) set('activeType', 'redactSelection');
      },
      activateMarquee: () => {
        if (enable()) set('activeType', 'marqueeRedact');
      },
      deactivateRedact: () => {
        const b = bridge();
        if (!b) return;
        try {
          if (b.isRedactActive()) b.endRedact();
        } catch (error) {
          console.warn('Failed to leave redaction mode:', error);
        }
      },
      commitAllPending: async () => {
        const b = bridge();
        if (!b) return;
        await b.commitAllPending();
        setState((s) => ({ ...s, redactionsApplied: true, pendingCount: b.getPendingCount() }));
      },
    };
  }, [state, redactionApiRef, set]);

  return <RedactionContext.Provider value={value}>{children}</RedactionContext.Provider>;
}

export function useRedaction(): RedactionContextValue {
  const value = useContext(RedactionContext);
  if (!value) throw new Error('useRedaction must be used within a RedactionProvider');
  return value;
}

/** The redaction state for readers that may sit outside the provider. */
export function useRedactionSummary(): RedactionState & { hasRedactionConfig: boolean } {
  const value = useContext(RedactionContext);
  const s = value ?? initialRedactionState;
  return {
    redactionConfig: s.redactionConfig,
    isRedactionMode: s.isRedactionMode,
    redactionsApplied: s.redactionsApplied,
    pendingCount: s.pendingCount,
    activeType: s.activeType,
    isRedacting: s.isRedacting,
    isBridgeReady: s.isBridgeReady,
    manualRedactColor: s.manualRedactColor,
    hasRedactionConfig: !!s.redactionConfig,
  };
}
