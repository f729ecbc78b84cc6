// Shared signing between two people, each in their own browser, against the signing-session stand-in in front of
// our processing server: the owner sends a document, the participant places a mark and signs with an uploaded
// certificate, the owner finalizes; the signed document is then checked with qpdf, pdfsig and our own validation.
// The same stand-in keeps the server's saved-signature store: an administrator shares signatures with everyone, the
// others see them without being able to change them, and nobody reaches another user's personal ones.
import { afterAll, beforeAll, describe, expect, it, inject } from 'vitest';
import { spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { askedForClosedDocument, launchBrowser, openWorkbenchWithFiles, serveStatic, standInToken, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';
import { findOrBuildServerJar, startProcessingServer, type ProcessingServer } from './processingServer';
import { textPagePdf } from './rawPdf';
import { png } from './pageImage';
// @ts-expect-error the stand-in is plain JavaScript
import { startSigningSessions } from '../../../tests/stand-ins/signing-sessions/server.mjs';

interface StandIn {
  url: string;
  port: number;
  cookieName: string;
  calls: { operation: string; user: string }[];
  tokenFor(username: string): string;
  sessionIds(): string[];
  signatureRecords: Map<string, { owner: number; scope: string; label: string }>;
  expireParticipantToken(token: string): void;
  close(): Promise<void>;
}

const textPdf = (text: string): Buffer => textPagePdf(text, 40, 700);

/** A PNG of `width` x 1 black pixels (a real image, so that the browser can draw it too). */
const pngBytes = (width = 1): Buffer => png(width, 1, () => [0, 0, 0]);

const pngDataUrl = (bytes = pngBytes()) => `data:image/png;base64,${bytes.toString('base64')}`;

function run(dir: string, command: string, args: string[]): { status: number | null; out: string } {
  const r = spawnSync(command, args, { cwd: dir, encoding: 'utf8' });
  return { status: r.status, out: `${r.stdout}${r.stderr}` };
}

const jar = await findOrBuildServerJar();
const pdfsigInstalled = spawnSync('pdfsig', ['-v']).status === 0;

describe.skipIf(!jar)('shared signing between an owner and a participant', () => {
  let server: StaticServer;
  let processing: ProcessingServer;
  let standIn: StandIn;
  let owner: Browser;
  let participant: Browser;
  let dir: string;

  /** A browser signed in to the app whose server is the stand-in, known there as `username`. */
  async function browserFor(username: string): Promise<Browser> {
    const browser = await launchBrowser();
    await installFakeShell(browser.context, { token: await standInToken(inject('trainingOrigin')), backendPort: standIn.port });
    await browser.context.addCookies([{ name: standIn.cookieName, value: standIn.tokenFor(username), domain: '127.0.0.1', path: '/' }]);
    return browser;
  }

  beforeAll(async () => {
    dir = await mkdtemp(path.join(tmpdir(), 'ludrin-sharedsign-'));
    server = await serveStatic();
    processing = await startProcessingServer(jar!, server.url);
    standIn = await startSigningSessions({ upstream: processing.url, allowedOrigin: server.url, admins: ['ada@example.org'] });
    [owner, participant] = await Promise.all([browserFor('ada@example.org'), browserFor('bob@example.org')]);
  });
  afterAll(async () => {
    await owner?.close();
    await participant?.close();
    await standIn?.close();
    await processing?.stop();
    await server?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor({ timeout: 30_000 });

  it('sends, signs, finalizes, and the signed document validates', async () => {
    // A signer certificate and keystore made for this run only.
    const made = run(dir, 'openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'key.pem', '-out', 'cert.pem', '-subj', '/CN=Shared Test Signer', '-days', '2']);
    expect(made.status).toBe(0);
    expect(run(dir, 'openssl', ['pkcs12', '-export', '-inkey', 'key.pem', '-in', 'cert.pem', '-out', 'id.p12', '-passout', 'pass:e2e-secret']).status).toBe(0);

    // Owner: the sign tool's shared-signing step opens the creation wizard.
    const { page: ownerPage, errors, logged } = await openWorkbenchWithFiles({ server: () => server, browser: () => owner }, [{ name: 'contract.pdf', buffer: textPdf('Terms to sign') }]);
    await ownerPage.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await ownerPage.getByTestId('tool-search').first().fill('sign');
    await ownerPage.locator('[data-testid="tool-entry"][data-tool-id="sign"] a').first().click();
    await ownerPage.getByTestId('open-shared-signing').click();
    await ownerPage.getByTestId('shared-sign-create').waitFor();
    await ownerPage.getByRole('radio', { name: 'contract.pdf' }).check();
    await ownerPage.getByTestId('shared-sign-next').click();
    const users = ownerPage.getByTestId('shared-sign-user');
    await users.first().waitFor();
    expect(await users.allTextContents()).toEqual(expect.arrayContaining([expect.stringContaining('Ada Example (You)')]));
    await users.filter({ hasText: 'Bob Signer' }).getByRole('checkbox').check();
    await users.filter({ hasText: 'Cy Reviewer' }).getByRole('checkbox').check();
    await ownerPage.getByText('2 selected').waitFor();
    await ownerPage.getByTestId('shared-sign-next').click();
    await ownerPage.getByText('Visible signature').click();
    await ownerPage.getByTestId('shared-sign-reason').fill('Approved');
    await ownerPage.getByTestId('shared-sign-send').click();
    await toast(ownerPage, 'Signing request sent');
    await ownerPage.locator('[data-testid="shared-sign-item"][data-kind="session"]').waitFor();

    // Participant: the request is new to them; they place a typed mark and sign with the keystore.
    const partPage = await participant.context.newPage();
    await partPage.goto(`${server.url}/shared-sign`);
    const item = partPage.locator('[data-testid="shared-sign-item"][data-kind="request"]');
    await item.waitFor({ timeout: 30_000 });
    expect(await item.getAttribute('data-unread')).toBe('true');
    expect(await item.getAttribute('data-status')).toBe('needsYou');
    // The rail's sign entry counts it as new.
    await partPage.locator('[data-rail-item="sign"] .quick-rail__badge', { hasText: '1' }).waitFor({ timeout: 15_000 });
    await item.click();
    // The document is shown by the viewer, whose signature previews carry the marks.
    await partPage.locator('[data-testid="signing-document"] [data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await partPage.getByTestId('shared-sign-create-mark').click();
    await partPage.getByRole('button', { name: 'Type', exact: true }).click();
    await partPage.getByTestId('shared-sign-typed-text').fill('Bob');
    await partPage.getByTestId('shared-sign-use-mark').click();
    await partPage.locator('[data-testid="shared-sign-mode-place"][aria-pressed="true"]').waitFor();
    await partPage.locator('[data-testid="signing-document"][data-mode="place"]').waitFor();
    const layer = partPage.locator('[data-testid="signing-document"] [data-page-index="0"] [data-testid="signature-preview-layer"]');
    await layer.waitFor({ timeout: 15_000 });
    const pageBox = (await layer.boundingBox())!;
    await layer.click({ position: { x: pageBox.width / 2, y: pageBox.height * 0.3 }, timeout: 5_000 });
    const mark = partPage.locator('[data-testid="viewer-host"] [data-page-index="0"] [data-testid="signature-preview"]');
    await mark.waitFor({ timeout: 5_000 });
    expect(await mark.count()).toBe(1);
    // In move mode the mark is dragged a tenth of the page down; a click on the page places nothing more.
    await partPage.getByTestId('shared-sign-mode-move').click();
    const markBox = (await mark.boundingBox())!;
    await partPage.mouse.move(markBox.x + markBox.width / 2, markBox.y + markBox.height / 2);
    await partPage.mouse.down();
    await partPage.mouse.move(markBox.x + markBox.width / 2, markBox.y + markBox.height / 2 + pageBox.height * 0.05, { steps: 4 });
    await partPage.mouse.move(markBox.x + markBox.width / 2, markBox.y + markBox.height / 2 + pageBox.height * 0.1, { steps: 4 });
    await partPage.mouse.up();
    await partPage.mouse.click(pageBox.x + pageBox.width / 2, pageBox.y + pageBox.height * 0.7);
    expect(await mark.count()).toBe(1);

    await partPage.getByTestId('shared-sign-complete').click();
    await partPage.getByText('Upload a certificate').click();
    await partPage.getByTestId('shared-sign-keystore').setInputFiles({ name: 'id.p12', mimeType: 'application/x-pkcs12', buffer: await readFile(path.join(dir, 'id.p12')) });
    const check = partPage.getByTestId('shared-sign-cert-check');
    const signButton = partPage.getByTestId('shared-sign-sign-document');
    await partPage.getByTestId('shared-sign-cert-password').fill('wrong');
    await partPage.locator('[data-testid="shared-sign-cert-check"][data-state="invalid"]').waitFor({ timeout: 15_000 });
    expect(await check.textContent()).toMatch(/^Certificate invalid: /);
    expect(await signButton.isDisabled()).toBe(true);
    await partPage.getByTestId('shared-sign-cert-password').fill('e2e-secret');
    await partPage.locator('[data-testid="shared-sign-cert-check"][data-state="valid"]').waitFor({ timeout: 15_000 });
    expect(await check.textContent()).toMatch(/^Certificate valid until /);
    await partPage.locator('[data-testid="shared-sign-sign-document"]:not([disabled])').click();
    await toast(partPage, 'Submitted · awaiting finalization');
    await partPage.locator('[data-testid="shared-sign-request"][data-status="SIGNED"]').waitFor({ timeout: 15_000 });

    // The stand-in never lets the participant near the owner's session.
    const sessionId = standIn.sessionIds()[0];
    const asBob = { cookie: `${standIn.cookieName}=${standIn.tokenFor('bob@example.org')}` };
    for (const [method, p] of [['GET', `sessions/${sessionId}`], ['POST', `sessions/${sessionId}/finalize`], ['GET', `sessions/${sessionId}/signed-pdf`]]) {
      expect((await fetch(`${standIn.url}/api/v1/security/cert-sign/${p}`, { method, headers: asBob })).status).toBe(403);
    }
    // Nor the owner near a request that is not theirs, nor a participant near another one's marks.
    const asAdaFirst = { cookie: `${standIn.cookieName}=${standIn.tokenFor('ada@example.org')}` };
    expect((await fetch(`${standIn.url}/api/v1/security/cert-sign/sign-requests/${sessionId}`, { headers: asAdaFirst })).status).toBe(403);
    const asCy = { cookie: `${standIn.cookieName}=${standIn.tokenFor('cy@example.org')}` };
    const cyView = (await (await fetch(`${standIn.url}/api/v1/security/cert-sign/sign-requests/${sessionId}`, { headers: asCy })).json()) as {
      participants: { name: string; status: string; wetSignatures: unknown[] }[];
    };
    expect(cyView.participants.find((p) => p.name === 'Bob Signer')).toMatchObject({ status: 'SIGNED', wetSignatures: [] });
    // The mark went to the server in page points: centred across the 612 x 792 page, 40 % down after its move.
    const ownerView = (await (await fetch(`${standIn.url}/api/v1/security/cert-sign/sessions/${sessionId}`, { headers: asAdaFirst })).json()) as {
      participants: { name: string; wetSignatures: { page: number; x: number; y: number; width: number; height: number; data: string }[] }[];
    };
    const [placed] = ownerView.participants.find((p) => p.name === 'Bob Signer')!.wetSignatures;
    expect(placed.page).toBe(0);
    expect(placed.data).toMatch(/^data:image\/png;base64,/);
    expect(Math.abs(placed.x + placed.width / 2 - 306)).toBeLessThan(3);
    expect(Math.abs(placed.y + placed.height / 2 - 0.4 * 792)).toBeLessThan(3);
    expect(placed.width).toBeGreaterThan(20);
    // The certificate checks went to the participant endpoint with the access token the request came with.
    expect(standIn.calls.filter((c) => c.operation === 'participant check certificate').map((c) => c.user)).toContain('bob@example.org');
    expect(standIn.calls.some((c) => c.operation === 'check certificate')).toBe(false);
    expect(JSON.stringify(cyView)).not.toMatch(/password|p12|privateKey/i);

    // Owner: the signature and its mark show; the pending participant is left out, then removed; finalize.
    await ownerPage.getByTestId('shared-sign-refresh').click();
    await ownerPage.locator('[data-testid="shared-sign-item"][data-unread="true"]').waitFor({ timeout: 15_000 });
    await ownerPage.locator('[data-testid="shared-sign-item"][data-kind="session"]').click();
    await ownerPage.getByText('1 / 2 signed').waitFor();
    const shownMark = ownerPage.locator('[data-testid="viewer-host"] [data-page-index="0"] [data-testid="signature-preview"][data-readonly="true"]');
    await shownMark.waitFor({ timeout: 30_000 });
    expect(await shownMark.getAttribute('title')).toBe('Bob Signer');
    await ownerPage.getByRole('button', { name: 'Finalize with Current Signatures' }).click();
    expect(await ownerPage.getByTestId('shared-sign-excluded').textContent()).toContain('Cy Reviewer');
    await ownerPage.getByRole('button', { name: 'Cancel' }).click();
    await ownerPage
      .locator('[data-testid="shared-sign-participant"]')
      .filter({ hasText: 'Cy Reviewer' })
      .getByRole('button', { name: 'Remove participant' })
      .click();
    await toast(ownerPage, 'Participant removed');
    await ownerPage.getByRole('button', { name: 'Finalize and Load Signed PDF' }).click();
    await ownerPage.getByTestId('shared-sign-finalize-confirm').click();
    await toast(ownerPage, 'Session finalized');
    await ownerPage.getByTestId('shared-sign-list').waitFor();
    await ownerPage.getByText('contract_signed.pdf').first().waitFor({ timeout: 15_000 });

    // The signed document, as the owner downloads it.
    const asAda = { cookie: `${standIn.cookieName}=${standIn.tokenFor('ada@example.org')}` };
    const answer = await fetch(`${standIn.url}/api/v1/security/cert-sign/sessions/${sessionId}/signed-pdf`, { headers: asAda });
    expect(answer.status).toBe(200);
    const signed = Buffer.from(await answer.arrayBuffer());
    const saved = path.join(dir, 'signed.pdf');
    await writeFile(saved, signed);
    expect(run(dir, 'qpdf', ['--check', saved]).out).toContain('No syntax or stream encoding errors found');
    if (pdfsigInstalled) {
      const sig = run(dir, 'pdfsig', [saved]).out;
      expect(sig).toContain('Signature Validation: Signature is Valid.');
      expect(sig).toContain('Shared Test Signer');
    }
    const form = new FormData();
    form.append('fileInput', new Blob([signed], { type: 'application/pdf' }), 'signed.pdf');
    form.append('certFile', new Blob([await readFile(path.join(dir, 'cert.pem'))]), 'cert.pem');
    const validation = await fetch(`${processing.url}/api/v1/security/validate-signature`, { method: 'POST', body: form });
    expect(validation.status).toBe(200);
    const results = JSON.stringify(await validation.json());
    expect(results).toContain('"valid":true');
    expect(results).toContain('"coversEntireDocument":true');
    expect(results).toContain('Approved');

    // The participant's request is finalized now; the owner tidies up.
    await ownerPage.getByRole('button', { name: 'Completed', exact: true }).click();
    await ownerPage.locator('[data-testid="shared-sign-item"][data-status="finalized"]').click();
    await ownerPage.getByTestId('shared-sign-load-signed').waitFor();
    await ownerPage.getByTestId('shared-sign-delete').click();
    await ownerPage.getByTestId('shared-sign-delete-confirm').click();
    await toast(ownerPage, 'Session deleted');
    expect(standIn.sessionIds()).toEqual([]);

    const operations = new Set(standIn.calls.map((c) => c.operation));
    for (const op of ['users', 'create session', 'my sessions', 'my requests', 'request', 'request document', 'participant check certificate', 'sign', 'session', 'session document', 'remove participant', 'finalize', 'signed document', 'delete session']) {
      expect(operations, op).toContain(op);
    }
    // Nothing went on asking the engine about a document the viewer had let go.
    expect(askedForClosedDocument(logged)).toEqual([]);
    expect(errors).toEqual([]);
  });
  it('an administrator shares saved signatures with everyone; the others use them and cannot change them', async () => {
    const { page: adaPage, errors } = await openWorkbenchWithFiles({ server: () => server, browser: () => owner }, [{ name: 'memo.pdf', buffer: textPdf('Memo') }]);
    await adaPage.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await adaPage.locator('[data-rail-item="sign"]').click();
    await adaPage.getByText('Saved signatures are private to you unless you choose to share them.').waitFor({ timeout: 15_000 });

    // A typed signature saved for everyone, under its own name; its initials go along, shared as well.
    await adaPage.getByTestId('signature-create-type').click();
    await adaPage.getByTestId('signature-type-name').fill('Ada Example');
    await adaPage.getByTestId('signature-create-save').check();
    await adaPage.getByTestId('signature-create-name').fill('Legal team');
    await adaPage.getByRole('radiogroup', { name: 'Who can use it' }).getByRole('radio', { name: 'Everyone' }).click();
    await adaPage.getByTestId('signature-create-use').click();
    await toast(adaPage, 'Saved to your signatures');
    const shared = () => [...standIn.signatureRecords.values()].filter((r) => r.scope === 'shared').map((r) => r.label).sort();
    await expect.poll(shared).toEqual(['Initials', 'Legal team']);
    const sharedSection = adaPage.locator('.signing-section', { hasText: 'Everyone can use these' });
    await sharedSection.getByTestId('signature-tile').filter({ hasText: 'Legal team' }).waitFor();

    // A personal one, then shared from its menu: the personal record goes, a shared copy takes its place.
    await adaPage.getByTestId('signature-new').click();
    await adaPage.getByRole('radio', { name: 'Type', exact: true }).click();
    await adaPage.getByTestId('signature-type-name').fill('A. Example');
    await adaPage.getByText('Also save my initials').click();
    await adaPage.getByTestId('signature-create-save').check();
    await adaPage.getByTestId('signature-create-name').fill('Personal mark');
    await adaPage.getByTestId('signature-create-use').click();
    await toast(adaPage, 'Saved to your signatures');
    await expect.poll(() => [...standIn.signatureRecords.values()].find((r) => r.label === 'Personal mark')?.scope).toBe('personal');
    const personalTile = adaPage.getByTestId('signature-tile').filter({ hasText: 'Personal mark' });
    await personalTile.getByRole('button', { name: 'Signature options' }).click();
    await adaPage.getByRole('menuitem', { name: 'Share with everyone' }).click();
    await toast(adaPage, 'Shared with everyone');
    await expect.poll(shared).toEqual(['Initials', 'Legal team', 'Personal mark']);
    expect([...standIn.signatureRecords.values()].filter((r) => r.owner === 1 && r.scope === 'personal')).toEqual([]);
    await sharedSection.getByTestId('signature-tile').filter({ hasText: 'Personal mark' }).waitFor();
    expect(errors).toEqual([]);

    // Another user sees the shared ones, drawn from the server's images, with no way to change or share them.
    const { page: bobPage } = await openWorkbenchWithFiles({ server: () => server, browser: () => participant }, [{ name: 'memo.pdf', buffer: textPdf('Memo') }]);
    await bobPage.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await bobPage.locator('[data-rail-item="sign"]').click();
    const bobShared = bobPage.locator('.signing-section', { hasText: 'Everyone can use these' }).getByTestId('signature-tile');
    await bobShared.filter({ hasText: 'Legal team' }).waitFor({ timeout: 15_000 });
    expect(await bobShared.count()).toBe(3);
    await expect
      .poll(() => bobShared.locator('img').evaluateAll((imgs) => imgs.map((i) => (i as HTMLImageElement).naturalWidth > 0 && (i as HTMLImageElement).src.startsWith('data:image/png'))))
      .toEqual([true, true, true]);
    await bobShared.filter({ hasText: 'Legal team' }).getByRole('button', { name: 'Signature options' }).click();
    expect(await bobPage.getByRole('menuitem').allTextContents()).toEqual(['Place on page', 'Make default']);
    // Placing a shared signature works like placing one's own.
    await bobPage.getByRole('menuitem', { name: 'Place on page' }).click();
    await bobPage.getByText('Click the page to place Legal team.').waitFor();
    await bobPage.getByTestId('signature-new').click();
    await bobPage.getByTestId('signature-create-dialog').waitFor();
    expect(await bobPage.getByText('Who can use it').count()).toBe(0);
    await bobPage.getByRole('button', { name: 'Cancel' }).click();
    await bobPage.close();
    await adaPage.close();
  });

  it('the signature store keeps personal signatures to their owner and refuses hostile records', async () => {
    const as = (user?: string): Record<string, string> => (user ? { cookie: `${standIn.cookieName}=${standIn.tokenFor(user)}` } : {});
    const call = async (user: string | undefined, method: string, p: string, body?: unknown) => {
      const headers: Record<string, string> = { ...as(user) };
      let payload: string | undefined;
      if (body !== undefined) {
        headers['content-type'] = 'application/json';
        payload = typeof body === 'string' ? body : JSON.stringify(body);
      }
      const answer = await fetch(`${standIn.url}${p}`, { method, headers, body: payload });
      return { status: answer.status, type: answer.headers.get('content-type'), bytes: Buffer.from(await answer.arrayBuffer()) };
    };
    const LIST = '/api/v1/proprietary/signatures';
    const IMAGE = '/api/v1/general/signatures/';
    const record = (over: Record<string, unknown> = {}) => ({ id: randomUUID(), type: 'canvas', dataUrl: pngDataUrl(), label: 'Mine', scope: 'personal', createdAt: 1, updatedAt: 1, ...over });
    const BOB = 'bob@example.org';
    const CY = 'cy@example.org';
    const ADA = 'ada@example.org';
    const listOf = async (user: string) => JSON.parse((await call(user, 'GET', LIST)).bytes.toString('utf8')) as { id: string; label: string; dataUrl: string; scope: string }[];

    const personal = record({ label: 'Bob only' });
    expect((await call(BOB, 'POST', LIST, personal)).status).toBe(201);
    const sharedOne = record({ label: 'For all', scope: 'shared' });
    expect((await call(ADA, 'POST', LIST, sharedOne)).status).toBe(201);

    // [who, method, path, body, status]
    const cases: [string | undefined, string, string, unknown, number][] = [
      // Nothing without signing in.
      [undefined, 'GET', LIST, undefined, 401],
      [undefined, 'GET', IMAGE + personal.id, undefined, 401],
      [undefined, 'POST', LIST, record(), 401],
      [undefined, 'DELETE', `${LIST}/${personal.id}`, undefined, 401],
      // Another user's personal signature is as good as absent: not read, renamed, replaced or deleted.
      [CY, 'GET', IMAGE + personal.id, undefined, 404],
      [CY, 'POST', `${LIST}/${personal.id}/label`, { label: 'Taken' }, 404],
      [CY, 'POST', LIST, { ...personal, label: 'Taken', dataUrl: pngDataUrl(pngBytes(3)) }, 404],
      [CY, 'DELETE', `${LIST}/${personal.id}`, undefined, 404],
      [ADA, 'DELETE', `${LIST}/${personal.id}`, undefined, 404],
      // A shared one is read by all, changed by none but its owner (or an administrator).
      [BOB, 'GET', IMAGE + sharedOne.id, undefined, 200],
      [BOB, 'POST', `${LIST}/${sharedOne.id}/label`, { label: 'Mine now' }, 403],
      [BOB, 'POST', LIST, { ...sharedOne, label: 'Mine now' }, 403],
      [BOB, 'POST', LIST, { ...sharedOne, scope: 'personal' }, 403],
      [BOB, 'DELETE', `${LIST}/${sharedOne.id}`, undefined, 403],
      // Only an administrator shares.
      [BOB, 'POST', LIST, record({ scope: 'shared' }), 403],
      // Hostile ids, names, images and sizes.
      [BOB, 'GET', `${IMAGE}..%2F..%2Fetc%2Fpasswd`, undefined, 400],
      [BOB, 'DELETE', `${LIST}/not-a-uuid`, undefined, 400],
      [BOB, 'POST', LIST, record({ id: '../../x' }), 400],
      [BOB, 'POST', LIST, record({ label: 'x'.repeat(61) }), 400],
      [BOB, 'POST', LIST, record({ label: 'two\nlines' }), 400],
      [BOB, 'POST', LIST, record({ label: 'bidi\u2028' }), 400],
      [BOB, 'POST', LIST, record({ type: 'script' }), 400],
      [BOB, 'POST', LIST, record({ dataUrl: 'data:image/svg+xml;base64,' + Buffer.from('<svg onload="alert(1)"/>').toString('base64') }), 400],
      [BOB, 'POST', LIST, record({ dataUrl: 'data:image/png;base64,' + Buffer.from('<html><script>alert(1)</script>').toString('base64') }), 400],
      [BOB, 'POST', LIST, record({ dataUrl: 'https://example.invalid/a.png' }), 400],
      [BOB, 'POST', LIST, record({ dataUrl: `${IMAGE}${sharedOne.id}` }), 400],
      [BOB, 'POST', LIST, record({ dataUrl: pngDataUrl(Buffer.concat([pngBytes(), Buffer.alloc(1024 * 1024)])) }), 413],
      [BOB, 'POST', LIST, JSON.stringify(record({ padding: 'x'.repeat(3 * 1024 * 1024) })), 413],
      [BOB, 'POST', LIST, record({ type: 'text', signerName: '  ' }), 400],
      [BOB, 'POST', LIST, record({ type: 'text', signerName: 'Bob', textColor: 'red;background:url(x)' }), 400],
      [BOB, 'POST', LIST, record({ type: 'text', signerName: 'Bob', fontFamily: 'x", serif; src: url(x)' }), 400],
      [BOB, 'POST', LIST, record({ type: 'text', signerName: 'Bob', fontSize: 1e9 }), 400],
      [BOB, 'POST', LIST, '{"id":', 400],
      [BOB, 'POST', LIST, [record()], 400],
    ];
    const seen = [];
    for (const [who, method, p, body, status] of cases) seen.push([who ?? 'nobody', method, p.slice(0, 60), (await call(who, method, p, body)).status]);
    expect(seen).toEqual(cases.map(([who, method, p, , status]) => [who ?? 'nobody', method, p.slice(0, 60), status]));

    // What each sees afterwards: Bob's record untouched and his alone; the shared one listed for all, as a path.
    const cys = await listOf(CY);
    expect(cys.map((r) => r.label)).toContain('For all');
    expect(cys.every((r) => r.scope === 'shared')).toBe(true);
    const bobs = await listOf(BOB);
    expect(bobs.map((r) => [r.label, r.scope])).toEqual(expect.arrayContaining([['Bob only', 'personal'], ['For all', 'shared']]));
    expect(bobs.filter((r) => r.scope !== 'shared').every((r) => standIn.signatureRecords.get(r.id)?.owner === 2)).toBe(true);
    expect(bobs.every((r) => r.dataUrl === `${IMAGE}${r.id}`)).toBe(true);
    const image = await call(BOB, 'GET', IMAGE + personal.id);
    expect([image.status, image.type, image.bytes.equals(pngBytes())]).toEqual([200, 'image/png', true]);
    // The owner and an administrator may still change the shared one.
    expect((await call(ADA, 'POST', `${LIST}/${sharedOne.id}/label`, { label: ' Renamed ' })).status).toBe(200);
    expect(standIn.signatureRecords.get(sharedOne.id)?.label).toBe('Renamed');

    // Twenty own signatures at most; shared ones do not count.
    const bobsOwn = () => [...standIn.signatureRecords.values()].filter((r) => r.owner === 2 && r.scope !== 'shared').length;
    while (bobsOwn() < 20) expect((await call(BOB, 'POST', LIST, record({ label: `n${bobsOwn()}` }))).status).toBe(201);
    expect((await call(BOB, 'POST', LIST, record())).status).toBe(409);
    expect((await call(BOB, 'POST', LIST, { ...personal, label: 'Replaced in place' })).status).toBe(200);
    for (const id of [...standIn.signatureRecords.keys()]) await call(BOB, 'DELETE', `${LIST}/${id}`);
    expect([...standIn.signatureRecords.values()].map((r) => r.label)).toEqual(expect.arrayContaining(['Renamed']));
    expect([...standIn.signatureRecords.values()].filter((r) => r.owner === 2)).toEqual([]);
  });
  it('the participant endpoint takes only the current, unexpired token of a participant who can still sign', async () => {
    expect(run(dir, 'openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'tok-key.pem', '-out', 'tok-cert.pem', '-subj', '/CN=Token Check', '-days', '2']).status).toBe(0);
    const cookie = (user: string) => ({ cookie: `${standIn.cookieName}=${standIn.tokenFor(user)}` });
    const BASE = `${standIn.url}/api/v1/security/cert-sign`;
    const create = new FormData();
    create.append('file', new Blob([new Uint8Array(textPdf('Token'))], { type: 'application/pdf' }), 'token.pdf');
    create.append('workflowType', 'SIGNING');
    create.append('documentName', 'token.pdf');
    create.append('participantUserIds[0]', '2');
    create.append('participantUserIds[1]', '3');
    const made = await fetch(`${BASE}/sessions`, { method: 'POST', body: create, headers: cookie('ada@example.org') });
    expect(made.status).toBe(201);
    const { sessionId } = (await made.json()) as { sessionId: string };
    const tokenOf = async (user: string) => ((await (await fetch(`${BASE}/sign-requests/${sessionId}`, { headers: cookie(user) })).json()) as { participantToken?: string }).participantToken;
    const check = async (token: string | null, headers: Record<string, string> = {}) => {
      const form = new FormData();
      if (token !== null) form.append('participantToken', token);
      form.append('password', '');
      form.append('certType', 'PEM');
      form.append('privateKeyFile', new Blob([await readFile(path.join(dir, 'tok-key.pem'))]), 'key.pem');
      form.append('certFile', new Blob([await readFile(path.join(dir, 'tok-cert.pem'))]), 'cert.pem');
      const answer = await fetch(`${standIn.url}/api/v1/workflow/participant/validate-certificate`, { method: 'POST', body: form, headers });
      return answer.status === 200 ? ((await answer.json()) as { valid: boolean }).valid : answer.status;
    };

    // The list never hands out tokens; opening the request does.
    const list = await (await fetch(`${BASE}/sign-requests`, { headers: cookie('bob@example.org') })).text();
    expect(list).not.toContain('participantToken');
    const first = (await tokenOf('bob@example.org'))!;
    expect(first).toMatch(/^[\w-]{32}$/);
    const cys = (await tokenOf('cy@example.org'))!;
    const results: [string, boolean | number][] = [
      ['current token alone', await check(first)],
      ['current token with its own account', await check(first, cookie('bob@example.org'))],
      ['no token', await check(null)],
      ['made-up token', await check('A'.repeat(32))],
      ["another participant's token", await check(first, cookie('cy@example.org'))],
    ];
    const second = (await tokenOf('bob@example.org'))!;
    results.push(['replaced token replayed', await check(first)], ['newer token', await check(second)], ["the other participant's own token", await check(cys)]);
    standIn.expireParticipantToken(second);
    results.push(['expired token', await check(second)]);
    const third = (await tokenOf('bob@example.org'))!;
    expect((await fetch(`${BASE}/sign-requests/${sessionId}/decline`, { method: 'POST', headers: cookie('bob@example.org') })).status).toBe(200);
    results.push(['token replayed after declining', await check(third)]);
    expect(await tokenOf('bob@example.org')).toBeUndefined();
    expect((await fetch(`${BASE}/sessions/${sessionId}`, { method: 'DELETE', headers: cookie('ada@example.org') })).status).toBe(204);
    results.push(['token of a deleted session', await check(cys)]);
    expect(results).toEqual([
      ['current token alone', true],
      ['current token with its own account', true],
      ['no token', 403],
      ['made-up token', 403],
      ["another participant's token", 403],
      ['replaced token replayed', 403],
      ['newer token', true],
      ["the other participant's own token", true],
      ['expired token', 403],
      ['token replayed after declining', 403],
      ['token of a deleted session', 403],
    ]);
  });
});
