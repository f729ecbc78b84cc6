#!/usr/bin/env node
// A local stand-in for the server's shared-signing interface: seeded users, signing sessions and sign requests,
// in memory, on 127.0.0.1 only. A caller is known by the "signing_session" cookie the stand-in hands out
// (`tokenFor`); owners alone see and manage their sessions, participants alone their requests. Signatures are made
// by the processing server behind it (`upstream`) at the moment a participant signs, so no certificate, key or
// password is ever kept. A participant who opens a request that they can still sign gets an access token with it,
// which alone lets them check a certificate at the participant endpoint: it belongs to that one participant and
// request, lasts 15 minutes, is replaced by the next one issued, and ends with the request. It also keeps the server's store of saved signatures (signatureStore.mjs), personal or
// shared with everyone by an administrator. Every other path is passed through to the processing server unchanged,
// except that its application configuration switches shared signing on and tells whether the caller is an
// administrator.
import { createServer } from 'node:http';
import { randomBytes, randomUUID } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createSignatureStore } from './signatureStore.mjs';

export const SEEDED_USERS = [
  { id: 1, username: 'ada@example.org', name: 'Ada Example', email: 'ada@example.org', team: 'Legal' },
  { id: 2, username: 'bob@example.org', name: 'Bob Signer', email: 'bob@example.org', team: 'Finance' },
  { id: 3, username: 'cy@example.org', name: 'Cy Reviewer', email: 'cy@example.org', team: null },
];

const BASE = '/api/v1/security/cert-sign';
const PARTICIPANT_CHECK = '/api/v1/workflow/participant/validate-certificate';
const PARTICIPANT_TOKEN_MS = 15 * 60 * 1000;
const COOKIE = 'signing_session';
const MAX_BODY = 50 * 1024 * 1024;

class Failure extends Error {
  constructor(status, detail) {
    super(detail);
    this.status = status;
  }
}

function readBody(req, limit = MAX_BODY) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    // Past the limit the rest is read and dropped, so that the caller still hears the refusal.
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) reject(new Failure(413, 'Request too large'));
      else chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

async function multipart(req) {
  const type = req.headers['content-type'] ?? '';
  if (!type.startsWith('multipart/form-data')) throw new Failure(400, 'Expected a multipart form');
  return new Response(await readBody(req), { headers: { 'content-type': type } }).formData();
}

async function json(req, limit) {
  const body = await readBody(req, limit);
  try {
    return JSON.parse(body.toString('utf8') || 'null');
  } catch {
    throw new Failure(400, 'Malformed JSON');
  }
}

const isPdf = (bytes) => bytes.length > 5 && bytes.subarray(0, 5).toString('latin1') === '%PDF-';
const text = (form, name) => {
  const v = form.get(name);
  return typeof v === 'string' ? v : '';
};

/** Runs a checking tool with an argument array, a time limit and the secret in its environment only. */
function run(command, args, env = {}, input) {
  const r = spawnSync(command, args, { env: { PATH: process.env.PATH, ...env }, input, timeout: 20_000, encoding: 'utf8' });
  return { ok: r.status === 0, out: r.stdout ?? '', err: r.stderr ?? '' };
}

