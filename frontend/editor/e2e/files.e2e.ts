// The Files page, the file chooser and the file editor through the real entry page and provider tree.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import JSZip from 'jszip';
import { openAppPage, useSignedInApp } from './harness';
import { textPagePdf } from './rawPdf';

const labelPdf = (label: string): Buffer => textPagePdf(label);

const pdf = (name: string) => ({ name, buffer: labelPdf(name), mimeType: 'application/pdf' });

const entryNames = (page: Page) => page.locator('[data-testid="files-entry"] .files-entry__name').allTextContents();
const folderOfPage = (page: Page) => page.getAttribute('[data-testid="files-page"]', 'data-folder');

async function newFolder(page: Page, name: string) {
  const before = await folderOfPage(page);
  await page.locator('.files-toolbar').getByRole('button', { name: 'New folder' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('textbox', { name: 'Folder name' }).fill(name);
  await dialog.getByRole('button', { name: 'Create' }).click();
  await expect.poll(() => folderOfPage(page)).not.toBe(before);
  return (await folderOfPage(page))!;
}

async function upload(page: Page, names: string[]) {
  const chooser = page.waitForEvent('filechooser');
  await page.locator('.files-toolbar').getByRole('button', { name: 'Upload' }).click();
  await (await chooser).setFiles(names.map(pdf));
}

/** Writes a two-version history of report.pdf into this browser's file store, as tool runs leave it. */
async function seedHistory(page: Page): Promise<{ v1: string; v2: string }> {
  const v1Bytes = [...labelPdf('report v1')];
  const v2Bytes = [...labelPdf('report v2, compressed')];
  // The app makes the store on its first read; the records go in once it exists.
  await page.waitForFunction(async () => (await indexedDB.databases()).some((d) => d.name === 'vantorel-pdf-files' && d.version === 11));
  return page.evaluate(
    ({ v1Bytes, v2Bytes }) =>
      new Promise<{ v1: string; v2: string }>((resolve, reject) => {
        const open = indexedDB.open('vantorel-pdf-files');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const v1 = crypto.randomUUID();
          const v2 = crypto.randomUUID();
          const now = Date.now();
          const record = (id: string, bytes: number[], version: number, extra: Record<string, unknown>) => {
            const data = new Uint8Array(bytes).buffer;
            return {
              id,
              fileId: id,
              name: 'report.pdf',
              type: 'application/pdf',
              size: bytes.length,
              lastModified: now - 1000 * (3 - version),
              createdAt: now - 1000 * (3 - version),
              quickKey: `report.pdf|${bytes.length}|${now - 1000 * (3 - version)}`,
              data,
              versionNumber: version,
              originalFileId: v1,
              toolHistory: [],
              derivedFromTool: version > 1,
              folderId: null,
              ...extra,
            };
          };
          const tx = db.transaction('files', 'readwrite');
          tx.objectStore('files').put(record(v1, v1Bytes, 1, { isLeaf: false }));
          tx.objectStore('files').put(record(v2, v2Bytes, 2, { isLeaf: true, parentFileId: v1, toolHistory: [{ toolId: 'compress', timestamp: now }] }));
          tx.oncomplete = () => {
            db.close();
            resolve({ v1, v2 });
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    { v1Bytes, v2Bytes },
  );
}

describe('files in the running app', () => {
  const app = useSignedInApp();

  it('uploads at the root, nested folders, moving by drag, search and sort, a delete that can be undone, and opening by double-click', async () => {
    const { page, errors } = await openAppPage(app, '/files', { viewport: { width: 1400, height: 900 } });
    await page.getByTestId('files-page').waitFor();
    await page.getByTestId('files-empty').waitFor();

    // A file uploaded at the library's root stays in this browser outside any folder: the page says it is under
    // Recents, and it is.
    await upload(page, ['loose.pdf']);
    await page.locator('.toast-title', { hasText: 'Files appear in Recents.' }).waitFor();
    expect(await entryNames(page)).toEqual([]);
    await page.getByText('Recents', { exact: true }).click();
    await expect.poll(() => entryNames(page)).toEqual(['loose.pdf']);
    // Its details agree: it is listed under Recents, not in the library's root, which says it is empty.
    await page.locator('[data-testid="files-entry"]', { hasText: 'loose.pdf' }).click();
    const folderField = page.getByTestId('files-details').locator('.files-details__field', { hasText: 'Folder' }).locator('dd');
    await expect.poll(() => folderField.textContent(), { timeout: 10_000 }).toBe('Recents');
    await page.getByText('Ludrin Rivor library', { exact: true }).click();
    await page.getByTestId('files-empty').getByText('This folder is empty', { exact: true }).waitFor();

    // Without server storage, folders live in this browser; each new folder opens, and the tree shows the nesting.
    const projects = await newFolder(page, 'Projects');
    expect(page.url()).toContain(`/files/${projects}`);
    const year = await newFolder(page, '2024');
    const tree = page.getByTestId('files-tree');
    await tree.locator(`[data-folder-id="${year}"][data-depth="2"]`).waitFor();
    expect(await page.getByTestId('files-breadcrumbs').locator('li').allTextContents()).toEqual(['All files', 'Projects', '2024']);

    await upload(page, ['beta.pdf', 'alpha.pdf', 'gamma.pdf']);
    await expect.poll(() => entryNames(page)).toHaveLength(3);

    // Sorting by name, both ways.
    const sort = page.getByRole('combobox', { name: 'Sort by' });
    await sort.selectOption('name-asc');
    await expect.poll(() => entryNames(page)).toEqual(['alpha.pdf', 'beta.pdf', 'gamma.pdf']);
    await sort.selectOption('name-desc');
    await expect.poll(() => entryNames(page)).toEqual(['gamma.pdf', 'beta.pdf', 'alpha.pdf']);

    // A right-click on a file selects it and opens its actions at the pointer; they act on it.
    const alphaRow = page.locator('[data-testid="files-entry"]', { hasText: 'alpha.pdf' });
    const alphaBox = (await alphaRow.boundingBox())!;
    const pointer = { x: alphaBox.x + 120, y: alphaBox.y + alphaBox.height / 2 };
    await page.mouse.click(pointer.x, pointer.y, { button: 'right' });
    const fileMenu = page.getByRole('menu', { name: 'File actions' });
    const menuBox = (await fileMenu.boundingBox())!;
    expect(Math.max(Math.abs(menuBox.x - pointer.x), Math.abs(menuBox.y - pointer.y - 4))).toBeLessThan(2);
    expect(await alphaRow.getAttribute('data-selected')).toBe('true');
    await fileMenu.getByRole('menuitem', { name: 'Rename' }).click();
    const renameDialog = page.getByRole('dialog', { name: 'Rename' });
    expect(await renameDialog.getByRole('textbox', { name: 'File name' }).inputValue()).toBe('alpha');
    await renameDialog.getByRole('button', { name: 'Cancel' }).click();
    await renameDialog.waitFor({ state: 'detached' });

    // Dragging a file onto a folder of the tree moves it there.
    const gamma = page.locator('[data-testid="files-entry"]', { hasText: 'gamma.pdf' });
    await gamma.dragTo(tree.locator(`[data-folder-id="${projects}"] .files-tree__folder`).first());
    await expect.poll(() => entryNames(page)).toEqual(['beta.pdf', 'alpha.pdf']);
    await tree.locator(`[data-folder-id="${projects}"] .files-tree__folder`).first().click();
    await expect.poll(() => folderOfPage(page)).toBe(projects);
    await expect.poll(() => entryNames(page)).toEqual(['gamma.pdf']);
    // A folder's actions open on a right-click too; Escape closes them.
    await page.locator('[data-testid="files-folder"]').click({ button: 'right' });
    const folderMenu = page.getByRole('menu', { name: 'Folder actions' });
    await folderMenu.getByRole('menuitem', { name: 'Move to…' }).waitFor();
    await page.keyboard.press('Escape');
    await folderMenu.waitFor({ state: 'detached' });

    // A search reaches every folder below the current one and says where a hit lives.
    await page.getByRole('searchbox', { name: 'Search files' }).fill('ALPHA');
    await expect.poll(() => entryNames(page)).toEqual(['alpha.pdfin 2024']);
    await page.getByRole('searchbox', { name: 'Search files' }).fill('');

    // Deleting a file kept only in this browser hides it at once; Undo brings it back.
    await gamma.click();
    await page.keyboard.press('Delete');
    await expect.poll(() => entryNames(page)).toEqual([]);
    await page.getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => entryNames(page)).toEqual(['gamma.pdf']);
    // Without Undo the delete happens after a few seconds and lasts.
    await gamma.click();
    await page.keyboard.press('Delete');
    await expect.poll(() => entryNames(page)).toEqual([]);
    await page.waitForTimeout(5600);
    await page.reload();
    await page.getByTestId('files-page').waitFor();
    await page.locator('[data-testid="files-folder"]').waitFor();
    expect(await entryNames(page)).toEqual([]);
    expect(await folderOfPage(page)).toBe(projects);
    expect(await page.locator('[data-testid="files-folder"]').count()).toBe(1);

    // A click opens a folder at once, so a double-click on one has its second press land in the folder it opened,
    // on the file that took the folder's place: that press belongs to the folder's gesture and neither selects nor
    // opens the file. The second press is made once the opened folder is laid out, as on a machine that shows it
    // between the two presses.
    const folderRow = (await page.locator('[data-testid="files-folder"]').boundingBox())!;
    const press = { x: folderRow.x + 120, y: folderRow.y + folderRow.height / 2 };
    await page.mouse.click(press.x, press.y);
    await expect.poll(() => folderOfPage(page)).toBe(year);
    const beta = page.locator('[data-testid="files-entry"]', { hasText: 'beta.pdf' });
    await beta.waitFor();
    const underPress = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-testid="files-entry"]')?.getAttribute('data-file-id'), press);
    expect(underPress).toBeTruthy();
    await page.mouse.down({ clickCount: 2 });
    await page.mouse.up({ clickCount: 2 });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await page.locator('[data-testid="files-entry"][data-selected]').count()).toBe(0);
    expect(new URL(page.url()).pathname).toBe(`/files/${year}`);

    // A double-click opens the file in the viewer: the first click's selection shows the bulk bar and the details
    // without moving the entries, so both clicks land on the same one.
    const betaId = await beta.getAttribute('data-file-id');
    await beta.dblclick();
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    await expect.poll(() => page.getAttribute('[data-testid="viewer-host"]', 'data-document-id'), { timeout: 30_000 }).toBe(betaId);

    expect(errors).toEqual([]);
    await page.close();
  });

  it('the file chooser opens a chosen version and unzips an archive in place; the file editor reorders cards by dragging', async () => {
    const { page, errors } = await openAppPage(app, '/', { viewport: { width: 1400, height: 900 } });
    await page.getByTestId('workbench-landing').waitFor();
    const { v1 } = await seedHistory(page);
    await page.reload();
    await page.getByTestId('workbench-landing').waitFor();

    // Add Files opens the chooser on Recents; the record's details offer its earlier version.
    await page.getByRole('button', { name: 'Add Files', exact: true }).click();
    const chooser = page.getByTestId('file-chooser');
    await chooser.waitFor();
    const report = chooser.locator('[data-testid="chooser-entry"]', { hasText: 'report.pdf' });
    await report.click();
    const details = page.getByTestId('chooser-details');
    await details.getByText('2 versions').waitFor();
    await details.getByRole('button', { name: 'Select version 1' }).click();
    await expect.poll(() => page.getByTestId('chooser-count').textContent()).toBe('1 selected');
    await page.getByRole('button', { name: 'Add 1 file' }).click();
    await chooser.waitFor({ state: 'detached' });
    // One file opens in the viewer: the version picked, not the newest.
    await expect.poll(() => page.getAttribute('[data-testid="viewer-host"]', 'data-document-id'), { timeout: 30_000 }).toBe(v1);

    // Two more through the chooser: three files switch to the file editor.
    await page.locator('[data-testid="file-sidebar"] [data-action="add"]').click();
    await chooser.waitFor();
    await chooser.locator('[data-testid="chooser-entry"]', { hasText: 'alpha.pdf' }).click();
    await chooser.locator('[data-testid="chooser-entry"]', { hasText: 'beta.pdf' }).click({ modifiers: ['Shift'] });
    await page.getByRole('button', { name: 'Add 2 files' }).click();
    const cards = page.locator('[data-testid="file-card"]');
    await expect.poll(() => cards.count(), { timeout: 30_000 }).toBe(3);
    const order = () => cards.evaluateAll((els) => els.map((el) => el.querySelector('.file-card__name')?.textContent ?? ''));
    const before = await order();
    expect(before[0]).toBe('report.pdf');

    // With at most one card selected, dragging the first card onto the last places it after the last.
    const checked = page.locator('.file-card__check:checked');
    while ((await checked.count()) > 0) await checked.first().uncheck();
    await cards.nth(0).dragTo(cards.nth(2));
    await expect.poll(order).toEqual([before[1], before[2], before[0]]);
    await page.getByText('File reordered').waitFor();
    // And back onto the first: before it.
    await cards.nth(2).dragTo(cards.nth(0));
    await expect.poll(order).toEqual(before);

    // The add card's "Upload from computer" adds the chosen file selected, and says so.
    await page.getByTestId('file-card-add').getByRole('button', { name: 'More upload options' }).click();
    const fromComputer = page.waitForEvent('filechooser');
    await page.getByRole('menuitem', { name: 'Upload from computer' }).click();
    await (await fromComputer).setFiles([{ name: 'gamma.pdf', buffer: labelPdf('gamma'), mimeType: 'application/pdf' }]);
    await page.locator('.toast-title', { hasText: 'Added 1 file' }).waitFor();
    await expect.poll(() => cards.count(), { timeout: 30_000 }).toBe(4);
    await expect.poll(() => page.locator('[data-testid="file-card"]', { hasText: 'gamma.pdf' }).locator('.file-card__check').isChecked()).toBe(true);

    // A zip chosen from the computer is unzipped in the chooser: its files take its place in the selection.
    const zip = new JSZip();
    zip.file('one.pdf', labelPdf('one'));
    zip.file('two.pdf', labelPdf('two'));
    const zipped = await zip.generateAsync({ type: 'nodebuffer' });
    await page.locator('[data-testid="file-sidebar"] [data-action="add"]').click();
    await chooser.waitFor();
    const system = page.waitForEvent('filechooser');
    await chooser.getByRole('button', { name: 'From your computer' }).click();
    await (await system).setFiles([{ name: 'bundle.zip', buffer: zipped, mimeType: 'application/zip' }]);
    await expect.poll(() => page.getByTestId('chooser-count').textContent()).toBe('1 selected');
    await chooser.locator('[data-testid="chooser-entry"]', { hasText: 'bundle.zip' }).locator('[data-action="unzip"]').click();
    await expect.poll(() => page.getByTestId('chooser-count').textContent()).toBe('2 selected');
    const selectedNames = () => chooser.locator('[data-testid="chooser-entry"][data-selected] .files-entry__name').allTextContents();
    expect((await selectedNames()).sort()).toEqual(['one.pdf', 'two.pdf']);
    expect(await chooser.locator('[data-testid="chooser-entry"]', { hasText: 'bundle.zip' }).count()).toBe(0);

    // The count shows only the selection, and pressed again everything; a text file joins the uploads.
    const listedNames = () => chooser.locator('[data-testid="chooser-entry"] .files-entry__name').allTextContents();
    const everything = (await listedNames()).length;
    await page.getByTestId('chooser-count').click();
    expect((await listedNames()).sort()).toEqual(['one.pdf', 'two.pdf']);
    await page.getByTestId('chooser-count').click();
    await expect.poll(async () => (await listedNames()).length).toBe(everything);
    const more = page.waitForEvent('filechooser');
    await chooser.getByRole('button', { name: 'From your computer' }).click();
    await (await more).setFiles([{ name: 'notes.txt', buffer: Buffer.from('plain notes'), mimeType: 'text/plain' }]);
    await expect.poll(() => page.getByTestId('chooser-count').textContent()).toBe('3 selected');

    // The type filter offers the uploads' types with the library's and lists one type, uploads and stored files alike;
    // the source filter keeps local files and hides them under "Cloud" (nothing here is on a server).
    const type = chooser.getByRole('combobox', { name: 'File type' });
    expect(await type.locator('option').allTextContents()).toEqual(['All types', 'PDF', 'TXT']);
    await type.selectOption('TXT');
    await expect.poll(listedNames).toEqual(['notes.txt']);
    await type.selectOption('PDF');
    await expect.poll(async () => (await listedNames()).length).toBe(everything);
    const source = chooser.getByRole('combobox', { name: 'Source' });
    await source.selectOption('cloud');
    await expect.poll(listedNames).toEqual([]);
    await source.selectOption('local');
    await expect.poll(async () => (await listedNames()).length).toBe(everything);
    // Filters change what is listed, not what is chosen.
    expect(await page.getByTestId('chooser-count').textContent()).toBe('3 selected');

    // The grid or list view is the Files page's: switched here, it holds there.
    expect(await chooser.getByTestId('chooser-list').getAttribute('class')).toContain('files-list--list');
    await chooser.getByRole('button', { name: 'Grid view' }).click();
    expect(await chooser.getByTestId('chooser-list').getAttribute('class')).toContain('files-list--grid');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await chooser.waitFor({ state: 'detached' });
    await page.goto(`${new URL(page.url()).origin}/files?view=recent`);
    await expect.poll(() => page.getByTestId('files-list').getAttribute('class')).toContain('files-list--grid');
    await page.getByRole('button', { name: 'List view' }).click();
    await expect.poll(() => page.getByTestId('files-list').getAttribute('class')).toContain('files-list--list');

    expect(errors).toEqual([]);
    await page.close();
  });
});
