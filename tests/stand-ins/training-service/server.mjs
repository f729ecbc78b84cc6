#!/usr/bin/env node
// A local stand-in for the training service that accounts sign in to. It answers the account calls the
// app makes (sign-in, registration, password reset, confirmation mail, session check, terms, sign-out,
// name and password changes)
// with a few seeded accounts, in memory, on 127.0.0.1 only. It sends no mail: confirmation and reset
// links are printed on stdout. Not a real service: passwords are kept only for the life of the process.
import { createServer } from 'node:http';
import { randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';
import { fileURLToPath } from 'node:url';

const API = '/training/api/v1/';

/** Accounts every fresh stand-in knows. */
export const SEEDED_ACCOUNTS = [
  { email: 'ada@example.org', password: 'correct-horse-1', full_name: 'Ada Example', confirmed: true, termsPending: false },
  { email: 'new@example.org', password: 'unconfirmed-1', full_name: 'Nell Newcomer', confirmed: false, termsPending: false },
  { email: 'terms@example.org', password: 'new-terms-1', full_name: 'Theo Terms', confirmed: true, termsPending: true },
  // Changes its own name and password in a test while other tests sign in as Ada at the same time.
  { email: 'grace@example.org', password: 'analytical-engine-1', full_name: 'Grace Example', confirmed: true, termsPending: false },
];

function hash(password, salt = randomBytes(16)) {
  return { salt, digest: scryptSync(password, salt, 32) };
}

function passwordMatches(account, password) {
  const { digest } = hash(password, account.salt);
  return timingSafeEqual(digest, account.digest);
}

const PAGE = (title, text) =>
  `<!doctype html><meta charset="utf-8"><title>${title}</title><h1>${title}</h1><p>${text}</p>`;

/**
 * Starts the stand-in. Answers { origin, port, close, accounts, tokens, log }.
 * `log` collects every call as "METHOD path" for tests.
 */
export async function startTrainingService({ port = 0, host = '127.0.0.1', quiet = false } = {}) {
  let nextId = 1;
  const accounts = new Map();
  const tokens = new Map();
  const log = [];
  const say = (line) => {
    if (!quiet) console.log(line);
  };
  const addAccount = ({ email, password, full_name, confirmed, termsPending }) => {
    const { salt, digest } = hash(password);
    const account = { id: nextId++, email, full_name, salt, digest, confirmed, termsPending };
    accounts.set(email.toLowerCase(), account);
    return account;
  };
  for (const seeded of SEEDED_ACCOUNTS) addAccount(seeded);

  const fail = (res, status, code, message, errors = []) => send(res, status, { error: { code, message, errors } });
  function send(res, status, body) {
    res.writeHead(status, { 'content-type': 'application/json', ...cors });
    res.end(JSON.stringify(body));
  }
  const cors = {
    'access-control-allow-origin': '*',
    'access-control-allow-headers': 'Accept, Authorization, Content-Type',
    'access-control-allow-methods': 'GET, POST, OPTIONS',
  };

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://stand-in');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    log.push(`${req.method} ${url.pathname}`);
    if (url.pathname === '/training/terms-and-conditions.php') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(PAGE('Terms and Conditions', 'Stand-in terms of the local training service.'));
      return;
    }
    if (url.pathname === '/training/privacy-policy.php') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(PAGE('Privacy Policy', 'The stand-in keeps accounts in memory only.'));
      return;
    }
    if (url.pathname === '/training/confirm.php') {
      const account = accounts.get((url.searchParams.get('email') ?? '').toLowerCase());
      if (account) account.confirmed = true;
      res.writeHead(account ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
      res.end(PAGE(account ? 'Account confirmed' : 'Unknown account', account ? 'You can sign in now.' : ''));
      return;
    }
    if (!url.pathname.startsWith(API)) return fail(res, 404, 'not_found', 'Not found.');

    let body = {};
    if (req.method === 'POST') {
      const chunks = [];
      for await (const chunk of req) chunks.push(chunk);
      const text = Buffer.concat(chunks).toString('utf8');
      try {
        body = text ? JSON.parse(text) : {};
      } catch {
        return fail(res, 400, 'bad_json', 'The request body is not JSON.');
      }
    }
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
    const session = bearer ? tokens.get(bearer) : undefined;
    const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';

    switch (url.pathname.slice(API.length)) {
      case 'auth-login.php': {
        const account = accounts.get(email);
        if (!account || typeof body.password !== 'string' || !passwordMatches(account, body.password)) {
          return fail(res, 401, 'invalid_credentials', 'The email or password is not right.');
        }
        if (!account.confirmed) {
          return fail(res, 403, 'verify_email', 'Please confirm your email address first. Check your inbox for the link.');
        }
        const token = randomBytes(24).toString('hex');
        tokens.set(token, { email: account.email.toLowerCase(), device: String(body.device ?? '') });
        return send(res, 200, { token, user: { id: account.id, email: account.email, full_name: account.full_name } });
      }
      case 'auth-register.php': {
        const errors = [];
        const fullName = typeof body.full_name === 'string' ? body.full_name.trim() : '';
        if (!fullName) errors.push('full_name');
        if (!email.includes('@')) errors.push('email');
        if (typeof body.password !== 'string' || body.password.length < 8) errors.push('password');
        if (body.agree_terms !== true) errors.push('agree_terms');
        if (errors.length) return fail(res, 422, 'validation_failed', 'Some fields need another look.', errors);
        if (accounts.has(email)) return fail(res, 409, 'email_taken', 'An account with this email already exists.');
        addAccount({ email, password: body.password, full_name: fullName, confirmed: false, termsPending: false });
        say(`[training stand-in] confirm ${email}: /training/confirm.php?email=${encodeURIComponent(email)}`);
        return send(res, 201, { ok: true });
      }
      case 'auth-forgot.php':
        if (accounts.has(email)) say(`[training stand-in] password reset requested for ${email}`);
        return send(res, 200, { ok: true });
      case 'auth-resend.php':
        if (accounts.has(email)) say(`[training stand-in] confirm ${email}: /training/confirm.php?email=${encodeURIComponent(email)}`);
        return send(res, 200, { ok: true });
      case 'auth-logout.php':
        if (bearer) tokens.delete(bearer);
        return send(res, 200, { ok: true });
      case 'me.php': {
        const account = session && accounts.get(session.email);
        if (!account) return fail(res, 401, 'unauthorized', 'Please sign in again.');
        if (account.termsPending) return fail(res, 403, 'terms_required', 'Please accept the updated terms.');
        return send(res, 200, { user: { id: account.id, email: account.email, full_name: account.full_name } });
      }
      case 'terms-accept.php': {
        const account = session && accounts.get(session.email);
        if (!account) return fail(res, 401, 'unauthorized', 'Please sign in again.');
        if (body.accept !== true) return fail(res, 422, 'validation_failed', 'The terms were not accepted.', ['accept']);
        account.termsPending = false;
        return send(res, 200, { ok: true });
      }
      case 'account-profile.php': {
        const account = session && accounts.get(session.email);
        if (!account) return fail(res, 401, 'unauthorized', 'Please sign in again.');
        const fullName = typeof body.full_name === 'string' ? body.full_name.trim() : '';
        if (!fullName || fullName.length > 100) {
          return fail(res, 422, 'validation_failed', 'Enter a name of 1 to 100 characters.', ['full_name']);
        }
        account.full_name = fullName;
        return send(res, 200, { user: { id: account.id, email: account.email, full_name: account.full_name } });
      }
      case 'account-password.php': {
        const account = session && accounts.get(session.email);
        if (!account) return fail(res, 401, 'unauthorized', 'Please sign in again.');
        if (typeof body.current_password !== 'string' || !passwordMatches(account, body.current_password)) {
          return fail(res, 403, 'wrong_password', 'The current password is not right.', ['current_password']);
        }
        if (typeof body.new_password !== 'string' || body.new_password.length < 8) {
          return fail(res, 422, 'validation_failed', 'The new password needs at least 8 characters.', ['new_password']);
        }
        Object.assign(account, hash(body.new_password));
        return send(res, 200, { ok: true });
      }
      default:
        return fail(res, 404, 'not_found', 'Not found.');
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  const origin = `http://${host}:${address.port}`;
  return {
    origin,
    port: address.port,
    accounts,
    tokens,
    log,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const at = process.argv.indexOf('--port');
  const port = at > 0 ? Number(process.argv[at + 1]) : 0;
  const service = await startTrainingService({ port });
  console.log(`Training-service stand-in listening on ${service.origin}`);
  console.log('Seeded accounts (email / password):');
  for (const a of SEEDED_ACCOUNTS) {
    const note = !a.confirmed ? ' (not confirmed yet)' : a.termsPending ? ' (must accept new terms)' : '';
    console.log(`  ${a.email} / ${a.password}${note}`);
  }
  const stop = () => service.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
