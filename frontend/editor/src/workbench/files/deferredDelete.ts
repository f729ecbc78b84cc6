// Deleting files kept only in this browser waits a few seconds with an Undo, then happens.
import { useSyncExternalStore } from 'react';
import i18n from '../../app/i18n/instance';
import { dismissToast, showToast } from '../../app/toast';

export const DELETE_UNDO_MS = 5000;

let pending: ReadonlySet<string> = new Set();
const listeners = new Set<() => void>();

function setPending(next: Set<string>) {
  pending = next;
  listeners.forEach((l) => l());
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};

/** Ids waiting for their delete: the listings leave them out. */
export function usePendingDeletes(): ReadonlySet<string> {
  return useSyncExternalStore(subscribe, () => pending, () => pending);
}

/**
 * Hides `ids` at once and deletes them after `delayMs` unless the toast's Undo is pressed first. Answers a promise
 * that settles with true once deleted, false when undone.
 */
export function deleteWithUndo(ids: string[], names: string[], remove: () => Promise<void>, delayMs = DELETE_UNDO_MS): Promise<boolean> {
  setPending(new Set([...pending, ...ids]));
  const release = () => setPending(new Set([...pending].filter((id) => !ids.includes(id))));
  return new Promise((resolve, reject) => {
    let toastId = '';
    const timer = setTimeout(() => {
      dismissToast(toastId);
      remove().then(
        () => {
          release();
          resolve(true);
        },
        (error) => {
          release();
          showToast({ alertType: 'error', title: i18n.t('filesPage.deleteFilesError', 'Could not delete. Try again.') });
          reject(error);
        },
      );
    }, delayMs);
    toastId = showToast({
      alertType: 'neutral',
      title:
        names.length === 1
          ? i18n.t('filesPage.deletedOne', 'Deleted {{name}}', { name: names[0] })
          : i18n.t('filesPage.deletedMany', 'Deleted {{count}} files', { count: names.length }),
      buttonText: i18n.t('filesPage.undo', 'Undo'),
      durationMs: delayMs,
      buttonCallback: () => {
        clearTimeout(timer);
        dismissToast(toastId);
        release();
        resolve(false);
      },
    });
  });
}
