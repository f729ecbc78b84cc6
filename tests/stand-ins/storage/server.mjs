#!/usr/bin/env node
// A local stand-in for a server that offers file storage and sharing under "/api/v1/storage": stored files with
// their history bundles and audit logs, folders, users with roles, share links and their access records, all in memory, on
// 127.0.0.1 only. Callers are told apart by a session token (the cookie "storage_session" or a bearer token) that
// the test asks for with `sessionFor(username)`. Not a real service: nothing outlives the process.
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';

const API = '/api/v1/storage';
const MAX_BODY = 200 * 1024 * 1024;
const ROLES = ['editor', 'commenter', 'viewer'];

/** Users every fresh stand-in knows. */
export const STORAGE_USERS = ['ada', 'bob', 'carol'];

/**
 * Starts the stand-in. Answers { origin, port, close, sessionFor, files, folders, log }. `config` is merged into the
 * application configuration it answers at "/api/v1/config/app-config".
 */
export async function startStorageStandIn({ port = 0, host = '127.0.0.1', users = STORAGE_USERS, config = {} } = {}) {
  const sessions = new Map();
  const files = new Map();
  const folders = new Map();
  const accessed = new Map(); // username -> Map(token -> { lastAccessedAt, createdAt })
  const log = [];
  let nextId = 1;
  let origin = '';

  const now = () => new Date().toISOString();
  const cors = (req) => {
    const from = req.headers.origin ?? '';
    if (!/^http:\/\/127\.0\.0\.1(:\d+)?$/.test(from)) return {};
    return {
      'access-control-allow-origin': from,
      'access-control-allow-credentials': 'true',
      'access-control-allow-headers': 'Authorization, Content-Type, X-Browser-Id',
      'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
      'access-control-expose-headers': 'Content-Disposition',
      vary: 'Origin',
    };
  };
  const sendJson = (req, res, status, body) => {
    res.writeHead(status, { 'content-type': 'application/json', ...cors(req) });
    res.end(body === undefined ? '' : JSON.stringify(body));
  };
  const fail = (req, res, status, message) => sendJson(req, res, status, { error: message });

  function userOf(req) {
    const cookie = /(?:^|;\s*)storage_session=([^;]+)/.exec(req.headers.cookie ?? '')?.[1];
    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
    return sessions.get(cookie ?? bearer ?? '') ?? null;
  }

  async function readBody(req) {
    const chunks = [];
    let size = 0;
    for await (const chunk of req) {
      size += chunk.length;
      if (size > MAX_BODY) throw Object.assign(new Error('too large'), { status: 413 });
      chunks.push(chunk);
    }
    return Buffer.concat(chunks);
  }

  async function readForm(req) {
    const body = await readBody(req);
    const request = new Request('http://stand-in/', { method: 'POST', headers: { 'content-type': req.headers['content-type'] ?? '' }, body });
    const form = await request.formData();
    const part = async (name) => {
      const value = form.get(name);
      if (!value || typeof value === 'string') return null;
      return { name: value.name, type: value.type || 'application/octet-stream', bytes: Buffer.from(await value.arrayBuffer()) };
    };
    return { file: await part('file'), historyBundle: await part('historyBundle'), auditLog: await part('auditLog') };
  }

  const roleFor = (file, user) => (file.owner === user ? 'owner' : (file.users.get(user) ?? null));
  const canWrite = (file, user) => ['owner', 'editor'].includes(roleFor(file, user));

  function info(file, user) {
    const owned = file.owner === user;
    const out = {
      id: file.id,
      fileName: file.file.name,
      contentType: file.file.type,
      sizeBytes: file.file.bytes.length,
      owner: file.owner,
      ownedByCurrentUser: owned,
      accessRole: owned ? 'editor' : file.users.get(user),
      shareLinks: owned ? [...file.links.values()].map(({ token, accessRole, createdAt }) => ({ token, accessRole, createdAt })) : [],
      sharedUsers: owned ? [...file.users].map(([username, accessRole]) => ({ username, accessRole })) : [],
      filePurpose: 'generic',
      folderId: file.folderId,
      createdAt: file.createdAt,
      updatedAt: file.updatedAt,
    };
    return out;
  }

  /** The body a download answers: the history bundle when the stored item has one, else the file. */
  function sendStored(req, res, file) {
    const body = file.historyBundle ?? file.file;
    res.writeHead(200, {
      'content-type': body.type,
      'content-disposition': `attachment; filename="${body.name.replace(/["\\\r\n]/g, '_')}"; filename*=UTF-8''${encodeURIComponent(body.name)}`,
      ...cors(req),
    });
    res.end(body.bytes);
  }

  function findLink(token) {
    for (const file of files.values()) {
      const link = file.links.get(token);
      if (link) return { file, link };
    }
    return null;
  }

  function openLink(user, token, accessType) {
    const found = findLink(token);
    if (!found) return null;
    found.link.accesses.unshift({ username: user, accessedAt: now(), accessType });
    const mine = accessed.get(user) ?? new Map();
    const seen = mine.get(token);
    mine.set(token, { createdAt: seen?.createdAt ?? now(), lastAccessedAt: now() });
    accessed.set(user, mine);
    return found;
  }

  async function handle(req, res, url) {
    const path = url.pathname;
    if (path === '/api/v1/config/app-config') {
      return sendJson(req, res, 200, {
        appVersion: '3.3.0',
        storageEnabled: true,
        storageSharingEnabled: true,
        storageShareLinksEnabled: true,
        frontendUrl: origin,
        ...config,
      });
    }
    const user = userOf(req);
    if (path.startsWith('/share/')) {
      const token = decodeURIComponent(path.slice('/share/'.length));
      if (!user) return fail(req, res, 401, 'Sign in to open this link.');
      const found = openLink(user, token, 'VIEW');
      res.writeHead(found ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
      const name = found ? found.file.file.name.replace(/[<>&"]/g, '_') : '';
      return res.end(found ? `<!doctype html><meta charset="utf-8"><title>${name}</title><h1>Shared with you: ${name}</h1>` : '<!doctype html><h1>Link not found</h1>');
    }
    if (!path.startsWith(API)) return fail(req, res, 404, 'Not found.');
    if (!user) return fail(req, res, 401, 'Not signed in.');
    const parts = path.slice(API.length).split('/').filter(Boolean).map(decodeURIComponent);
    const method = req.method;

    if (parts[0] === 'folders') {
      const mine = () => [...folders.values()].filter((f) => f.owner === user);
      const shown = ({ owner: _owner, ...f }) => f;
      if (parts.length === 1 && method === 'GET') return sendJson(req, res, 200, mine().map(shown));
      if (parts.length === 1 && method === 'POST') {
        const body = JSON.parse((await readBody(req)).toString('utf8') || '{}');
        const id = typeof body.id === 'string' && body.id ? body.id : randomBytes(8).toString('hex');
        if (typeof body.name !== 'string' || !body.name.trim()) return fail(req, res, 400, 'A folder needs a name.');
        const stamp = now();
        const folder = { id, name: body.name, parentFolderId: body.parentFolderId ?? null, color: body.color ?? null, icon: body.icon ?? null, createdAt: stamp, updatedAt: stamp, owner: user };
        folders.set(id, folder);
        return sendJson(req, res, 200, shown(folder));
      }
      const folder = folders.get(parts[1]);
      if (!folder || folder.owner !== user) return fail(req, res, 404, 'No such folder.');
      if (parts.length === 2 && method === 'DELETE') {
        // The folder and its subfolders go; files in them stay, at the root.
        const removed = [folder.id];
        for (let i = 0; i < removed.length; i++) for (const f of mine()) if (f.parentFolderId === removed[i]) removed.push(f.id);
        for (const id of removed) folders.delete(id);
        for (const file of files.values()) if (removed.includes(file.folderId)) file.folderId = null;
        return sendJson(req, res, 200, { removedFolderIds: removed });
      }
      return fail(req, res, 405, 'Method not allowed.');
    }
    if (parts[0] === 'share-links') {
      if (parts[1] === 'accessed' && method === 'GET') {
        const mine = accessed.get(user) ?? new Map();
        const list = [];
        for (const [token, seen] of mine) {
          const found = findLink(token);
          if (!found) continue;
          list.push({ shareToken: token, fileId: found.file.id, fileName: found.file.file.name, owner: found.file.owner, ...seen });
        }
        return sendJson(req, res, 200, list);
      }
      if (parts.length === 2 && method === 'GET') {
        const found = openLink(user, parts[1], 'DOWNLOAD');
        if (!found) return fail(req, res, 404, 'Share link not found.');
        return sendStored(req, res, found.file);
      }
      return fail(req, res, 404, 'Not found.');
    }
    if (parts[0] !== 'files') return fail(req, res, 404, 'Not found.');

    if (parts.length === 1) {
      if (method === 'GET') return sendJson(req, res, 200, [...files.values()].filter((f) => roleFor(f, user)).map((f) => info(f, user)));
      if (method === 'POST') {
        const form = await readForm(req);
        if (!form.file) return fail(req, res, 400, 'The part "file" is missing.');
        const id = nextId++;
        const stamp = now();
        files.set(id, { id, owner: user, ...form, links: new Map(), users: new Map(), folderId: null, createdAt: stamp, updatedAt: stamp });
        return sendJson(req, res, 200, { id, updatedAt: stamp });
      }
      return fail(req, res, 405, 'Method not allowed.');
    }
    if (parts[1] === 'folder' && parts.length === 2 && method === 'PATCH') {
      const body = JSON.parse((await readBody(req)).toString('utf8') || '{}');
      const moved = [];
      const skipped = [];
      for (const fileId of body.fileIds ?? []) {
        const file = files.get(Number(fileId));
        if (file && file.owner === user) {
          file.folderId = body.folderId ?? null;
          moved.push(file.id);
        } else skipped.push(fileId);
      }
      return sendJson(req, res, 200, { movedFileIds: moved, skippedFileIds: skipped });
    }
    const file = files.get(Number(parts[1]));
    const role = file ? roleFor(file, user) : null;
    if (!file || !role) return fail(req, res, 404, 'No such stored file.');

    if (parts.length === 2) {
      if (method === 'GET') return sendJson(req, res, 200, info(file, user));
      if (method === 'PUT') {
        if (!canWrite(file, user)) return fail(req, res, 403, 'No edit rights.');
        const form = await readForm(req);
        if (!form.file) return fail(req, res, 400, 'The part "file" is missing.');
        Object.assign(file, form, { updatedAt: now() });
        return sendJson(req, res, 200, { updatedAt: file.updatedAt });
      }
      if (method === 'DELETE') {
        if (role !== 'owner') return fail(req, res, 403, 'Only the owner can delete.');
        files.delete(file.id);
        return sendJson(req, res, 200, { deleted: true });
      }
      return fail(req, res, 405, 'Method not allowed.');
    }
    if (parts[2] === 'download' && parts.length === 3 && method === 'GET') return sendStored(req, res, file);
    if (parts[2] !== 'shares') return fail(req, res, 404, 'Not found.');
    if (role !== 'owner') return fail(req, res, 403, 'Only the owner manages sharing.');

    if (parts[3] === 'links') {
      if (parts.length === 4 && method === 'POST') {
        const body = JSON.parse((await readBody(req)).toString('utf8') || '{}');
        const accessRole = ROLES.includes(body.accessRole) ? body.accessRole : 'editor';
        const token = randomBytes(18).toString('base64url');
        file.links.set(token, { token, accessRole, createdAt: now(), accesses: [] });
        return sendJson(req, res, 200, { token });
      }
      const link = file.links.get(parts[4]);
      if (!link) return fail(req, res, 404, 'No such link.');
      if (parts.length === 5 && method === 'DELETE') {
        file.links.delete(link.token);
        return sendJson(req, res, 200, {});
      }
      if (parts[5] === 'accesses' && method === 'GET') return sendJson(req, res, 200, link.accesses);
      return fail(req, res, 404, 'Not found.');
    }
    if (parts[3] === 'users') {
      if (parts.length === 4 && method === 'POST') {
        const body = JSON.parse((await readBody(req)).toString('utf8') || '{}');
        const username = typeof body.username === 'string' ? body.username.trim() : '';
        if (!users.includes(username) || username === file.owner) return fail(req, res, 404, 'No such user.');
        file.users.set(username, ROLES.includes(body.accessRole) ? body.accessRole : 'editor');
        return sendJson(req, res, 200, {});
      }
      if (parts.length === 5 && method === 'DELETE') {
        if (!file.users.delete(parts[4])) return fail(req, res, 404, 'Not shared with that user.');
        return sendJson(req, res, 200, {});
      }
    }
    return fail(req, res, 404, 'Not found.');
  }

  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://stand-in');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors(req));
      return res.end();
    }
    log.push(`${req.method} ${url.pathname}`);
    handle(req, res, url).catch((error) => {
      if (!res.headersSent) fail(req, res, error.status ?? 400, String(error.message ?? error));
      else res.end();
    });
  });
  await new Promise((resolve) => server.listen(port, host, resolve));
  const address = server.address();
  origin = `http://${host}:${address.port}`;
  return {
    origin,
    port: address.port,
    files,
    folders,
    log,
    /** A new session token for one of the stand-in's users. */
    sessionFor(username) {
      if (!users.includes(username)) throw new Error(`unknown user ${username}`);
      const token = randomBytes(24).toString('hex');
      sessions.set(token, username);
      return token;
    },
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const port = Number(process.env.PORT ?? 0);
  const standIn = await startStorageStandIn({ port });
  for (const user of STORAGE_USERS) console.log(`[storage stand-in] session for ${user}: ${standIn.sessionFor(user)}`);
  console.log(`[storage stand-in] listening on ${standIn.origin}`);
}
