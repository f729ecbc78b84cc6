import type { Page } from 'playwright-core';

// Reading the viewer's page and the stored versions of a workbench file from a browser test.

/** The page element's box and the pixels per point it is drawn at, once the start zoom has settled. */
export async function pageBox(page: Page, pageWidthPt: number, index = 0) {
  const read = async () => (await page.locator(`[data-page-index="${index}"]`).boundingBox())!;
  let box = await read();
  for (let tries = 0; tries < 20; tries++) {
    await page.waitForTimeout(250);
    const again = await read();
    if (again.x === box.x && again.y === box.y && again.width === box.width) break;
    box = again;
  }
  return { ...box, scale: box.width / pageWidthPt };
}

/**
 * The stored bytes (base64) of the newest leaf version, at least `minVersion`, of the workbench file whose name
 * contains `name`, once one exists. The browser's storage outlives a test: name the file the test made.
 */
export function newestVersion(page: Page, name = '', minVersion = 2): Promise<string | null> {
  return page.evaluate(
    ([min, wanted]) =>
      new Promise<string | null>((resolve) => {
        const open = indexedDB.open('vantorel-pdf-files');
        open.onerror = () => resolve(null);
        open.onsuccess = () => {
          const db = open.result;
          const all = db.transaction('files', 'readonly').objectStore('files').getAll();
          all.onsuccess = async () => {
            const records = (all.result as Array<{ name: string; versionNumber: number; isLeaf: boolean; data: Blob | ArrayBuffer }>).filter(
              (r) => r.versionNumber >= min && r.isLeaf && r.name.includes(wanted),
            );
            db.close();
            if (records.length === 0) return resolve(null);
            records.sort((a, b) => b.versionNumber - a.versionNumber);
            const data = records[0].data;
            const bytes = new Uint8Array(data instanceof Blob ? await data.arrayBuffer() : data);
            let text = '';
            for (const b of bytes) text += String.fromCharCode(b);
            resolve(btoa(text));
          };
          all.onerror = () => resolve(null);
        };
      }),
    [minVersion, name] as const,
  );
}
