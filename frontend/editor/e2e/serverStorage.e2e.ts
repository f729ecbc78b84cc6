// Server file storage and sharing through the real entry page and provider tree, against the storage stand-in:
// a three-version chain is stored, comes back whole in a fresh browser profile, is shared by link with and without
// its history, and a revoked link leaves the recipient's copy without its server fields.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import JSZip from 'jszip';
import { launchBrowser, serveStatic, standInToken, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';
import { textPagePdf } from './rawPdf';
// @ts-expect-error plain JavaScript module without types
import { startStorageStandIn, STORAGE_USERS } from '../../../tests/stand-ins/storage/server.mjs';

/** How long a poll waits for the app to catch up with the server. */
const WAIT = { timeout: 30_000 };

interface StandIn {
  origin: string;
  port: number;
  files: Map<number, { file: { name: string; bytes: Buffer }; historyBundle: { name: string; bytes: Buffer } | null }>;
  folders: Map<string, unknown>;
  sessionFor(user: string): string;
  close(): Promise<void>;
}

const labelPdf = (label: string): Buffer => textPagePdf(label);

interface Row {
  id: string;
  name: string;
  versionNumber: number;
  originalFileId: string;
  parentFileId?: string;
  isLeaf: boolean;
  text: string;
  remoteStorageId?: number;
  remoteShareToken?: string;
  remoteSharedViaLink?: boolean;
  remoteOwnedByCurrentUser?: boolean;
}

/** Every record of this browser's file store, oldest version first, with the label its PDF shows. */
function records(page: Page): Promise<Row[]> {
  return page.evaluate(
    () =>
      new Promise<Row[]>((resolve, reject) => {
        const open = indexedDB.open('vantorel-pdf-files');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const request = open.result.transaction('files').objectStore('files').getAll();
          request.onsuccess = async () => {
            const rows = await Promise.all(
              (request.result as Record<string, unknown>[]).map(async (r) => {
                const data = r.data instanceof Blob ? await r.data.arrayBuffer() : (r.data as ArrayBuffer);
                const text = /\((report v\d)\)/.exec(new TextDecoder('latin1').decode(data))?.[1] ?? '';
                return { ...(r as unknown as Row), data: undefined, text };
              }),
            );
            open.result.close();
            resolve(rows.sort((a, b) => a.versionNumber - b.versionNumber));
          };
          request.onerror = () => reject(request.error);
        };
      }),
  );
}

