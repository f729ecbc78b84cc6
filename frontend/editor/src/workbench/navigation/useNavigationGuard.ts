import { useEffect, useRef } from 'react';
import { useNavigationActions, type NavigationWarningHandlers } from './NavigationContext';

/** Registers a view's unsaved-changes checker and warning handlers while the calling component is mounted. */
export function useNavigationGuard(hasUnsavedChanges: () => boolean, handlers?: NavigationWarningHandlers) {
  const { registerUnsavedChangesChecker, unregisterUnsavedChangesChecker, registerNavigationWarningHandlers, unregisterNavigationWarningHandlers } =
    useNavigationActions();
  const latest = useRef({ hasUnsavedChanges, handlers });
  latest.current = { hasUnsavedChanges, handlers };
  useEffect(() => {
    registerUnsavedChangesChecker(() => latest.current.hasUnsavedChanges());
    registerNavigationWarningHandlers({
      onApplyAndContinue: latest.current.handlers?.onApplyAndContinue && (() => latest.current.handlers?.onApplyAndContinue?.()),
      onDiscardAndContinue: latest.current.handlers?.onDiscardAndContinue && (() => latest.current.handlers?.onDiscardAndContinue?.()),
      onExportAndContinue: latest.current.handlers?.onExportAndContinue && (() => latest.current.handlers?.onExportAndContinue?.()),
    });
    return () => {
      unregisterUnsavedChangesChecker();
      unregisterNavigationWarningHandlers();
    };
  }, [registerUnsavedChangesChecker, unregisterUnsavedChangesChecker, registerNavigationWarningHandlers, unregisterNavigationWarningHandlers]);
}
