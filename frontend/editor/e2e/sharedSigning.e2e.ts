// Shared signing between two people, each in their own browser, against the signing-session stand-in in front of
// our processing server: the owner sends a document, the participant places a mark and signs with an uploaded
// certificate, the owner finalizes; the signed document is then checked with qpdf, pdfsig and our own validation.
import { afterAll, beforeAll, describe, expect, it, inject } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, openWorkbenchWithFiles, serveStatic, standInToken, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';
import { findOrBuildServerJar, startProcessingServer, type ProcessingServer } from './processingServer';
import { textPagePdf } from './rawPdf';
// @ts-expect-error the stand-in is plain JavaScript
import { startSigningSessions } from '../../../tests/stand-ins/signing-sessions/server.mjs';

interface StandIn {
  url: string;
  port: number;
  cookieName: string;
  calls: { operation: string; user: string }[];
  tokenFor(username: string): string;
  sessionIds(): string[];
  close(): Promise<void>;
}

const textPdf = (text: string): Buffer => textPagePdf(text, 40, 700);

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
    standIn = await startSigningSessions({ upstream: processing.url, allowedOrigin: server.url });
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
    const { page: ownerPage, errors } = await openWorkbenchWithFiles({ server: () => server, browser: () => owner }, [{ name: 'contract.pdf', buffer: textPdf('Terms to sign') }]);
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
    await partPage.locator('[data-testid="signing-document"][data-pages="1"]').waitFor({ timeout: 30_000 });
    await partPage.getByTestId('shared-sign-create-mark').click();
    await partPage.getByRole('button', { name: 'Type', exact: true }).click();
    await partPage.getByTestId('shared-sign-typed-text').fill('Bob');
    await partPage.getByTestId('shared-sign-use-mark').click();
    await partPage.locator('[data-testid="shared-sign-mode-place"][aria-pressed="true"]').waitFor();
    await partPage.locator('[data-testid="signing-document"][data-mode="place"]').waitFor();
    const pageBox = (await partPage.locator('[data-signing-page="0"]').boundingBox())!;
    await partPage.locator('[data-signing-page="0"]').click({ position: { x: pageBox.width / 2, y: pageBox.height * 0.8 }, timeout: 5_000 });
    await partPage.getByTestId('signing-mark').waitFor({ timeout: 5_000 });
    expect(await partPage.getByTestId('signing-mark').count()).toBe(1);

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
    expect(JSON.stringify(cyView)).not.toMatch(/password|p12|privateKey/i);

    // Owner: the signature and its mark show; the pending participant is left out, then removed; finalize.
    await ownerPage.getByTestId('shared-sign-refresh').click();
    await ownerPage.locator('[data-testid="shared-sign-item"][data-unread="true"]').waitFor({ timeout: 15_000 });
    await ownerPage.locator('[data-testid="shared-sign-item"][data-kind="session"]').click();
    await ownerPage.getByText('1 / 2 signed').waitFor();
    await ownerPage.getByTestId('signing-mark-readonly').waitFor({ timeout: 30_000 });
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
    for (const op of ['users', 'create session', 'my sessions', 'my requests', 'request', 'request document', 'check certificate', 'sign', 'session', 'session document', 'remove participant', 'finalize', 'signed document', 'delete session']) {
      expect(operations, op).toContain(op);
    }
    expect(errors).toEqual([]);
  });
});
