// Forms in the running app against the processing server: fill a field in the viewer and save, draw new fields, and
// run the scripts a document attaches to its buttons in the sandbox.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path, { join } from 'node:path';
import { degrees, PDFCheckBox, PDFDocument, PDFName, PDFString, PDFTextField, StandardFonts, rgb } from 'pdf-lib';
import type { Page } from 'playwright-core';
import { addReaderStyleCombo, inkInBox } from '../src/viewer/forms/testing/readerStyleForm';
import { openWorkbenchWithFiles, saveDownload, useAppWithProcessingServer } from './harness';
import { imageColours } from './pageImage';
import { newestVersion } from './viewerPage';
import { findOrBuildServerJar } from './processingServer';

const COMBO = { x: 240, y: 340, width: 140, height: 24 };
const LOOK_BUTTON = { x: 260, y: 290, width: 100, height: 24 };

/** A form with a text field, a checkbox, a combo box as other programs write them and buttons whose scripts are given. */
async function formPdf(scripts: Record<string, string>): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([400, 400]);
  const form = doc.getForm();
  form.createTextField('name').addToPage(page, { x: 20, y: 340, width: 200, height: 24 });
  form.createCheckBox('agree').addToPage(page, { x: 20, y: 300, width: 16, height: 16 });
  addReaderStyleCombo(doc, page, COMBO);
  let y = 250;
  for (const [label, js] of Object.entries(scripts)) {
    const button = form.createButton(label);
    button.addToPage(label, page, { x: 20, y, width: 120, height: 24 });
    const widget = button.acroField.getWidgets()[0];
    widget.dict.set(PDFName.of('A'), doc.context.obj({ S: 'JavaScript', JS: PDFString.of(js) }));
    y -= 40;
  }
  return Buffer.from(await doc.save({ updateFieldAppearances: false }));
}

const comboInk = (pdf: Buffer) => inkInBox(pdf, 400, COMBO);

/** Three 300 x 500 pages turned by /Rotate 90, 180 and 270; page 1 holds the text field "anchor". */
const TURNED = { width: 300, height: 500, turns: [1, 2, 3], anchor: { x: 40, y: 300, width: 120, height: 24 } };
async function turnedPagesPdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  for (const turns of TURNED.turns) doc.addPage([TURNED.width, TURNED.height]).setRotation(degrees(turns * 90));
  doc.getForm().createTextField('anchor').addToPage(doc.getPage(0), TURNED.anchor);
  return Buffer.from(await doc.save());
}

/** Two upright text fields to line up: "left" and "right" (PDF points from the bottom left of a 400 x 400 page). */
const LINE_UP = { left: { x: 50, y: 300, width: 100, height: 24 }, right: { x: 220, y: 200, width: 120, height: 24 } };
async function lineUpPdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([400, 400]);
  for (const [name, rect] of Object.entries(LINE_UP)) doc.getForm().createTextField(name).addToPage(page, rect);
  return Buffer.from(await doc.save());
}

/** The unturned page's point (PDF points from the bottom left) shown at (x, y) points from the top left of the page as turned. */
function turnedToPdf(turns: number, x: number, y: number): [number, number] {
  const { width: w, height: h } = TURNED;
  const [ux, top] = [[x, y], [y, h - x], [w - x, h - y], [w - y, x]][turns];
  return [ux, h - top];
}

