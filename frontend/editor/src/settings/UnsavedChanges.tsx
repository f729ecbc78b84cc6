import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../app/kit';

export interface UnsavedChangesValue {
  isDirty: boolean;
  setIsDirty: (dirty: boolean) => void;
  /** Answers true when the caller may go on: nothing is unsaved, or the user chose to discard it. */
  confirmIfDirty: () => Promise<boolean>;
  markClean: () => void;
}

const UnsavedChangesContext = createContext<UnsavedChangesValue | null>(null);

/** Keeps the settings page's dirty flag and asks before unsaved input is left behind. */
export function UnsavedChangesProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const [isDirty, setIsDirty] = useState(false);
  const [asking, setAsking] = useState(false);
  const answer = useRef<((go: boolean) => void) | null>(null);
  const dirty = useRef(false);
  dirty.current = isDirty;

  const settle = useCallback((go: boolean) => {
    if (go) setIsDirty(false);
    setAsking(false);
    answer.current?.(go);
    answer.current = null;
  }, []);
  const confirmIfDirty = useCallback(() => {
    if (!dirty.current) return Promise.resolve(true);
    setAsking(true);
    return new Promise<boolean>((resolve) => {
      answer.current = resolve;
    });
  }, []);
  const markClean = useCallback(() => setIsDirty(false), []);
  const value = useMemo(() => ({ isDirty, setIsDirty, confirmIfDirty, markClean }), [isDirty, confirmIfDirty, markClean]);

  return (
    <UnsavedChangesContext.Provider value={value}>
      {children}
      <Modal
        open={asking}
        onClose={() => settle(false)}
        width="sm"
        title={t('settingsPage.unsaved.title', 'Unsaved Changes')}
        footer={
          <>
            <Button variant="secondary" onClick={() => settle(false)}>
              {t('settingsPage.unsaved.keep', 'Keep Editing')}
            </Button>
            <Button onClick={() => settle(true)} data-testid="settings-discard-changes">
              {t('settingsPage.unsaved.discard', 'Discard Changes')}
            </Button>
          </>
        }
      >
        <p>{t('settingsPage.unsaved.body', 'You have unsaved changes. Do you want to discard them?')}</p>
      </Modal>
    </UnsavedChangesContext.Provider>
  );
}

export function useUnsavedChanges(): UnsavedChangesValue {
  const value = useContext(UnsavedChangesContext);
  if (!value) throw new Error('useUnsavedChanges must be used within an UnsavedChangesProvider');
  return value;
}