/** Reads the first certificate of an upload and answers {valid, subjectName, notAfter, error}. */
async function checkCertificate(form) {
  const dir = mkdtempSync(path.join(tmpdir(), 'signing-stand-in-'));
  try {
    const password = text(form, 'password');
    const save = async (field) => {
      const f = form.get(field);
      if (!f || typeof f === 'string') throw new Failure(400, `Missing ${field}`);
      const p = path.join(dir, field);
      writeFileSync(p, Buffer.from(await f.arrayBuffer()), { mode: 0o600 });
      return p;
    };
    let pem;
    const type = text(form, 'certType').toUpperCase();
    if (type === 'P12' || type === 'PKCS12' || type === 'PFX') {
      const r = run('openssl', ['pkcs12', '-in', await save('p12File'), '-passin', 'env:CERT_PASSWORD', '-nokeys', '-clcerts'], { CERT_PASSWORD: password });
      if (!r.ok) return { valid: false, error: 'The keystore could not be opened with this password' };
      pem = r.out;
    } else if (type === 'JKS') {
      const r = run('keytool', ['-list', '-rfc', '-keystore', await save('jksFile'), '-storepass:env', 'CERT_PASSWORD'], { CERT_PASSWORD: password });
      if (!r.ok) return { valid: false, error: 'The keystore could not be opened with this password' };
      pem = r.out;
    } else if (type === 'PEM') {
      await save('privateKeyFile');
      pem = Buffer.from(await form.get('certFile')?.arrayBuffer?.() ?? new ArrayBuffer(0)).toString('utf8');
    } else throw new Failure(400, 'Unknown certificate type');
    const r = run('openssl', ['x509', '-noout', '-subject', '-enddate', '-nameopt', 'RFC2253'], {}, pem);
    if (!r.ok) return { valid: false, error: 'No certificate found' };
    const subjectName = /subject=\s*(.*)/.exec(r.out)?.[1]?.trim() ?? '';
    const notAfter = new Date(/notAfter=(.*)/.exec(r.out)?.[1]?.trim() ?? '');
    if (Number.isNaN(notAfter.getTime())) return { valid: false, error: 'No certificate found' };
    if (notAfter.getTime() < Date.now()) return { valid: false, subjectName, notAfter: notAfter.toISOString(), error: 'Certificate expired' };
    return { valid: true, subjectName, notAfter: notAfter.toISOString() };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Checks the placed marks a participant sends: a list of image marks with numbers for their place. */
function wetSignatures(raw) {
  if (!raw) return [];
  let list;
  try {
    list = JSON.parse(raw);
  } catch {
    throw new Failure(400, 'wetSignaturesData is not JSON');
  }
  if (!Array.isArray(list) || list.length > 50) throw new Failure(400, 'wetSignaturesData must be a list of up to 50 marks');
  return list.map((m) => {
    const ok = m && typeof m.data === 'string' && m.data.startsWith('data:image/') && ['page', 'x', 'y', 'width', 'height'].every((k) => Number.isFinite(m[k]));
    if (!ok) throw new Failure(400, 'A mark is malformed');
    return { type: String(m.type ?? 'image'), data: m.data, page: m.page, x: m.x, y: m.y, width: m.width, height: m.height };
  });
}

export async function startSigningSessions({ upstream, allowedOrigin, port = 0, host = '127.0.0.1', users = SEEDED_USERS, admins = [], tokenLifetimeMs = PARTICIPANT_TOKEN_MS } = {}) {
  if (!upstream) throw new Error('the stand-in needs the processing server it passes through to');
  const isAdmin = (user) => !!user && admins.includes(user.username);
  const signatures = createSignatureStore({ fail: (status, detail) => new Failure(status, detail), readJson: json, isAdmin });
  const tokens = new Map();
  const sessions = new Map();
  const calls = [];
  let nextParticipant = 1;

  const userById = (id) => users.find((u) => String(u.id) === String(id));
  const now = () => new Date().toISOString();

  const participantOf = (session, user) => session.participants.find((p) => String(p.userId) === String(user.id));
  const ownerView = (s) => ({
    sessionId: s.sessionId,
    documentName: s.documentName,
    participants: s.participants.map(({ id, userId, name, email, status, lastUpdated, wetSignatures: marks }) => ({ id, userId, name, email, status, lastUpdated, wetSignatures: marks })),
    finalized: s.finalized,
    createdAt: s.createdAt,
    dueDate: s.dueDate,
    message: s.message,
    ownerUsername: s.owner.username,
    ownerEmail: s.owner.email,
    status: s.status,
  });
  // A participant sees the others by name and status only; their own marks but never anyone else's.
  const requestView = (s, p) => ({
    ...ownerView(s),
    participants: s.participants.map((o) => ({ id: o.id, userId: o.userId, name: o.name, email: o.email, status: o.status, lastUpdated: o.lastUpdated, wetSignatures: o === p ? o.wetSignatures : [] })),
    myStatus: p.status,
    canSign: !s.finalized && s.status === 'IN_PROGRESS' && !p.accessExpired && p.status !== 'SIGNED' && p.status !== 'DECLINED',
    closed: s.finalized || s.status !== 'IN_PROGRESS',
    showSignature: s.options.showSignature === true,
    pageNumber: Number(s.options.pageNumber) || 1,
    reason: p.defaultReason || s.options.reason || '',
    location: s.options.location || '',
    showLogo: s.options.showLogo === true,
  });

  // Participant access tokens: token -> { sessionId, participantId, userId, expires, replaced }.
  const participantTokens = new Map();
  const issueParticipantToken = (s, p) => {
    for (const entry of participantTokens.values()) if (entry.sessionId === s.sessionId && entry.participantId === p.id) entry.replaced = true;
    const token = randomBytes(24).toString('base64url');
    participantTokens.set(token, { sessionId: s.sessionId, participantId: p.id, userId: p.userId, expires: Date.now() + tokenLifetimeMs, replaced: false });
    return token;
  };
  /** The participant a token stands for, refused when unknown, replaced, expired, spent, or another user's. */
  const participantByToken = (token, signedIn) => {
    const entry = token ? participantTokens.get(token) : undefined;
    if (!entry) throw new Failure(403, 'Unknown participant token');
    if (entry.replaced) throw new Failure(403, 'This participant token was replaced by a newer one');
    if (entry.expires <= Date.now()) throw new Failure(403, 'This participant token has expired');
    if (signedIn && String(signedIn.id) !== String(entry.userId)) throw new Failure(403, 'This participant token belongs to someone else');
    const s = sessions.get(entry.sessionId);
    const p = s?.participants.find((x) => x.id === entry.participantId);
    if (!s || !p || !requestView(s, p).canSign) throw new Failure(403, 'This signing request is closed for this participant');
    return p;
  };

  const session = (id) => {
    const s = sessions.get(id);
    if (!s) throw new Failure(404, 'No such session');
    return s;
  };
  const owned = (id, user) => {
    const s = session(id);
    if (s.owner.id !== user.id) throw new Failure(403, 'Only the owner of this session may do that');
    return s;
  };
  const membership = (id, user) => {
    const s = session(id);
    const p = participantOf(s, user);
    if (!p) throw new Failure(403, 'You are not a participant of this session');
    if (p.accessExpired) throw new Failure(403, 'Participant access expired');
    return { s, p };
  };
  const addParticipant = (s, userId, defaultReason, notify) => {
    const u = userById(userId);
    if (!u) throw new Failure(400, `Unknown user ${userId}`);
    if (participantOf(s, u)) return;
    s.participants.push({ id: nextParticipant++, userId: u.id, name: u.name, email: u.email, status: notify ? 'NOTIFIED' : 'PENDING', lastUpdated: now(), wetSignatures: [], defaultReason: defaultReason || '' });
  };

  async function upstreamSign(pdf, form) {
    const out = new FormData();
    out.append('fileInput', new Blob([pdf], { type: 'application/pdf' }), 'document.pdf');
    const kind = text(form, 'certType').toUpperCase();
    if (kind === 'USER_CERT') throw new Failure(400, 'No personal certificate is set up for this account.');
    if (!['PKCS12', 'PFX', 'PEM', 'JKS', 'SERVER'].includes(kind)) throw new Failure(400, 'Unknown certificate type');
    out.append('certType', kind);
    for (const field of ['p12File', 'jksFile', 'privateKeyFile', 'certFile']) {
      const f = form.get(field);
      if (f && typeof f !== 'string') out.append(field, f, field);
    }
    for (const field of ['password', 'showSignature', 'pageNumber', 'reason', 'location', 'showLogo']) {
      const v = form.get(field);
      if (typeof v === 'string') out.append(field, v);
    }
    const res = await fetch(`${upstream}/api/v1/security/cert-sign`, { method: 'POST', body: out });
    const body = Buffer.from(await res.arrayBuffer());
    if (!res.ok) {
      let detail = body.toString('utf8');
      try {
        const parsed = JSON.parse(detail);
        detail = parsed.detail ?? parsed.message ?? parsed.error ?? detail;
      } catch {
        // plain text
      }
      throw new Failure(400, `Signing failed: ${detail}`.slice(0, 500));
    }
    if (!isPdf(body)) throw new Failure(502, 'The signing server answered no PDF');
    return body;
  }

  const routes = [
    ['GET', /^\/api\/v1\/user\/users$/, 'users', () => users.map(({ id, username, name, email, team }) => ({ id, username, name, email, team }))],
    ['GET', new RegExp(`^${BASE}/sessions$`), 'my sessions', (u) => [...sessions.values()].filter((s) => s.owner.id === u.id).map(ownerView)],
    [
      'POST',
      new RegExp(`^${BASE}/sessions$`),
      'create session',
      async (u, req) => {
        const form = await multipart(req);
        const file = form.get('file');
        if (!file || typeof file === 'string') throw new Failure(400, 'Missing file');
        const pdf = Buffer.from(await file.arrayBuffer());
        if (!isPdf(pdf)) throw new Failure(400, 'The file is not a PDF');
        if (text(form, 'workflowType') !== 'SIGNING') throw new Failure(400, 'Unknown workflow type');
        const ids = [];
        for (let i = 0; form.has(`participantUserIds[${i}]`); i++) ids.push(text(form, `participantUserIds[${i}]`));
        if (ids.length === 0) throw new Failure(400, 'At least one participant is needed');
        let options = {};
        if (form.has('workflowMetadata')) {
          try {
            options = JSON.parse(text(form, 'workflowMetadata')) ?? {};
          } catch {
            throw new Failure(400, 'workflowMetadata is not JSON');
          }
        }
        const s = {
          sessionId: randomUUID(),
          documentName: text(form, 'documentName') || file.name || 'document.pdf',
          owner: u,
          participants: [],
          finalized: false,
          createdAt: now(),
          dueDate: text(form, 'dueDate') || null,
          message: text(form, 'message') || null,
          status: 'IN_PROGRESS',
          options,
          original: pdf,
          working: pdf,
          signed: null,
        };
        for (const id of ids) addParticipant(s, id, '', text(form, 'notifyOnCreate') === 'true');
        sessions.set(s.sessionId, s);
        return { status: 201, body: ownerView(s) };
      },
    ],
    ['GET', new RegExp(`^${BASE}/sessions/([^/]+)$`), 'session', (u, _r, id) => ownerView(owned(id, u))],
    ['GET', new RegExp(`^${BASE}/sessions/([^/]+)/pdf$`), 'session document', (u, _r, id) => ({ pdf: owned(id, u).original })],
    [
      'GET',
      new RegExp(`^${BASE}/sessions/([^/]+)/signed-pdf$`),
      'signed document',
      (u, _r, id) => {
        const s = owned(id, u);
        if (!s.signed) throw new Failure(404, 'The signed document is not ready');
        return { pdf: s.signed, name: `${s.documentName.replace(/\.pdf$/i, '')}_signed.pdf` };
      },
    ],
    [
      'POST',
      new RegExp(`^${BASE}/sessions/([^/]+)/participants$`),
      'add participants',
      async (u, req, id) => {
        const s = owned(id, u);
        if (s.finalized) throw new Failure(409, 'The session is finalized');
        const list = await json(req);
        if (!Array.isArray(list)) throw new Failure(400, 'Expected a list of participants');
        for (const entry of list) addParticipant(s, entry?.userId, typeof entry?.defaultReason === 'string' ? entry.defaultReason : '', entry?.sendNotification === true);
        return ownerView(s);
      },
    ],
    [
      'DELETE',
      new RegExp(`^${BASE}/sessions/([^/]+)/participants/([^/]+)$`),
      'remove participant',
      (u, _r, id, pid) => {
        const s = owned(id, u);
        const p = s.participants.find((x) => String(x.id) === pid);
        if (!p) throw new Failure(404, 'No such participant');
        if (p.status === 'SIGNED' || p.status === 'DECLINED') throw new Failure(409, 'A participant who signed or declined stays');
        s.participants = s.participants.filter((x) => x !== p);
        return ownerView(s);
      },
    ],
    [
      'DELETE',
      new RegExp(`^${BASE}/sessions/([^/]+)$`),
      'delete session',
      (u, _r, id) => {
        owned(id, u);
        sessions.delete(id);
        return { status: 204 };
      },
    ],
    [
      'POST',
      new RegExp(`^${BASE}/sessions/([^/]+)/finalize$`),
      'finalize',
      (u, _r, id) => {
        const s = owned(id, u);
        if (s.finalized) throw new Failure(409, 'The session is already finalized');
        if (!s.participants.some((p) => p.status === 'SIGNED')) throw new Failure(400, 'Nobody has signed yet');
        s.finalized = true;
        s.status = 'COMPLETED';
        s.signed = s.working;
        return { pdf: s.signed, name: `${s.documentName.replace(/\.pdf$/i, '')}_signed.pdf` };
      },
    ],
    [
      'GET',
      new RegExp(`^${BASE}/sign-requests$`),
      'my requests',
      (u) => [...sessions.values()].flatMap((s) => {
        const p = participantOf(s, u);
        return p ? [requestView(s, p)] : [];
      }),
    ],
    [
      'GET',
      new RegExp(`^${BASE}/sign-requests/([^/]+)$`),
      'request',
      (u, _r, id) => {
        const { s, p } = membership(id, u);
        if (p.status === 'PENDING' || p.status === 'NOTIFIED') {
          p.status = 'VIEWED';
          p.lastUpdated = now();
        }
        const view = requestView(s, p);
        return view.canSign ? { ...view, participantToken: issueParticipantToken(s, p) } : view;
      },
    ],
    [
      'GET',
      new RegExp(`^${BASE}/sign-requests/([^/]+)/document$`),
      'request document',
      (u, _r, id) => {
        const { s } = membership(id, u);
        return { pdf: s.signed ?? s.working };
      },
    ],
    [
      'POST',
      new RegExp(`^${BASE}/sign-requests/([^/]+)/sign$`),
      'sign',
      async (u, req, id) => {
        const { s, p } = membership(id, u);
        if (!requestView(s, p).canSign) throw new Failure(409, 'This request can no longer be signed');
        const form = await multipart(req);
        const marks = wetSignatures(text(form, 'wetSignaturesData'));
        s.working = await upstreamSign(s.working, form);
        p.status = 'SIGNED';
        p.lastUpdated = now();
        p.wetSignatures = marks;
        return requestView(s, p);
      },
    ],
    [
      'POST',
      new RegExp(`^${BASE}/sign-requests/([^/]+)/decline$`),
      'decline',
      (u, _r, id) => {
        const { s, p } = membership(id, u);
        if (!requestView(s, p).canSign) throw new Failure(409, 'This request can no longer be declined');
        p.status = 'DECLINED';
        p.lastUpdated = now();
        return requestView(s, p);
      },
    ],
    ['POST', new RegExp(`^${BASE}/validate-certificate$`), 'check certificate', async (_u, req) => checkCertificate(await multipart(req))],
    ...signatures.routes,
  ];

  const cors = (req, res) => {
    const origin = req.headers.origin;
    if (origin && (!allowedOrigin || origin === allowedOrigin)) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Access-Control-Allow-Credentials', 'true');
      res.setHeader('Access-Control-Expose-Headers', 'Content-Disposition, Content-Length');
      res.setHeader('Vary', 'Origin');
    }
  };

  const caller = (req) => {
    const cookies = Object.fromEntries((req.headers.cookie ?? '').split(';').map((c) => c.trim().split('=')).filter((kv) => kv.length === 2));
    return tokens.get(cookies[COOKIE]) ?? null;
  };

  async function passThrough(req, res, url, user) {
    const body = req.method === 'GET' || req.method === 'HEAD' ? undefined : await readBody(req);
    const headers = { ...req.headers };
    delete headers.host;
    delete headers.cookie;
    delete headers['content-length'];
    const answer = await fetch(upstream + url.pathname + url.search, { method: req.method, headers, body, redirect: 'manual' });
    let bytes = Buffer.from(await answer.arrayBuffer());
    if (url.pathname === '/api/v1/config/app-config' && answer.ok) {
      const config = JSON.parse(bytes.toString('utf8'));
      bytes = Buffer.from(JSON.stringify({ ...config, storageGroupSigningEnabled: true, isAdmin: isAdmin(user) }));
    }
    const out = {};
    answer.headers.forEach((value, key) => {
      if (!key.startsWith('access-control-') && !['content-length', 'content-encoding', 'transfer-encoding', 'connection'].includes(key)) out[key] = value;
    });
    res.writeHead(answer.status, out);
    res.end(bytes);
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    cors(req, res);
    try {
      if (req.method === 'OPTIONS') {
        res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
        res.setHeader('Access-Control-Allow-Headers', 'X-Browser-Id, Content-Type');
        res.writeHead(204).end();
        return;
      }
      // The participant endpoint knows its caller by the access token alone.
      if (req.method === 'POST' && url.pathname === PARTICIPANT_CHECK) {
        const form = await multipart(req);
        const participant = participantByToken(text(form, 'participantToken'), caller(req));
        calls.push({ operation: 'participant check certificate', user: userById(participant.userId)?.username });
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(await checkCertificate(form)));
        return;
      }
      for (const [method, pattern, name, handle] of routes) {
        const m = pattern.exec(url.pathname);
        if (!m || method !== req.method) continue;
        const user = caller(req);
        if (!user) throw new Failure(401, 'Sign in first');
        calls.push({ operation: name, user: user.username });
        const result = await handle(user, req, ...m.slice(1).map(decodeURIComponent));
        if (result && Buffer.isBuffer(result.bytes)) {
          res.writeHead(200, { 'content-type': result.type, 'x-content-type-options': 'nosniff', 'cache-control': 'private, no-store' }).end(result.bytes);
        } else if (result && result.pdf) {
          const headers = { 'content-type': 'application/pdf' };
          if (result.name) headers['content-disposition'] = `attachment; filename="${result.name.replace(/["\r\n]/g, '_')}"`;
          res.writeHead(200, headers).end(result.pdf);
        } else if (result && typeof result.status === 'number' && Object.keys(result).length <= 2 && ('body' in result || result.status === 204)) {
          res.writeHead(result.status, { 'content-type': 'application/json' }).end(result.body === undefined ? '' : JSON.stringify(result.body));
        } else res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(result));
        return;
      }
      await passThrough(req, res, url, caller(req));
    } catch (error) {
      const status = error instanceof Failure ? error.status : 500;
      if (!(error instanceof Failure)) console.error('[signing stand-in]', error);
      if (!res.headersSent) res.writeHead(status, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ detail: error instanceof Failure ? error.message : 'Internal error' }));
    }
  });
  await new Promise((resolve) => server.listen(port, host, resolve));
  const address = server.address();
  return {
    url: `http://${host}:${address.port}`,
    port: address.port,
    /** The operations answered, in order, with who asked. */
    calls,
    /** A session cookie value for a seeded user. */
    tokenFor(username) {
      const user = users.find((u) => u.username === username);
      if (!user) throw new Error(`no user ${username}`);
      const token = randomBytes(24).toString('hex');
      tokens.set(token, user);
      return token;
    },
    cookieName: COOKIE,
    /** Ends a participant's access to a session (as an expiring link would). */
    expireAccess(sessionId, username) {
      const s = session(sessionId);
      const p = s.participants.find((x) => userById(x.userId)?.username === username);
      if (p) p.accessExpired = true;
    },
    sessionIds: () => [...sessions.keys()],
    /** Ends a participant token's life now (as the passing of its 15 minutes would). */
    expireParticipantToken(token) {
      const entry = participantTokens.get(token);
      if (entry) entry.expires = 0;
    },
    /** The kept saved signatures, by id. */
    signatureRecords: signatures.records,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const at = (flag) => {
    const i = process.argv.indexOf(flag);
    return i > 0 ? process.argv[i + 1] : undefined;
  };
  const service = await startSigningSessions({ upstream: at('--upstream'), allowedOrigin: at('--origin'), port: Number(at('--port') ?? 0) });
  console.log(`Signing-session stand-in listening on ${service.url}`);
  for (const u of SEEDED_USERS) console.log(`  ${u.username}: cookie ${service.cookieName}=${service.tokenFor(u.username)}`);
}
