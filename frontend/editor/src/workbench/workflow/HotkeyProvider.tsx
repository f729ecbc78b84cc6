import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useToolWorkflow } from './ToolWorkflowContext';
import {
  defaultHotkeys,
  detectMac,
  effectiveHotkeys,
  eventMatches,
  getDisplayParts,
  HOTKEYS_STORAGE_KEY,
  isBindingAvailable,
  isTypingTarget,
  readStoredHotkeys,
  sameBinding,
  type HotkeyBinding,
} from './hotkeys';

export interface HotkeyContextValue {
  hotkeys: Record<string, HotkeyBinding>;
  defaults: Record<string, HotkeyBinding>;
  isMac: boolean;
  updateHotkey: (id: string, binding: HotkeyBinding) => void;
  resetHotkey: (id: string) => void;
  isBindingAvailable: (binding: HotkeyBinding, forId: string) => boolean;
  pauseHotkeys: () => void;
  resumeHotkeys: () => void;
  areHotkeysPaused: boolean;
  getDisplayParts: (binding: HotkeyBinding) => string[];
}

const HotkeyContext = createContext<HotkeyContextValue | null>(null);

/** Keyboard shortcuts that select tools, with the user's own bindings kept per browser. */
export function HotkeyProvider({ children }: { children?: ReactNode }) {
  const { toolRegistry, handleToolSelect } = useToolWorkflow();
  const isMac = useMemo(() => detectMac(navigator.platform ?? '', navigator.userAgent ?? ''), []);
  const defaults = useMemo(() => defaultHotkeys(toolRegistry, isMac), [toolRegistry, isMac]);
  const [stored, setStored] = useState(() => readStoredHotkeys(localStorage));
  const [paused, setPaused] = useState(false);

  // Bindings of tools that are no longer offered are dropped.
  useEffect(() => {
    setStored((current) => {
      const kept = Object.fromEntries(Object.entries(current).filter(([id]) => id in toolRegistry));
      return Object.keys(kept).length === Object.keys(current).length ? current : kept;
    });
  }, [toolRegistry]);
  const firstWrite = useRef(true);
  useEffect(() => {
    if (firstWrite.current && localStorage.getItem(HOTKEYS_STORAGE_KEY) === null) {
      firstWrite.current = false;
      return;
    }
    firstWrite.current = false;
    localStorage.setItem(HOTKEYS_STORAGE_KEY, JSON.stringify(stored));
  }, [stored]);

  const hotkeys = useMemo(() => effectiveHotkeys(defaults, stored, Object.keys(toolRegistry)), [defaults, stored, toolRegistry]);

  const updateHotkey = useCallback(
    (id: string, binding: HotkeyBinding) =>
      setStored(({ [id]: _old, ...rest }) => (sameBinding(binding, defaults[id]) ? rest : { ...rest, [id]: binding })),
    [defaults],
  );
  const resetHotkey = useCallback((id: string) => setStored(({ [id]: _old, ...rest }) => rest), []);

  const latest = useRef({ hotkeys, handleToolSelect, paused });
  latest.current = { hotkeys, handleToolSelect, paused };
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (latest.current.paused || event.repeat || isTypingTarget(event.target)) return;
      const hit = Object.entries(latest.current.hotkeys).find(([, binding]) => eventMatches(event, binding));
      if (!hit) return;
      event.preventDefault();
      event.stopPropagation();
      latest.current.handleToolSelect(hit[0]);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, []);

  const value = useMemo<HotkeyContextValue>(
    () => ({
      hotkeys,
      defaults,
      isMac,
      updateHotkey,
      resetHotkey,
      isBindingAvailable: (binding, forId) => isBindingAvailable(hotkeys, binding, forId),
      pauseHotkeys: () => setPaused(true),
      resumeHotkeys: () => setPaused(false),
      areHotkeysPaused: paused,
      getDisplayParts: (binding) => getDisplayParts(binding, isMac),
    }),
    [hotkeys, defaults, isMac, updateHotkey, resetHotkey, paused],
  );
  return <HotkeyContext.Provider value={value}>{children}</HotkeyContext.Provider>;
}

export function useHotkeys(): HotkeyContextValue {
  const value = useContext(HotkeyContext);
  if (!value) throw new Error('useHotkeys must be used within a HotkeyProvider');
  return value;
}
