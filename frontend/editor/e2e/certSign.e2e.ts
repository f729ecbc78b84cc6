// Signing with a PKCS#12 certificate made for the test, validating the result, and a document timestamp from the
// stand-in authority, all from the interface against the real processing server; files checked with qpdf and pdfsig.
// The signature-trust table (forged chains, revocation, time-stamps, tampered byte ranges) is validated through the
// panel and each verdict compared with what openssl and pdfsig say of the same files.
import { afterAll, describe, expect, it } from 'vitest';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { openWorkbenchWithFiles, saveDownload, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { textPagePdf } from './rawPdf';

const textPdf = (text: string): Buffer => textPagePdf(text, 20, 40, '0 0 400 120');

function run(dir: string, command: string, args: string[]): { status: number | null; out: string } {
  const r = spawnSync(command, args, { cwd: dir, encoding: 'utf8' });
  return { status: r.status, out: `${r.stdout}${r.stderr}` };
}

/** A self-signed signer certificate and its PKCS#12 keystore, made for this run only. */
function makeIdentity(dir: string): { p12: string; cert: string } {
  const made = run(dir, 'openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'key.pem', '-out', 'cert.pem', '-subj', '/CN=Browser Test Signer', '-days', '2']);
  if (made.status !== 0) throw new Error(`openssl req failed: ${made.out}`);
  const exported = run(dir, 'openssl', ['pkcs12', '-export', '-inkey', 'key.pem', '-in', 'cert.pem', '-out', 'id.p12', '-passout', 'pass:e2e-secret']);
  if (exported.status !== 0) throw new Error(`openssl pkcs12 failed: ${exported.out}`);
  return { p12: path.join(dir, 'id.p12'), cert: path.join(dir, 'cert.pem') };
}

/** Opens a tool found by a word of its name in the tool search (the full list draws its groups only near the view). */
async function openTool(page: Page, id: string, word: string) {
  await page.getByTestId('tool-search').first().fill(word);
  await page.locator(`[data-testid="tool-entry"][data-tool-id="${id}"] a`).first().click();
  await page.locator(`[data-testid="tool-panel"][data-tool-id="${id}"]`).waitFor();
}

/** The stand-in time-stamp authority on 127.0.0.1, run from its source with the server archive's libraries. */
async function startTimestampAuthority(jar: string): Promise<{ url: string; process: ChildProcess }> {
  const source = fileURLToPath(new URL('../../../tests/stand-ins/timestamp-authority/TimestampAuthority.java', import.meta.url));
  const child = spawn('java', ['-cp', jar, source], { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise<number>((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the time-stamp authority did not start: ${out}`)), 60_000);
    child.stdout!.on('data', (chunk) => {
      out += chunk;
      const match = /port (\d+)/.exec(out);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.stderr!.on('data', (chunk) => (out += chunk));
    child.once('exit', (code) => reject(new Error(`the time-stamp authority exited with ${code}: ${out}`)));
  });
  return { url: `http://127.0.0.1:${port}/`, process: child };
}

/** A port free on loopback right now (for the OCSP address the case certificates name). */
async function freePort(): Promise<number> {
  return new Promise((resolve) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const port = (srv.address() as { port: number }).port;
      srv.close(() => resolve(port));
    });
  });
}

interface TrustCase {
  name: string;
  pdf: string;
  verify: string[];
  ocsp?: string[];
  ts?: string[];
  tsTime?: number;
}

/**
 * The verdict the field's own programs give a case, in the panel's terms: pdfsig judges the signed bytes and whether
 * they cover the whole file (without certificate checks); openssl judges the signer's certificate (chain, purpose,
 * time, CRLs) at the time of a time-stamp only when `openssl ts -verify` accepts that token, and an embedded OCSP answer.
 */
function oracleVerdict(dir: string, c: TrustCase): 'valid' | 'warning' | 'invalid' {
  const sig = run(dir, 'pdfsig', ['-nocert', c.pdf]).out;
  if (!sig.includes('Signature Validation: Signature is Valid.')) return 'invalid';
  const tsTrusted = c.ts !== undefined && run(dir, 'openssl', c.ts).status === 0;
  const verify = tsTrusted ? [...c.verify.slice(0, -1), '-attime', String(c.tsTime), c.verify[c.verify.length - 1]] : c.verify;
  const chainOk = run(dir, 'openssl', verify).status === 0;
  const revoked = c.ocsp !== undefined && /: revoked/.test(run(dir, 'openssl', c.ocsp).out);
  return chainOk && !revoked && sig.includes('Total document signed') ? 'valid' : 'warning';
}

const P11_PROXY = '/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so';
const TOKEN_PIN = '2468';

/**
 * A SoftHSM token made for this run, reached through p11-kit's proxy module as a user's smart card would be, holding a
 * signer whose certificate is valid and one whose certificate has expired; `conf` goes to the server's environment.
 */
async function makeDeviceToken(jar: string): Promise<{ dir: string; conf: string; root: string }> {
  const dir = await mkdtemp(path.join(tmpdir(), 'ludrin-token-'));
  const conf = path.join(dir, 'softhsm2.conf');
  await mkdir(path.join(dir, 'tokens'));
  await writeFile(conf, `directories.tokendir = ${path.join(dir, 'tokens')}\nobjectstore.backend = file\nlog.level = ERROR\n`);
  const env = { ...process.env, SOFTHSM2_CONF: conf };
  const init = spawnSync('softhsm2-util', ['--init-token', '--free', '--label', 'Device Test Token', '--pin', TOKEN_PIN, '--so-pin', '13579111'], { env, encoding: 'utf8', timeout: 60_000 });
  if (init.status !== 0) throw new Error(`softhsm2-util failed: ${init.stdout}${init.stderr}`);
  const source = fileURLToPath(new URL('../../../tests/stand-ins/device-token/DeviceToken.java', import.meta.url));
  const put = spawnSync('java', ['-cp', jar, source, P11_PROXY, dir], { env, input: TOKEN_PIN, encoding: 'utf8', timeout: 120_000 });
  if (put.status !== 0) throw new Error(`the token set-up failed: ${put.stdout}${put.stderr}`);
  return { dir, conf, root: path.join(dir, 'root.pem') };
}

/** `openssl cms -verify` of a PDF's signature over its signed bytes, with the chain to `root`. */
async function opensslVerifiesPdfSignature(dir: string, pdf: string, root: string): Promise<{ status: number | null; out: string }> {
  const bytes = await readFile(pdf);
  const range = /\/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\]/.exec(bytes.toString('latin1'));
  if (!range) return { status: 1, out: 'no /ByteRange' };
  const [a, b, c, d] = range.slice(1).map(Number);
  const der = Buffer.from(bytes.subarray(a + b + 1, c - 1).toString('latin1'), 'hex');
  // The zeros that pad the /Contents string are cut off by the object's own length; one of indefinite length ends
  // at its end-of-contents mark and may keep them.
  const lengthBytes = der[1] & 0x7f;
  const length = der[1] === 0x80 ? der.length : der[1] & 0x80 ? 2 + lengthBytes + der.readUIntBE(2, lengthBytes) : 2 + der[1];
  await writeFile(path.join(dir, 'sig.der'), der.subarray(0, length));
  await writeFile(path.join(dir, 'signed.bin'), Buffer.concat([bytes.subarray(a, a + b), bytes.subarray(c, c + d)]));
  return run(dir, 'openssl', ['cms', '-verify', '-inform', 'DER', '-in', 'sig.der', '-binary', '-content', 'signed.bin', '-CAfile', root, '-purpose', 'any', '-out', '/dev/null']);
}

const jar = await findOrBuildServerJar();
const pdfsigInstalled = spawnSync('pdfsig', ['-v']).status === 0;
const tsa = jar ? await startTimestampAuthority(jar) : null;
const token = jar ? await makeDeviceToken(jar) : null;
afterAll(async () => {
  tsa?.process.kill();
  if (token) await rm(token.dir, { recursive: true, force: true });
});

describe.skipIf(!jar)('certificate signing and validation against the processing server', () => {
  // Only the stand-in authority is allowed, as an administrator would list theirs; the same for token drivers.
  const app = useAppWithProcessingServer(jar!, 'ludrin-certsign-', { timestampAllowedUrls: tsa?.url ?? '', pkcs11Modules: P11_PROXY }, { SOFTHSM2_CONF: token?.conf ?? '' });

  it('signs with an uploaded PKCS#12 keystore and the validation finds the signature valid', async () => {
    const identity = makeIdentity(app.workDir());
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'contract.pdf', buffer: textPdf('Agreed terms') }]);
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await openTool(page, 'certSign', 'certificate');

    // Appearance waits until the certificate is complete; the run needs a keystore.
    await page.getByRole('radio', { name: 'PKCS12', exact: true }).click();
    expect(await page.locator('[data-testid="certSign-run"]').isDisabled()).toBe(true);
    await page.getByTestId('certSign-keystore').setInputFiles({ name: 'id.p12', mimeType: 'application/x-pkcs12', buffer: await readFile(identity.p12) });
    await page.getByTestId('certSign-password').fill('e2e-secret');
    await page.getByRole('radio', { name: 'Visible', exact: true }).click();
    await page.getByTestId('certSign-reason').fill('Approved');
    await page.locator('[data-testid="certSign-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-download"]').waitFor({ timeout: 60_000 });
    const saved = path.join(app.workDir(), 'signed.pdf');
    await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    expect(run(app.workDir(), 'qpdf', ['--check', saved]).out).toContain('No syntax or stream encoding errors found');
    if (pdfsigInstalled) {
      const sig = run(app.workDir(), 'pdfsig', [saved]).out;
      expect(sig).toContain('Signature Validation: Signature is Valid.');
      expect(sig).toContain('Browser Test Signer');
    }

    // The viewer shows the new version with its signature field drawn as signed, its reason in the tooltip.
    const field = page.locator('[data-testid="signature-field"][data-signed="true"]');
    await field.first().waitFor({ timeout: 30_000 });
    expect(await field.first().getAttribute('title')).toMatch(/^Signed: Approved \(.+\)$/);

    // The bar's Download writes the signed version's own bytes: the signature still covers the whole document.
    const fromBar = path.join(app.workDir(), 'signed-from-bar.pdf');
    await saveDownload(page, () => page.getByTestId('workbench-bar-files').getByRole('button', { name: 'Download', exact: true }).click(), fromBar);
    expect((await readFile(fromBar)).equals(await readFile(saved))).toBe(true);
    if (pdfsigInstalled) {
      const sig = run(app.workDir(), 'pdfsig', [fromBar]).out;
      expect(sig).toContain('Signature Validation: Signature is Valid.');
      expect(sig).toContain('Total document signed');
    }

    // The signed version is now the file in the workbench: validate it against the signer's own certificate.
    await page.getByTestId('back-to-tools').click();
    await openTool(page, 'validateSignature', 'validate');
    await page.getByTestId('validateSignature-cert').setInputFiles({ name: 'cert.pem', mimeType: 'application/x-pem-file', buffer: await readFile(identity.cert) });
    // A validation cancelled while the server works stops there: no results, "Operation cancelled".
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/api/v1/security/validate-signature', async (route) => {
      await held;
      await route.continue();
    });
    await page.locator('[data-testid="validateSignature-run"]:not([disabled])').click();
    await page.getByTestId('validateSignature-cancel').click();
    release();
    await expect.poll(() => page.getByTestId('validateSignature-status').textContent().catch(() => null), { timeout: 30_000 }).toBe('Operation cancelled');
    expect(await page.getByTestId('validated-file').count()).toBe(0);
    await page.unroute('**/api/v1/security/validate-signature');
    await page.locator('[data-testid="validateSignature-run"]:not([disabled])').click();
    const row = page.getByTestId('validated-file');
    await row.waitFor({ timeout: 60_000 });
    expect(await row.getAttribute('data-verdict')).toBe('valid');
    expect(await page.getByTestId('validateSignature-results').textContent()).toContain('1 signatures detected');
    // New results open the report view in the workbench.
    await page.getByTestId('signature-report').waitFor();
    expect(await page.getByTestId('report-page').count()).toBe(1);
    expect(await page.getByTestId('signature-report').textContent()).toContain('Browser Test Signer');
    // The file's first page shows its thumbnail and the summary boxes.
    const boxes = page.getByTestId('report-summary-box');
    expect(await boxes.evaluateAll((els) => els.map((e) => e.getAttribute('data-field')))).toEqual(['fileSize', 'created', 'signatureDate', 'totalSignatures']);
    expect(await boxes.filter({ hasText: 'Total Signatures' }).locator('.sigreport__box-value').textContent()).toBe('1');
    expect(await boxes.filter({ hasText: 'File Size' }).locator('.sigreport__box-value').textContent()).toMatch(/^\d+(\.\d)? (B|KB)$/);
    expect(await boxes.filter({ hasText: 'Signature Date' }).locator('.sigreport__box-value').textContent()).not.toBe('--');
    const thumb = page.getByTestId('report-thumbnail');
    await expect.poll(() => thumb.locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0).catch(() => false), { timeout: 15_000 }).toBe(true);

    await page.getByRole('radio', { name: 'CSV' }).click();
    const [csv] = await Promise.all([page.waitForEvent('download'), page.getByTestId('validateSignature-download').click()]);
    expect(csv.suggestedFilename()).toBe('signature-validation.csv');
    const csvPath = path.join(app.workDir(), 'report.csv');
    await csv.saveAs(csvPath);
    const rows = (await readFile(csvPath, 'utf8')).split('\r\n');
    expect(rows[1]).toMatch(/^contract\.pdf,1,true,true,true,true,/);
    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  }, 120_000);

  it('signs with a certificate on a token of this device: a driver off the list and a wrong PIN are refused, an expired certificate cannot be chosen', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'order.pdf', buffer: textPdf('Purchase order') }]);
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await openTool(page, 'certSign', 'certificate');
    await page.getByRole('radio', { name: 'This device', exact: true }).click();
    // No certificate store on this system: the token is the only kind, its allowed driver chosen.
    const driver = page.getByTestId('certSign-device-driver');
    await expect.poll(() => driver.inputValue()).toBe(P11_PROXY);
    expect(await page.getByTestId('certSign-device-kind').count()).toBe(0);
    const list = page.getByTestId('certSign-device-list');
    expect(await list.isDisabled()).toBe(true);
    const error = page.getByTestId('certSign-device-error');

    // A driver the administrator did not allow is never loaded.
    await driver.selectOption({ label: 'Custom driver path…' });
    await page.getByTestId('certSign-device-driverPath').fill('/usr/lib/softhsm/libsofthsm2.so');
    await page.getByTestId('certSign-device-pin').fill(TOKEN_PIN);
    await list.click();
    await expect.poll(() => error.textContent(), { timeout: 30_000 }).toBe("This PKCS#11 module is not on the server's list of allowed modules");
    await driver.selectOption(P11_PROXY);
    expect(await error.count()).toBe(0);
    await page.getByTestId('certSign-device-pin').fill('0000');
    await list.click();
    await expect.poll(() => error.textContent(), { timeout: 30_000 }).toBe('Could not open the token: check the PIN and the driver');
    expect(await page.getByTestId('certSign-run').isDisabled()).toBe(true);

    await page.getByTestId('certSign-device-pin').fill(TOKEN_PIN);
    await list.click();
    const choices = page.getByTestId('certSign-device-certificates').getByRole('radio');
    await expect.poll(() => choices.count(), { timeout: 30_000 }).toBe(2);
    const good = page.getByRole('radio', { name: /^Token Signer · Device Test CA \(expires \d{4}-\d\d-\d\d\)$/ });
    const old = page.getByRole('radio', { name: /^Old Signer · Device Test CA \(expired \d{4}-\d\d-\d\d\)$/ });
    // The one usable certificate is chosen; the expired one is listed last and cannot be.
    expect(await good.isChecked()).toBe(true);
    expect(await old.isDisabled()).toBe(true);
    expect(await choices.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['Token Signer', 'Old Signer']);

    await page.locator('[data-testid="certSign-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-download"]').waitFor({ timeout: 60_000 });
    const saved = path.join(app.workDir(), 'token-signed.pdf');
    await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    expect(run(app.workDir(), 'qpdf', ['--check', saved]).out).toContain('No syntax or stream encoding errors found');
    const verified = await opensslVerifiesPdfSignature(app.workDir(), saved, token!.root);
    expect(verified.status, verified.out).toBe(0);
    if (pdfsigInstalled) {
      const sig = run(app.workDir(), 'pdfsig', ['-nocert', saved]).out;
      expect(sig).toContain('Signature Validation: Signature is Valid.');
      expect(sig).toContain('Token Signer');
      expect(sig).toContain('Total document signed');
    }
    expect(errors).toEqual([]);
    await page.close();
  }, 120_000);

  it('adds a document timestamp from the authority the server allows', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'minutes.pdf', buffer: textPdf('Meeting minutes') }]);
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await openTool(page, 'timestampPdf', 'timestamp');
    // The server offers exactly its allowed authority, and it is chosen.
    const choice = page.getByTestId('timestampPdf-tsa');
    await expect.poll(() => choice.inputValue()).toBe(tsa!.url);
    expect(await choice.locator('option').count()).toBe(1);
    await page.locator('[data-testid="timestampPdf-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-download"]').waitFor({ timeout: 60_000 });
    const saved = path.join(app.workDir(), 'stamped.pdf');
    await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    expect(run(app.workDir(), 'qpdf', ['--check', saved]).out).toContain('No syntax or stream encoding errors found');
    expect((await readFile(saved)).toString('latin1')).toContain('/ETSI.RFC3161');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('gives every case of the signature-trust table the verdict openssl and pdfsig give it', async () => {
    const dir = path.join(app.workDir(), 'trust-cases');
    const source = fileURLToPath(new URL('../../../tests/stand-ins/signature-cases/SignatureCases.java', import.meta.url));
    const made = spawnSync('java', ['-cp', jar!, source, dir, String(await freePort())], { encoding: 'utf8', timeout: 180_000 });
    expect(made.status, `${made.stdout}${made.stderr}`).toBe(0);
    const table = JSON.parse(await readFile(path.join(dir, 'cases.json'), 'utf8')) as { anchor: string; cases: TrustCase[] };
    const expected = new Map(table.cases.map((c) => [`${c.name}.pdf`, oracleVerdict(dir, c)]));
    // The table holds each kind of verdict, so a panel that said the same of every file would not pass.
    expect(new Set(expected.values())).toEqual(new Set(['valid', 'warning', 'invalid']));

    const files = await Promise.all(table.cases.map(async (c) => ({ name: `${c.name}.pdf`, buffer: await readFile(c.pdf) })));
    const { page, errors } = await openWorkbenchWithFiles(app, files);
    await page.getByTestId('workbench-landing').waitFor({ state: 'detached' });
    await openTool(page, 'validateSignature', 'validate');
    // Every file added is selected for the run.
    await expect.poll(() => page.getByTestId('validateSignature-run').textContent(), { timeout: 60_000 }).toContain(`(${files.length} files)`);
    await page.getByTestId('validateSignature-cert').setInputFiles({ name: 'root.pem', mimeType: 'application/x-pem-file', buffer: await readFile(table.anchor) });
    await page.locator('[data-testid="validateSignature-run"]:not([disabled])').click();
    const rows = page.getByTestId('validated-file');
    await expect.poll(() => rows.count(), { timeout: 120_000 }).toBe(table.cases.length);
    const seen = new Map<string, string | null>();
    for (const row of await rows.all()) {
      const name = (await row.locator('.ph-no-capture').textContent())!.trim();
      seen.set(name, await row.getAttribute('data-verdict'));
    }
    expect(Object.fromEntries(seen)).toEqual(Object.fromEntries(expected));
    expect(errors).toEqual([]);
    await page.close();
  }, 240_000);
});
