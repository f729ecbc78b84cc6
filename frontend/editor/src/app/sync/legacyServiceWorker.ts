const LEGACY_WORKER = '/sw-folder-retry.js';

function runsLegacyWorker(registration: ServiceWorkerRegistration): boolean {
  const workers = [registration.active, registration.waiting, registration.installing].filter(
    (w): w is ServiceWorker => w !== null,
  );
  return workers.length > 0 && workers.every((w) => new URL(w.scriptURL).pathname.endsWith(LEGACY_WORKER));
}

/** Unregisters the folder-retry service worker that earlier versions installed. */
export async function retireLegacyServiceWorker(container = navigator.serviceWorker): Promise<void> {
  if (!container) return;
  try {
    const registrations = await container.getRegistrations();
    await Promise.all(registrations.filter(runsLegacyWorker).map((r) => r.unregister()));
  } catch (error) {
    console.warn('Could not retire the legacy folder retry worker', error);
  }
}
