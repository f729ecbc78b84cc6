import { useEffect } from 'react';

function isFileInput(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement && target.type === 'file';
}

/**
 * Calls start once, at the first sign that a document is coming: a file dragged over the window, or a
 * click on or focus of a file input. (The first file in the workbench calls start directly.)
 */
export function useEngineWarmupTriggers(start: () => void): void {
  useEffect(() => {
    let started = false;
    const fire = () => {
      if (started) return;
      started = true;
      remove();
      start();
    };
    const onDrag = (e: DragEvent) => {
      if (e.dataTransfer?.types?.includes('Files')) fire();
    };
    const onInput = (e: Event) => {
      if (isFileInput(e.target)) fire();
    };
    const remove = () => {
      window.removeEventListener('dragover', onDrag, true);
      window.removeEventListener('dragenter', onDrag, true);
      document.removeEventListener('click', onInput, true);
      document.removeEventListener('focusin', onInput, true);
    };
    window.addEventListener('dragover', onDrag, true);
    window.addEventListener('dragenter', onDrag, true);
    document.addEventListener('click', onInput, true);
    document.addEventListener('focusin', onInput, true);
    return remove;
  }, [start]);
}
