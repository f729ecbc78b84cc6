const pending = new Map<string, Promise<void>>();

/**
 * Loads a script once per page: concurrent requests share one load, an element already present with the id is
 * reused, and a failed element is removed so that a later call may try again.
 */
export function loadScript(src: string, id: string): Promise<void> {
  const running = pending.get(id);
  if (running) return running;
  const existing = document.getElementById(id) as HTMLScriptElement | null;
  if (existing && existing.dataset.loaded === 'true') return Promise.resolve();
  const load = new Promise<void>((resolve, reject) => {
    const script = existing ?? document.createElement('script');
    const fail = () => {
      script.remove();
      pending.delete(id);
      reject(new Error(`Failed to load script: ${src}`));
    };
    script.addEventListener('load', () => {
      script.dataset.loaded = 'true';
      resolve();
    });
    script.addEventListener('error', fail);
    if (!existing) {
      script.id = id;
      script.src = src;
      script.async = true;
      document.head.appendChild(script);
    }
  });
  pending.set(id, load);
  return load;
}