/** Each widget's page number (from 1), name and /Rect, as qpdf reads them from the file. */
function widgetsByQpdf(pdf: Buffer): { page: number; name: string; rect: number[] }[] {
  const folder = mkdtempSync(join(tmpdir(), 'ludrin-widgets-'));
  const file = join(folder, 'edited.pdf');
  writeFileSync(file, pdf);
  expect(spawnSync('qpdf', ['--check', file]).status).toBe(0);
  const run = spawnSync('qpdf', ['--json=1', '--json-key=pages', '--json-key=objects', file], { timeout: 30_000, maxBuffer: 64 << 20 });
  rmSync(folder, { recursive: true, force: true });
  const json = JSON.parse(run.stdout.toString()) as { pages: { object: string }[]; objects: Record<string, Record<string, unknown>> };
  const obj = (ref: string) => json.objects[ref] ?? json.objects[`obj:${ref}`];
  const found: { page: number; name: string; rect: number[] }[] = [];
  json.pages.forEach((p, i) => {
    for (const ref of (obj(p.object)['/Annots'] as string[] | undefined) ?? []) {
      const annot = obj(ref);
      const title = (annot['/T'] ?? (annot['/Parent'] ? obj(annot['/Parent'] as string)['/T'] : '')) as string;
      found.push({ page: i + 1, name: title.replace(/^u:/, ''), rect: annot['/Rect'] as number[] });
    }
  });
  return found;
}


/** A page with one push button whose own look is a red box, as a designed form draws it, and a script behind it. */
async function lookButtonPdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([400, 400]);
  const approve = doc.getForm().createButton('approve');
  approve.addToPage('Approve', page, LOOK_BUTTON);
  const widget = approve.acroField.getWidgets()[0];
  const look = doc.context.stream('1 0 0 rg 0 0 100 24 re f', { Type: 'XObject', Subtype: 'Form', BBox: [0, 0, 100, 24] });
  widget.dict.set(PDFName.of('AP'), doc.context.obj({ N: doc.context.register(look) }));
  widget.dict.set(PDFName.of('A'), doc.context.obj({ S: 'JavaScript', JS: PDFString.of('app.alert("approved");') }));
  return Buffer.from(await doc.save({ updateFieldAppearances: false }));
}

/** The colour poppler gives the point (x, y) of page 1 (points from the top left, at 72 dpi). */
function popplerPixel(pdf: Buffer, x: number, y: number): number[] {
  const run = spawnSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', '-x', String(x), '-y', String(y), '-W', '1', '-H', '1', '-'], { input: pdf, timeout: 30_000 });
  const ppm = run.stdout as Buffer;
  return [...ppm.subarray(ppm.length - 3)];
}

/** Opens the form editor from the workbench bar beside the viewer. */
async function openFormEditor(page: Page) {
  await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
  await page.getByRole('button', { name: 'Form Editor', exact: true }).first().click();
  await page.getByTestId('form-fill-panel').waitFor();
}