/** Writes records into this browser's file store; `bytes` becomes each record's data. */
async function putRecords(page: Page, rows: (Record<string, unknown> & { bytes?: number[] })[]): Promise<void> {
  await page.waitForFunction(async () => (await indexedDB.databases()).some((d) => d.name === 'vantorel-pdf-files' && d.version === 11));
  await page.evaluate(
    (rows) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open('vantorel-pdf-files');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction('files', 'readwrite');
          const store = tx.objectStore('files');
          for (const { bytes, ...row } of rows) {
            if (bytes) store.put({ ...row, data: new Uint8Array(bytes).buffer });
            else {
              const get = store.get(row.id as string);
              get.onsuccess = () => store.put({ ...get.result, ...row });
            }
          }
          tx.oncomplete = () => {
            db.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    rows,
  );
}

/** Writes a version history of `name` (one version per label) into this browser's file store, as tool runs leave it. */
async function seedChain(page: Page, name = 'report.pdf', labels = ['report v1', 'report v2', 'report v3']): Promise<void> {
  const ids = labels.map(() => crypto.randomUUID());
  const now = Date.now();
  await putRecords(
    page,
    labels.map((label, i) => {
      const bytes = [...labelPdf(label)];
      const time = now - 1000 * (labels.length - i);
      return {
        id: ids[i],
        fileId: ids[i],
        name,
        type: 'application/pdf',
        size: bytes.length,
        lastModified: time,
        createdAt: time,
        quickKey: `${name}|${bytes.length}|${time}`,
        bytes,
        versionNumber: i + 1,
        originalFileId: ids[0],
        parentFileId: i ? ids[i - 1] : undefined,
        isLeaf: i === labels.length - 1,
        toolHistory: ['compress', 'rotate', 'redact'].slice(0, i).map((toolId) => ({ toolId, timestamp: time })),
        derivedFromTool: i > 0,
        folderId: null,
      };
    }),
  );
}

/** A new version after `leaf`, as a tool run leaves it: the leaf's server fields carried over, the leaf no longer a leaf. */
async function addVersion(page: Page, leaf: Row, label: string): Promise<void> {
  const bytes = [...labelPdf(label)];
  const id = crypto.randomUUID();
  const time = Date.now();
  const { text: _text, ...fields } = leaf;
  await putRecords(page, [
    { id: leaf.id, isLeaf: false },
    {
      ...fields,
      id,
      fileId: id,
      size: bytes.length,
      lastModified: time,
      createdAt: time,
      quickKey: `${leaf.name}|${bytes.length}|${time}`,
      bytes,
      versionNumber: leaf.versionNumber + 1,
      parentFileId: leaf.id,
      isLeaf: true,
      toolHistory: [{ toolId: 'addText', timestamp: time }],
      derivedFromTool: true,
    },
  ]);
}

/** The labels of the versions in a stored body (a history bundle), in manifest order. */
async function bundleLabels(bytes: Buffer): Promise<string[]> {
  const zip = await JSZip.loadAsync(bytes);
  const manifest = JSON.parse(await zip.file('vantorel-share.json')!.async('string')) as { entries: { filePath: string }[] };
  return Promise.all(manifest.entries.map(async (e) => /\((report v\d)\)/.exec((await zip.file(e.filePath)!.async('nodebuffer')).toString('latin1'))?.[1] ?? ''));
}

describe('server file storage and sharing in the running app', () => {
  let server: StaticServer;
  let storage: StandIn;
  const browsers: Browser[] = [];

  /** A fresh browser profile signed in to the app and, at the stand-in, as `user`. */
  async function profile(user: string): Promise<Page> {
    const browser = await launchBrowser();
    browsers.push(browser);
    await installFakeShell(browser.context, { token: await standInToken(inject('trainingOrigin')), backendPort: storage.port });
    await browser.context.addCookies([{ name: 'storage_session', value: storage.sessionFor(user), url: storage.origin }]);
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    return page;
  }

  // The tests after the first three stand alone, each with users of its own ("carol3"), so a test run a second time
  // finds nothing the first run left at the stand-in: no second folder or file of the same name.
  let runs = 0;
  const own = (name: string) => `${name}${++runs}`;

  beforeAll(async () => {
    server = await serveStatic();
    const numbered = (STORAGE_USERS as string[]).flatMap((name) => Array.from({ length: 40 }, (_, i) => `${name}${i + 1}`));
    storage = await startStorageStandIn({ users: [...STORAGE_USERS, ...numbered] });
  });
  afterAll(async () => {
    for (const b of browsers) await b.close();
    await storage?.close();
    await server?.close();
  });

  const entry = (page: Page, name: string) => page.locator('[data-testid="files-entry"]', { hasText: name });
  async function addToWorkspace(page: Page, name: string) {
    await entry(page, name).getByRole('button', { name: 'File actions' }).click();
    await page.getByRole('menuitem', { name: 'Add to workspace' }).click();
    await expect.poll(() => page.url(), WAIT).toBe(server.url + '/');
  }

  const errors: string[] = [];
  let second: Page;

  it('stores a three-version chain through the bulk upload', async () => {
    // Ada's first browser holds three versions of report.pdf and stores the chain through the bulk upload.
    const first = await profile('ada');
    first.on('pageerror', (e) => errors.push(e.message));
    await first.goto(server.url + '/');
    await first.getByTestId('workbench-landing').waitFor();
    await seedChain(first);
    await first.goto(server.url + '/files?view=recent');
    await entry(first, 'report.pdf').click();
    await first.getByTestId('files-bulk').getByRole('button', { name: 'Add to Ludrin Rivor library…' }).click();
    const upload = first.getByRole('dialog', { name: 'Upload selected files' });
    await upload.getByText('1 files: report.pdf').waitFor();
    await upload.getByRole('button', { name: 'Upload to Server' }).click();
    await first.getByText('Uploaded to server').waitFor();
    await expect.poll(() => storage.files.size, WAIT).toBe(1);
    const stored = storage.files.get(1)!;
    expect(stored.file.name).toBe('report.pdf');
    expect(stored.file.bytes.toString('latin1')).toContain('(report v3)');
    expect(await bundleLabels(stored.historyBundle!.bytes)).toEqual(['report v1', 'report v2', 'report v3']);
    await expect.poll(async () => (await records(first)).map((r) => r.remoteStorageId), WAIT).toEqual([1, 1, 1]);
    await expect.poll(() => first.locator('[data-testid="files-entry"] [data-origin]').first().getAttribute('data-origin'), WAIT).toBe('cloud');

  });

  it('gets the whole chain back in a fresh browser profile', async () => {
    // A fresh profile lists the stored file and opens it with its whole chain.
    second = await profile('ada');
    second.on('pageerror', (e) => errors.push(e.message));
    await second.goto(server.url + '/files?view=cloud');
    await addToWorkspace(second, 'report.pdf');
    await expect
      .poll(async () => (await records(second)).map((r) => [r.versionNumber, r.text, r.isLeaf, r.remoteStorageId]), WAIT)
      .toEqual([
        [1, 'report v1', false, 1],
        [2, 'report v2', false, 1],
        [3, 'report v3', true, 1],
      ]);
    const chain = await records(second);
    expect(chain[1].parentFileId).toBe(chain[0].id);
    expect(chain[2].parentFileId).toBe(chain[1].id);
    expect(new Set(chain.map((r) => r.originalFileId))).toEqual(new Set([chain[0].id]));

  });

  it('shares by link without and with the history, and a revoked link leaves the copy without server fields', async () => {
    // Sharing from the viewer: a link without the history stores the current version alone.
    await second.getByTestId('workbench-bar').getByRole('button', { name: 'Share' }).click();
    const sharing = second.getByRole('dialog', { name: 'Manage Sharing' });
    const history = sharing.getByRole('checkbox', { name: /Include version history/ });
    expect(await history.isChecked()).toBe(false);
    await sharing.getByRole('button', { name: 'Generate Link' }).click();
    await sharing.getByTestId('share-link').first().waitFor();
    const plainLink = (await sharing.locator('.sharing__address').first().textContent())!;
    expect(plainLink).toMatch(new RegExp(`^${storage.origin}/share/`));
    expect(await bundleLabels(storage.files.get(1)!.historyBundle!.bytes)).toEqual(['report v3']);

    // Bob follows the link, finds the file among those shared with him and gets the current version only.
    const bob = await profile('bob');
    bob.on('pageerror', (e) => errors.push(e.message));
    await bob.goto(plainLink);
    await bob.getByText('Shared with you: report.pdf').waitFor();
    await bob.goto(server.url + '/files?view=shared');
    await addToWorkspace(bob, 'report.pdf');
    await expect.poll(async () => (await records(bob)).map((r) => [r.versionNumber, r.text, r.remoteSharedViaLink, r.remoteOwnedByCurrentUser]), WAIT).toEqual([[3, 'report v3', true, false]]);
    const plainToken = plainLink.split('/share/')[1];
    expect((await records(bob))[0].remoteShareToken).toBe(plainToken);

    // With the box ticked, a new link shares every version once the owner accepts that everyone gets the history,
    // and the link's activity shows Bob's visit.
    await sharing.getByText('Include version history', { exact: true }).click();
    await expect.poll(() => history.isChecked(), WAIT).toBe(true);
    await sharing.getByRole('button', { name: 'Generate Link' }).click();
    const change = second.getByRole('dialog', { name: 'Change what is shared?' });
    await change.getByText(/Continuing stores every earlier version/).waitFor();
    await change.getByRole('button', { name: 'Continue' }).click();
    await expect.poll(() => sharing.getByTestId('share-link').count(), WAIT).toBe(2);
    await expect.poll(async () => bundleLabels(storage.files.get(1)!.historyBundle!.bytes), WAIT).toEqual(['report v1', 'report v2', 'report v3']);
    const plainEntry = sharing.getByTestId('share-link').first();
    await plainEntry.getByRole('button', { name: 'View activity' }).click();
    await plainEntry.getByText('Views: 1').waitFor();
    await plainEntry.getByText('Downloads: 1').waitFor();
    expect(await plainEntry.locator('.sharing__activity li').allTextContents()).toEqual([
      expect.stringMatching(/· bob · Downloaded$/),
      expect.stringMatching(/· bob · Viewed$/),
    ]);

    // Revoking the first link: the owner confirms, and Bob's copy loses its server fields on his next pull.
    await sharing.getByTestId('share-link').first().getByRole('button', { name: 'Remove link' }).click();
    await second.getByRole('dialog', { name: 'Remove this share link?' }).getByRole('button', { name: 'Remove' }).click();
    await second.getByText('Share link removed').waitFor();
    await expect.poll(() => sharing.getByTestId('share-link').count(), WAIT).toBe(1);
    await bob.goto(server.url + '/files?view=recent');
    await expect.poll(async () => (await records(bob)).map((r) => [r.remoteStorageId, r.remoteShareToken, r.remoteSharedViaLink]), WAIT).toEqual([[undefined, undefined, false]]);
    await expect.poll(() => entry(bob, 'report.pdf').locator('[data-origin]').getAttribute('data-origin'), WAIT).toBe('local');

    expect(errors).toEqual([]);
  });

  /** Stores the browser's local files named `names` together through the Files page's bulk upload. */
  async function storeTogether(page: Page, names: string[]) {
    await page.goto(server.url + '/files?view=recent');
    for (const [i, name] of names.entries()) await entry(page, name).click(i ? { modifiers: ['Control'] } : undefined);
    await page.getByTestId('files-bulk').getByRole('button', { name: 'Add to Ludrin Rivor library…' }).click();
    const upload = page.getByRole('dialog', { name: 'Upload selected files' });
    await upload.getByRole('button', { name: 'Upload to Server' }).click();
    await page.getByText('Uploaded to server').first().waitFor();
  }
  const newestItem = () => Math.max(...storage.files.keys());

  it('shares with a named user, and an edit updated later stores the current version only', async () => {
    const [adaName, bobName] = [own('ada'), own('bob')];
    const ada = await profile(adaName);
    ada.on('pageerror', (e) => errors.push(e.message));
    await ada.goto(server.url + '/');
    await ada.getByTestId('workbench-landing').waitFor();
    await seedChain(ada, 'memo.pdf');
    await storeTogether(ada, ['memo.pdf']);
    const id = newestItem();
    expect(await bundleLabels(storage.files.get(id)!.historyBundle!.bytes)).toEqual(['report v1', 'report v2', 'report v3']);

    // Sharing with Bob (no link) cuts the stored item to the current version.
    await addToWorkspace(ada, 'memo.pdf');
    await ada.getByTestId('workbench-bar').getByRole('button', { name: 'Share' }).click();
    const sharing = ada.getByRole('dialog', { name: 'Manage Sharing' });
    await sharing.getByRole('textbox', { name: 'Username or email' }).fill(bobName);
    await sharing.getByRole('button', { name: 'Add user' }).click();
    await ada.getByText('User added to shared list.').waitFor();
    await expect.poll(async () => bundleLabels(storage.files.get(id)!.historyBundle!.bytes), WAIT).toEqual(['report v3']);
    await sharing.getByRole('button', { name: 'Close' }).last().click();

    // An edit makes a fourth version that carries the item's server fields; "Update on Server" sends it alone.
    const leaf = (await records(ada)).find((r) => r.isLeaf)!;
    await addVersion(ada, leaf, 'report v4');
    await ada.goto(server.url + '/files?view=recent');
    await entry(ada, 'memo.pdf').getByRole('button', { name: 'File actions' }).click();
    await ada.getByRole('menuitem', { name: /^(Add to workspace|Open)$/ }).click();
    await expect.poll(() => ada.url(), WAIT).toBe(server.url + '/');
    await ada.locator('.workbench-bar__views [data-view="fileEditor"]').click();
    const card = ada.locator('[data-testid="file-card"]', { hasText: 'memo.pdf' }).filter({ has: ada.locator('[aria-label="File actions"]') }).last();
    await card.getByRole('button', { name: 'File actions' }).click();
    await ada.getByRole('menuitem', { name: 'Update on Server' }).click();
    await ada.getByRole('dialog', { name: 'Upload to Server' }).getByRole('button', { name: 'Update on Server' }).click();
    await ada.getByText('Uploaded to server').first().waitFor();
    await expect.poll(async () => bundleLabels(storage.files.get(id)!.historyBundle!.bytes), WAIT).toEqual(['report v4']);

    // Bob reads the item back and gets the current version alone. His app learns that server storage is on only
    // after his Files page has listed this browser's own (no) files: the shared file still comes.
    const bob = await profile(bobName);
    bob.on('pageerror', (e) => errors.push(e.message));
    let answerConfig!: () => void;
    const configHeld = new Promise<void>((resolve) => (answerConfig = resolve));
    await bob.route(`${storage.origin}/api/v1/config/app-config`, async (route) => {
      await configHeld;
      await route.continue();
    });
    await bob.goto(server.url + '/files?view=shared');
    await bob.getByTestId('files-empty').getByText('This folder is empty').waitFor(WAIT);
    answerConfig();
    await addToWorkspace(bob, 'memo.pdf');
    await expect.poll(async () => (await records(bob)).map((r) => r.text), WAIT).toEqual(['report v4']);
    expect(errors).toEqual([]);
  });

  it('shares a file stored with others as the whole item, or as an item of its own, and the item keeps every file', async () => {
    const [adaName, bobName] = [own('ada'), own('bob')];
    const ada = await profile(adaName);
    ada.on('pageerror', (e) => errors.push(e.message));
    await ada.goto(server.url + '/');
    await ada.getByTestId('workbench-landing').waitFor();
    await seedChain(ada, 'alpha.pdf', ['report v5']);
    await seedChain(ada, 'beta.pdf', ['report v6', 'report v7']);
    await storeTogether(ada, ['alpha.pdf', 'beta.pdf']);
    const id = newestItem();
    const both = ['report v5', 'report v6', 'report v7'];
    expect((await bundleLabels(storage.files.get(id)!.historyBundle!.bytes)).sort()).toEqual(both);

    // Shared as a whole with Bob: both files stay, each at its current version.
    await addToWorkspace(ada, 'alpha.pdf');
    const share = () => ada.getByTestId('workbench-bar').getByRole('button', { name: 'Share' }).click();
    await share();
    const together = ada.getByRole('dialog', { name: 'Stored together with other files' });
    await together.getByRole('button', { name: 'Share all 2 files' }).click();
    const sharing = ada.getByRole('dialog', { name: 'Manage Sharing' });
    await sharing.getByRole('textbox', { name: 'Username or email' }).fill(bobName);
    await sharing.getByRole('button', { name: 'Add user' }).click();
    await ada.getByText('User added to shared list.').waitFor();
    await expect.poll(async () => (await bundleLabels(storage.files.get(id)!.historyBundle!.bytes)).sort(), WAIT).toEqual(['report v5', 'report v7']);
    expect(storage.files.get(id)!.file.name).toBe('shared-files.zip');
    await sharing.getByRole('button', { name: 'Close' }).last().click();

    // Shared alone: alpha goes into an item of its own, and the first item still holds both files.
    await share();
    await together.getByRole('button', { name: 'Share this file alone' }).click();
    await sharing.waitFor();
    await expect.poll(() => newestItem(), WAIT).toBe(id + 1);
    expect(await bundleLabels(storage.files.get(id + 1)!.historyBundle!.bytes)).toEqual(['report v5']);
    expect((await bundleLabels(storage.files.get(id)!.historyBundle!.bytes)).sort()).toEqual(['report v5', 'report v7']);
    const alpha = (await records(ada)).filter((r) => r.name === 'alpha.pdf').map((r) => r.remoteStorageId);
    expect(alpha.every((r) => r === id + 1)).toBe(true);
    expect(errors).toEqual([]);
  });

  it('deleting a server folder with "Also delete" deletes the files inside on the server', async () => {
    const carolName = own('carol');
    // Carol keeps two stored files in a server folder and a third at the root; this browser has never held them.
    const session = storage.sessionFor(carolName);
    const call = (path: string, init: RequestInit = {}) =>
      fetch(`${storage.origin}/api/v1/storage${path}`, { ...init, headers: { authorization: `Bearer ${session}`, ...init.headers } });
    const folderId = crypto.randomUUID();
    await call('/folders', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ id: folderId, name: 'Quarterly', parentFolderId: null }) });
    const store = async (name: string) => {
      const form = new FormData();
      form.append('file', new Blob([new Uint8Array(labelPdf('report v1'))], { type: 'application/pdf' }), name);
      return ((await (await call('/files', { method: 'POST', body: form })).json()) as { id: number }).id;
    };
    const inside = [await store('q1.pdf'), await store('q2.pdf')];
    const outside = await store('keep.pdf');
    await call('/files/folder', { method: 'PATCH', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ folderId, fileIds: inside }) });

    const carol = await profile(carolName);
    carol.on('pageerror', (e) => errors.push(e.message));
    await carol.goto(server.url + '/files');
    const folder = carol.locator('[data-testid="files-folder"]', { hasText: 'Quarterly' });
    await folder.getByText('2 items').waitFor(WAIT);
    await folder.getByRole('button', { name: 'Folder actions' }).click();
    await carol.getByRole('menuitem', { name: 'Delete' }).click();
    const question = carol.getByRole('dialog', { name: 'Delete folder?' });
    await question.getByText('Also delete 2 file(s) inside the folder').click();
    await question.getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => inside.filter((id) => storage.files.has(id)), WAIT).toEqual([]);
    expect(storage.files.has(outside)).toBe(true);
    await expect.poll(() => storage.folders.has(folderId), WAIT).toBe(false);
    expect(errors).toEqual([]);
  });

  it('a first start of the local server that fails still gives the stored files once a later start brings it up', async () => {
    const daveName = own('carol');
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(labelPdf('report v1'))], { type: 'application/pdf' }), 'late.pdf');
    await fetch(`${storage.origin}/api/v1/storage/files`, { method: 'POST', body: form, headers: { authorization: `Bearer ${storage.sessionFor(daveName)}` } });

    const dave = await profile(daveName);
    dave.on('pageerror', (e) => errors.push(e.message));
    // The shell's first start of the server fails; the app's configuration is asked for then and finds no server.
    await dave.context().addInitScript(() => {
      const shell = (window as unknown as { __VELUN__?: { core: { invoke: (command: string, args?: unknown) => Promise<unknown> } } }).__VELUN__;
      if (!shell) return;
      const invoke = shell.core.invoke;
      let failed = false;
      shell.core.invoke = async (command, args) => {
        if (command === 'start_backend' && !failed) {
          failed = true;
          throw 'The bundled runtime did not start';
        }
        return invoke(command, args);
      };
    });
    await dave.goto(server.url + '/files');
    await dave.locator('[data-testid="backend-status"][data-status="unhealthy"]').waitFor({ state: 'attached', ...WAIT });

    // A tool asks the server whether it runs: that starts the server again, and this time it comes up.
    await dave.locator('[data-rail-item="editor"]').click();
    await dave.getByTestId('tool-search').fill('Compress');
    await dave.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    await dave.locator('[data-testid="backend-status"][data-status="healthy"]').waitFor({ state: 'attached', ...WAIT });
    await dave.locator('[data-rail-item="files"]').click();
    await entry(dave, 'late.pdf').waitFor(WAIT);
    expect(errors).toEqual([]);
  });
  it('"Add to Ludrin Rivor library…" picks a server folder in the chooser, made there or opened, and stores the history in it; chosen back, the file comes with it', async () => {
    const carolName = own('carol');
    const carol = await profile(carolName);
    carol.on('pageerror', (e) => errors.push(e.message));
    await carol.goto(server.url + '/');
    await carol.getByTestId('workbench-landing').waitFor();
    await seedChain(carol, 'plan.pdf', ['report v1', 'report v2']);
    await seedChain(carol, 'draft.pdf', ['report v3']);
    await carol.goto(server.url + '/files?view=recent');
    const addToLibrary = async (name: string) => {
      await entry(carol, name).getByRole('button', { name: 'File actions' }).click();
      await carol.getByRole('menuitem', { name: 'Add to Ludrin Rivor library…' }).click();
    };

    // The chooser in destination mode: the library alone, no sources of files, a folder made on the server.
    await addToLibrary('plan.pdf');
    const chooser = carol.getByRole('dialog', { name: 'Add to Ludrin Rivor library…' });
    await chooser.getByText('Choose a folder, or add here.').waitFor();
    expect(await chooser.getByRole('group', { name: 'File views' }).getByRole('button').allTextContents()).toEqual(['Ludrin Rivor library']);
    expect(await chooser.getByRole('button', { name: 'From your computer' }).count()).toBe(0);
    await chooser.getByRole('button', { name: 'New folder' }).click();
    await chooser.getByRole('textbox', { name: 'Folder name' }).fill('Contracts');
    await chooser.getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => [...storage.folders.values()].filter((f) => (f as { owner: string }).owner === carolName).map((f) => (f as { name: string }).name), WAIT).toEqual(['Contracts']);
    const folderId = ([...storage.folders.values()] as { id: string; owner: string }[]).find((f) => f.owner === carolName)!.id;
    await expect.poll(() => chooser.getByTestId('chooser-crumbs').locator('li').allTextContents(), WAIT).toEqual(['All files', 'Contracts']);
    await chooser.getByRole('button', { name: 'Add here' }).click();
    await chooser.waitFor({ state: 'detached' });

    // The whole chain is stored, in that folder, and the browser's records know their stored copy.
    const itemNamed = (name: string) => [...storage.files.entries()].find(([, f]) => f.file.name === name && (f as { owner?: string }).owner === carolName);
    await expect.poll(() => (itemNamed('plan.pdf')?.[1] as { folderId?: string } | undefined)?.folderId, WAIT).toBe(folderId);
    expect(await bundleLabels(itemNamed('plan.pdf')![1].historyBundle!.bytes)).toEqual(['report v1', 'report v2']);
    await expect
      .poll(async () => (await records(carol)).filter((r) => r.name === 'plan.pdf').map((r) => r.remoteStorageId), WAIT)
      .toEqual([itemNamed('plan.pdf')![0], itemNamed('plan.pdf')![0]]);

    // A second file goes into the folder that now exists: the file already there is shown but cannot be chosen.
    await addToLibrary('draft.pdf');
    await chooser.locator('[data-testid="chooser-folder"]', { hasText: 'Contracts' }).click();
    const there = chooser.locator('[data-testid="chooser-entry"]', { hasText: 'plan.pdf' });
    await there.waitFor(WAIT);
    expect(await there.getAttribute('aria-disabled')).toBe('true');
    await chooser.getByRole('button', { name: 'Add here' }).click();
    await chooser.waitFor({ state: 'detached' });
    await expect.poll(() => (itemNamed('draft.pdf')?.[1] as { folderId?: string } | undefined)?.folderId, WAIT).toBe(folderId);

    // In a fresh profile, the stored file chosen in the chooser comes with its whole history, the newest version open.
    const fresh = await profile(carolName);
    fresh.on('pageerror', (e) => errors.push(e.message));
    await fresh.goto(server.url + '/');
    await fresh.getByRole('button', { name: 'Add Files', exact: true }).click();
    const adding = fresh.getByTestId('file-chooser');
    await adding.locator('[data-testid="chooser-entry"]', { hasText: 'plan.pdf' }).click(WAIT);
    await fresh.getByRole('button', { name: 'Add 1 file' }).click();
    await adding.waitFor({ state: 'detached' });
    await expect
      .poll(async () => (await records(fresh)).map((r) => [r.versionNumber, r.text, r.isLeaf, r.remoteStorageId]), WAIT)
      .toEqual([
        [1, 'report v1', false, itemNamed('plan.pdf')![0]],
        [2, 'report v2', true, itemNamed('plan.pdf')![0]],
      ]);
    const leaf = (await records(fresh)).find((r) => r.isLeaf)!;
    await expect.poll(() => fresh.getAttribute('[data-testid="viewer-host"]', 'data-document-id'), { timeout: 30_000 }).toBe(leaf.id);
    expect(errors).toEqual([]);
  });
});
