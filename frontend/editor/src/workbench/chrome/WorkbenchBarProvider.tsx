import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { mergeButtons, removeButtons, type WorkbenchBarButton } from './workbenchBarModel';

export interface ViewFileActions {
  getExportFiles?: () => Promise<File[] | null> | File[] | null;
  onClose?: () => void;
}

export interface WorkbenchBarValue {
  buttons: WorkbenchBarButton[];
  actions: Record<string, () => void>;
  allButtonsDisabled: boolean;
  setAllButtonsDisabled: (value: boolean) => void;
  viewFileActions: ViewFileActions | null;
  setViewFileActions: (value: ViewFileActions | null) => void;
  register: (buttons: WorkbenchBarButton[]) => void;
  unregister: (ids: string[]) => void;
  setAction: (id: string, fn?: () => void) => void;
  clear: () => void;
}

const WorkbenchBarContext = createContext<WorkbenchBarValue | null>(null);

/** The buttons and file actions of the bar above the workbench view. */
export function WorkbenchBarProvider({ children }: { children?: ReactNode }) {
  const [buttons, setButtons] = useState<WorkbenchBarButton[]>([]);
  const [actions, setActions] = useState<Record<string, () => void>>({});
  const [allButtonsDisabled, setAllButtonsDisabled] = useState(false);
  const [viewFileActions, setViewFileActions] = useState<ViewFileActions | null>(null);
  const register = useCallback((incoming: WorkbenchBarButton[]) => setButtons((b) => mergeButtons(b, incoming)), []);
  const unregister = useCallback((ids: string[]) => {
    setButtons((b) => removeButtons(b, ids));
    setActions((a) => Object.fromEntries(Object.entries(a).filter(([id]) => !ids.includes(id))));
  }, []);
  const setAction = useCallback((id: string, fn?: () => void) => {
    setActions((a) => {
      if (a[id] === fn) return a;
      const next = { ...a };
      if (fn) next[id] = fn;
      else delete next[id];
      return next;
    });
  }, []);
  const clear = useCallback(() => {
    setButtons([]);
    setActions({});
  }, []);
  const value = useMemo(
    () => ({ buttons, actions, allButtonsDisabled, setAllButtonsDisabled, viewFileActions, setViewFileActions, register, unregister, setAction, clear }),
    [buttons, actions, allButtonsDisabled, viewFileActions, register, unregister, setAction, clear],
  );
  return <WorkbenchBarContext.Provider value={value}>{children}</WorkbenchBarContext.Provider>;
}

/** The bar, or null outside its provider (a viewer shown on its own has no bar). */
export function useWorkbenchBarOptional(): WorkbenchBarValue | null {
  return useContext(WorkbenchBarContext);
}

export function useWorkbenchBar(): WorkbenchBarValue {
  const value = useContext(WorkbenchBarContext);
  if (!value) throw new Error('useWorkbenchBar must be used within WorkbenchBarProvider');
  return value;
}

/** Registers `buttons` (with their actions) while the calling panel is mounted. The actions may be new functions on
 *  every render: the bar calls the latest ones through stable wrappers. */
export function useWorkbenchBarButtons(buttons: WorkbenchBarButton[], actions: Record<string, () => void> = {}) {
  const { register, unregister, setAction } = useWorkbenchBar();
  const latestActions = useRef(actions);
  latestActions.current = actions;
  const ids = buttons.map((b) => b.id).join('\n');
  const actionIds = Object.keys(actions).sort().join('\n');
  useEffect(() => {
    register(buttons);
    // Re-registers when the button fields change; the merge keeps the list stable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [register, JSON.stringify(buttons.map(({ render: _r, icon: _i, ...rest }) => rest))]);
  useEffect(() => {
    const wired = actionIds ? actionIds.split('\n') : [];
    for (const id of wired) setAction(id, () => latestActions.current[id]?.());
    return () => {
      for (const id of wired) setAction(id);
    };
  }, [setAction, actionIds]);
  useEffect(() => () => unregister(ids.split('\n')), [unregister, ids]);
}