/** The body of the next successful POST reply of a server path, taken on its way to the page. */
function replies(page: Page, pathname: string): Promise<Buffer> {
  return new Promise((resolve) => {
    void page.route(`**${pathname}`, async (route) => {
      const response = await route.fetch();
      if (route.request().method() === 'POST' && response.ok()) resolve(await response.body());
      await route.fulfill({ response });
    });
  });
}

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('forms', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-forms-');

  it('fills a field in the viewer, saves it into the PDF, and draws new fields', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'form.pdf', buffer: await formPdf({}) }]);
    // Outside the form editor: a value chosen in the viewer and applied from the save bar.
    await page.locator('[data-testid="form-fill-layer"] [data-field-name="colour"]').selectOption('Green', { timeout: 30_000 });
    await page.getByTestId('form-save-bar').getByRole('button', { name: 'Apply Changes' }).click();
    // The stored version shows the chosen value to another reader, which finds every font the form names.
    await expect.poll(() => newestVersion(page, 'form'), { timeout: 20_000 }).not.toBeNull();
    const stored = Buffer.from((await newestVersion(page, 'form'))!, 'base64');
    expect((await PDFDocument.load(stored)).getForm().getDropdown('colour').getSelected()).toEqual(['Green']);
    const before = comboInk(await formPdf({}));
    const after = comboInk(stored);
    expect(after.stderr).not.toMatch(/Unknown font tag|Syntax Error/);
    expect(after.dark).toBeGreaterThan(before.dark + 20);

    await openFormEditor(page);
    const name = page.locator('[data-testid="form-fill-layer"] [data-field-name="name"]');
    await name.waitFor({ timeout: 30_000 });
    await name.fill('Ada Lovelace');
    await page.locator('[data-testid="form-fill-layer"] [data-field-name="agree"]').check();
    // The panel shows the same value the viewer's control holds.
    await expect.poll(() => page.locator('[data-testid="form-panel-field"][data-field-name="name"] input').inputValue(), { timeout: 5_000 }).toBe('Ada Lovelace');

    const filled = replies(page, '/api/v1/form/fill');
    await page.getByTestId('form-panel-save').click();
    const saved = await PDFDocument.load(await filled);
    expect(saved.getForm().getTextField('name').getText()).toBe('Ada Lovelace');
    expect(saved.getForm().getCheckBox('agree').isChecked()).toBe(true);
    await expect.poll(() => page.locator('.form-panel__footer').textContent(), { timeout: 20_000 }).toContain('All saved');

    // Create mode: a click places a text field and a checkbox of their default sizes.
    await page.getByTestId('form-mode-create').click();
    const layer = page.getByTestId('form-design-layer').first();
    const box = (await layer.boundingBox())!;
    await page.getByTestId('form-create-text').click();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.5);
    // The new field is selected and named in its property editor.
    await page.getByTestId('form-property-editor').locator('input').first().fill('email');
    // With the new field selected, a short click only deselects; a drag draws the checkbox.
    await page.getByTestId('form-create-checkbox').click();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.75);
    expect(await page.getByTestId('form-pending-item').count()).toBe(1);
    await page.mouse.move(box.x + 40, box.y + box.height * 0.75);
    await page.mouse.down();
    await page.mouse.move(box.x + 60, box.y + box.height * 0.75 + 20, { steps: 4 });
    await page.mouse.up();
    await expect.poll(() => page.getByTestId('form-pending-item').count(), { timeout: 5_000 }).toBe(2);
    const edited = replies(page, '/api/v1/form/edit-fields');
    await page.getByTestId('form-design-commit').click();
    const designed = await PDFDocument.load(await edited);
    const names = designed.getForm().getFields().map((f) => f.getName());
    expect(names).toEqual(expect.arrayContaining(['name', 'agree', 'email', 'Checkbox 2']));
    expect(designed.getForm().getTextField('name').getText()).toBe('Ada Lovelace');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('places and drags fields on turned pages where the pointer is on the page as shown', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'turned.pdf', buffer: await turnedPagesPdf() }]);
    await openFormEditor(page);
    await page.locator('[data-testid="form-fill-layer"] [data-field-name="anchor"]').waitFor({ timeout: 30_000 });
    const layers = page.getByTestId('form-design-layer');

    // Modify: the anchor on the page turned a quarter is dragged 30 px right and 50 px down on screen.
    await page.getByTestId('form-mode-modify').click();
    const anchor = page.locator('[data-testid="form-design-field"][data-field-name="anchor"]');
    const a = (await anchor.boundingBox())!;
    const shownScale = (await layers.nth(0).boundingBox())!.width / TURNED.height;
    await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await page.mouse.down();
    await page.mouse.move(a.x + a.width / 2 + 30, a.y + a.height / 2 + 50, { steps: 5 });
    await page.mouse.up();

    // Create: on each turned page a box is drawn around the point 30 % across and 25 % down the page as shown.
    await page.getByTestId('form-mode-create').click();
    const expected: { page: number; centre: [number, number]; size: [number, number] }[] = [];
    for (const [i, turns] of TURNED.turns.entries()) {
      await layers.nth(i).scrollIntoViewIfNeeded();
      const box = (await layers.nth(i).boundingBox())!;
      const scale = box.width / (turns % 2 ? TURNED.height : TURNED.width);
      const [cx, cy] = [box.x + box.width * 0.3, box.y + box.height * 0.25];
      const textType = page.getByTestId('form-create-text');
      if ((await textType.getAttribute('aria-pressed')) !== 'true') await textType.click();
      await page.mouse.move(cx - 30, cy - 10);
      await page.mouse.down();
      await page.mouse.move(cx + 30, cy + 10, { steps: 4 });
      await page.mouse.up();
      await expect.poll(() => page.getByTestId('form-pending-item').count(), { timeout: 5_000 }).toBe(i + 1);
      // Drawn 60 x 20 px on screen: on the unturned page of a quarter turn it stands 20 wide and 60 high.
      expected.push({ page: i + 1, centre: turnedToPdf(turns, (cx - box.x) / scale, (cy - box.y) / scale), size: turns % 2 ? [20 / scale, 60 / scale] : [60 / scale, 20 / scale] });
    }

    const edited = replies(page, '/api/v1/form/edit-fields');
    await page.getByTestId('form-design-commit').click();
    const widgets = widgetsByQpdf(await edited);
    const centre = (r: number[]) => [(r[0] + r[2]) / 2, (r[1] + r[3]) / 2];
    for (const want of expected) {
      const got = widgets.filter((w) => w.page === want.page && w.name !== 'anchor');
      expect(got).toHaveLength(1);
      const [x0, y0, x1, y1] = got[0].rect.map(Number);
      expect(centre([x0, y0, x1, y1])[0]).toBeCloseTo(want.centre[0], 0);
      expect(centre([x0, y0, x1, y1])[1]).toBeCloseTo(want.centre[1], 0);
      expect(Math.abs(x1 - x0)).toBeCloseTo(want.size[0], 0);
      expect(Math.abs(y1 - y0)).toBeCloseTo(want.size[1], 0);
    }
    // The anchor moved by the drag taken back to the unturned page: 50 px down the screen is along its x axis.
    const moved = widgets.find((w) => w.name === 'anchor')!;
    const [dx, dy] = turnedToPdf(1, 30 / shownScale, 50 / shownScale).map((v, k) => v - turnedToPdf(1, 0, 0)[k]);
    expect(moved.page).toBe(1);
    expect(Number(moved.rect[0])).toBeCloseTo(TURNED.anchor.x + dx, 0);
    expect(Number(moved.rect[1])).toBeCloseTo(TURNED.anchor.y + dy, 0);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('snaps a dragged field to another with a guide, resizes it by a handle, nudges it by arrow keys, and gives a new button a look', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'lineup.pdf', buffer: await lineUpPdf() }]);
    await openFormEditor(page);
    await page.locator('[data-testid="form-fill-layer"] [data-field-name="right"]').waitFor({ timeout: 30_000 });
    await page.getByTestId('form-mode-modify').click();
    const layer = page.getByTestId('form-design-layer').first();
    const lb = (await layer.boundingBox())!;
    const scale = lb.width / 400;
    const right = page.locator('[data-testid="form-design-field"][data-field-name="right"]');
    const left = page.locator('[data-testid="form-design-field"][data-field-name="left"]');
    const leftBox = (await left.boundingBox())!;

    // Only the selected field shows its eight handles.
    await right.click();
    const handles = right.getByTestId('form-resize-handle');
    expect(await handles.evaluateAll((all) => all.map((h) => h.getAttribute('data-handle')))).toEqual(['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w']);
    expect(await left.getByTestId('form-resize-handle').count()).toBe(0);

    // Dragged until its left edge is 4 px right of the other's: it snaps onto that edge, and a guide shows where.
    const start = (await right.boundingBox())!;
    const to = { x: start.x + start.width / 2 + (leftBox.x - start.x) + 4, y: start.y + start.height / 2 + 30 };
    await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 6 });
    const guide = page.locator('[data-testid="form-snap-guide"][data-axis="x"]');
    await expect.poll(() => guide.count(), { timeout: 5_000 }).toBe(1);
    expect((await guide.boundingBox())!.x).toBeCloseTo(leftBox.x, 0);
    expect(await page.locator('[data-testid="form-snap-guide"][data-axis="y"]').count()).toBe(0);
    await page.mouse.up();
    expect(await guide.count()).toBe(0);
    expect((await right.boundingBox())!.x).toBeCloseTo(leftBox.x, 0);

    // The south-east handle widens and heightens it; the north-west corner stays.
    const se = (await right.locator('[data-handle="se"]').boundingBox())!;
    await page.mouse.move(se.x + se.width / 2, se.y + se.height / 2);
    await page.mouse.down();
    await page.mouse.move(se.x + se.width / 2 + 30, se.y + se.height / 2 + 15, { steps: 4 });
    await page.mouse.up();

    // Arrow keys nudge it: a pixel right, then ten down with Shift.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Shift+ArrowDown');

    // Create: a push button placed by a click (the first click only lets go of the field still selected).
    await page.getByTestId('form-mode-create').click();
    await page.getByTestId('form-create-button').click();
    await page.mouse.click(lb.x + 200 * scale, lb.y + 340 * scale);
    await page.mouse.click(lb.x + 200 * scale, lb.y + 340 * scale);
    await expect.poll(() => page.getByTestId('form-pending-item').count(), { timeout: 5_000 }).toBe(1);
    // A text field drawn from 3 px right of the fields' left edges snaps onto them as well, with its guide.
    await page.getByTestId('form-create-text').click();
    const drawTop = lb.y + 280 * scale;
    await page.mouse.move(leftBox.x + 3, drawTop);
    await page.mouse.down();
    await page.mouse.move(leftBox.x + 93, drawTop + 20, { steps: 4 });
    await expect.poll(() => guide.count(), { timeout: 5_000 }).toBe(1);
    await page.mouse.up();
    await expect.poll(() => page.getByTestId('form-pending-item').count(), { timeout: 5_000 }).toBe(2);

    const edited = replies(page, '/api/v1/form/edit-fields');
    await page.getByTestId('form-design-commit').click();
    const pdf = await edited;
    const widgets = widgetsByQpdf(pdf);
    const moved = widgets.find((w) => w.name === 'right')!.rect.map(Number);
    const top = 400 - LINE_UP.right.y - LINE_UP.right.height + 30 / scale + 10 / scale;
    const height = LINE_UP.right.height + 15 / scale;
    // Within a point: the pointer lands on whole screen pixels.
    const want = [LINE_UP.left.x + 1 / scale, 400 - top - height, LINE_UP.left.x + 1 / scale + LINE_UP.right.width + 30 / scale, 400 - top];
    moved.forEach((v, i) => expect(Math.abs(v - want[i]), `edge ${i}`).toBeLessThan(1));

    const drawn = widgets.find((w) => !['left', 'right'].includes(w.name) && Number(w.rect[0]) < 100)!;
    expect(Math.abs(Number(drawn.rect[0]) - LINE_UP.left.x)).toBeLessThan(1);
    // The new button has a look of its own that poppler draws: a light face with its caption.
    const button = widgets.find((w) => !['left', 'right'].includes(w.name) && w !== drawn)!;
    const [bx0, by0, bx1, by1] = button.rect.map(Number);
    expect([bx0 + bx1, by0 + by1].map((v) => v / 2)).toEqual([expect.closeTo(200, 0), expect.closeTo(60, 0)]);
    const face = popplerPixel(pdf, Math.round(bx0 + 4), Math.round(400 - by1 + 4));
    expect(face.every((c) => c > 200 && c < 250)).toBe(true);
    const ink = inkInBox(pdf, 400, { x: bx0, y: by0, width: bx1 - bx0, height: by1 - by0 });
    expect(ink.stderr).not.toMatch(/Syntax Error/);
    expect(ink.dark).toBeGreaterThan(20);
    // Back in the viewer the new version's button is drawn with that look.
    await expect.poll(() => page.locator('.form-panel__footer').textContent(), { timeout: 20_000 }).not.toContain('Saving');
    await page.getByTestId('form-mode-fill').click();
    await page.locator(`[data-testid="form-fill-layer"] [data-field-name="${button.name}"][data-appearance="true"] img`).waitFor({ timeout: 30_000 });
    expect(errors).toEqual([]);
    await page.close();
  });

  it("draws a push button with the document's own look, which still runs its action", async () => {
    const pdf = await lookButtonPdf();
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'approve.pdf', buffer: pdf }]);
    const logs: string[] = [];
    page.on('console', (m) => logs.push(m.text()));
    const button = page.locator('[data-testid="form-fill-layer"] [data-field-name="approve"][data-appearance="true"]');
    const image = button.locator('img');
    await image.waitFor({ timeout: 30_000 });
    // The colours of the look at its middle and near its corner are the ones poppler draws there.
    const top = 400 - LOOK_BUTTON.y - LOOK_BUTTON.height;
    const [middle, corner] = await imageColours(image, [[0.5, 0.5], [0.1, 0.2]]);
    expect(middle).toEqual(popplerPixel(pdf, LOOK_BUTTON.x + 50, top + 12));
    expect(corner).toEqual(popplerPixel(pdf, LOOK_BUTTON.x + 10, top + 5));
    expect(middle).toEqual([255, 0, 0]);
    // Drawn where the widget is: as wide as the page's 100 of 400 points.
    const [shown, pageShown] = [await button.boundingBox(), await page.getByTestId('form-fill-layer').first().boundingBox()];
    expect(shown!.width / pageShown!.width).toBeCloseTo(0.25, 2);
    await button.click();
    await expect.poll(() => logs.some((l) => l.includes('[PDF JS] alert: approved')), { timeout: 10_000 }).toBe(true);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('runs button scripts only in the sandbox: no network, no storage, endless loops stopped', async () => {
    const leak = `${app.server().url}/leak-from-script`;
    const pdf = await formPdf({
      probe: [
        `var storage = 'storage blocked';`,
        `try { indexedDB.open('x'); storage = 'storage reachable'; } catch (e) {}`,
        `try { navigator.sendBeacon('${leak}', 'x'); } catch (e) {}`,
        `try { new EventSource('${leak}'); } catch (e) {}`,
        `app.alert(storage + ', probe done');`,
      ].join('\n'),
      reset: 'this.resetForm();',
      loop: 'while (true) {}',
      flood: 'for (var i = 0; i < 100000; i++) { this.getURL("https://example.org/" + i); app.alert("flood " + i); }',
      sneaky: 'var w = window; app.alert("ran");',
    });
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'scripts.pdf', buffer: pdf }]);
    const logs: string[] = [];
    page.on('console', (m) => logs.push(m.text()));
    await page.evaluate(() => localStorage.setItem('form-script-canary', 'kept'));
    const name = page.locator('[data-testid="form-fill-layer"] [data-field-name="name"]');
    await name.waitFor({ timeout: 30_000 });
    const button = (label: string) => page.locator(`[data-testid="form-fill-layer"] [data-field-name="${label}"]`);

    await button('probe').click();
    await expect.poll(() => logs.some((l) => l.includes('[PDF JS] alert: storage blocked, probe done')), { timeout: 10_000 }).toBe(true);
    expect(logs.some((l) => l.includes('storage reachable'))).toBe(false);
    expect(app.server().requests).not.toContain('/leak-from-script');
    expect(await page.evaluate(() => localStorage.getItem('form-script-canary'))).toBe('kept');

    // A script that names the page is not run at all.
    await button('sneaky').click();
    await expect.poll(() => logs.some((l) => l.includes('[PDF JS] Execution blocked: Script contains suspicious keyword')), { timeout: 5_000 }).toBe(true);
    expect(logs.some((l) => l.includes('alert: ran'))).toBe(false);

    // A script may reset the form through its document object.
    await name.fill('typed');
    await button('reset').click();
    await expect.poll(() => name.inputValue(), { timeout: 10_000 }).toBe('');

    // An endless loop is ended and the page stays responsive.
    await button('loop').click();
    await expect.poll(() => logs.some((l) => l.includes('[PDF JS] Script stopped')), { timeout: 10_000 }).toBe(true);
    await name.fill('still works');
    expect(await name.inputValue()).toBe('still works');
    expect(await page.getByTestId('form-script-sandbox').count()).toBe(0);

    // A flood of calls asks once for the address and alerts once; the rest are dropped and the run ends.
    const dialogs: string[] = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await button('flood').click();
    await expect.poll(() => page.getByTestId('form-script-sandbox').count(), { timeout: 10_000 }).toBe(0);
    expect(dialogs).toEqual([expect.stringContaining('https://example.org/0')]);
    expect(logs.filter((l) => l.includes('[PDF JS] alert: flood'))).toEqual(['[PDF JS] alert: flood 0']);
    expect(logs.some((l) => l.includes('[PDF JS] Call dropped'))).toBe(true);
    await name.fill('after the flood');
    expect(await name.inputValue()).toBe('after the flood');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('finds the fill-in places of a flat form from its panel and makes them fillable', async () => {
    // A flat form: a box to write in, two underlined blanks and two squares to tick, with their labels.
    const doc = await PDFDocument.create();
    const sheet = doc.addPage([612, 792]);
    const font = await doc.embedFont(StandardFonts.Helvetica);
    for (const [text, x, y] of [['Name', 72, 707], ['City', 72, 643], ['Date', 72, 603], ['Yes', 166, 552], ['No', 266, 552]] as const) {
      sheet.drawText(text, { x, y, size: 11, font });
    }
    sheet.drawRectangle({ x: 150, y: 700, width: 250, height: 24, borderWidth: 1, borderColor: rgb(0, 0, 0) });
    sheet.drawLine({ start: { x: 150, y: 640 }, end: { x: 350, y: 640 }, thickness: 1 });
    sheet.drawLine({ start: { x: 150, y: 600 }, end: { x: 270, y: 600 }, thickness: 1 });
    for (const x of [150, 250]) sheet.drawRectangle({ x, y: 550, width: 12, height: 12, borderWidth: 1, borderColor: rgb(0, 0, 0) });
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'application.pdf', buffer: Buffer.from(await doc.save()) }]);

    const entry = page.locator('[data-testid="tool-entry"][data-tool-id="autoFormDetection"] a');
    await page.getByTestId('tool-search').fill('Auto Form Detection');
    await entry.first().click({ timeout: 30_000 });
    await page.locator('[data-testid="tool-panel"][data-tool-id="autoFormDetection"]').waitFor();
    await page.getByRole('radio', { name: 'Thorough' }).click();
    await page.locator('[data-testid="autoFormDetection-run"]:not([disabled])').click();

    // The summary the server sent in its header, shown as the results step.
    const results = page.getByTestId('autoFormDetection-results');
    await results.waitFor({ timeout: 90_000 });
    expect(await page.getByTestId('autoFormDetection-added').textContent()).toBe('5 fillable fields added');
    expect(await page.getByTestId('autoFormDetection-chip-text').textContent()).toBe('Text fields: 3');
    expect(await page.getByTestId('autoFormDetection-chip-checkbox').textContent()).toBe('Checkboxes: 2');

    const saved = path.join(app.workDir(), 'detected.pdf');
    const download = await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    expect(download.suggestedFilename()).toBe('application_form.pdf');
    expect(spawnSync('qpdf', ['--check', saved], { encoding: 'utf8' }).status).toBe(0);
    const fields = (await PDFDocument.load(await readFile(saved))).getForm().getFields();
    expect(fields.filter((f) => f instanceof PDFTextField)).toHaveLength(3);
    expect(fields.filter((f) => f instanceof PDFCheckBox)).toHaveLength(2);
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);
});
