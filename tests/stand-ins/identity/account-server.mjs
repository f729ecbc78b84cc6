// A stand-in for a server with user accounts, on 127.0.0.1 only, for the browser tests: it answers the application
// configuration, the signed-in account and its start-up requirements (forced password change, second factor,
// analytics choice, login agreement), and serves fake scripts that imitate the cloud drive's loader, identity client
// and picker, with the drive's files kept in memory. Everything is in memory and lives as long as the process.
import { createServer } from 'node:http';

const json = (res, status, body, cors) => {
  res.writeHead(status, { 'content-type': 'application/json', ...cors });
  res.end(JSON.stringify(body));
};

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
  });
}

/** The text fields of a multipart form or a JSON body. */
function fieldsOf(req, body) {
  const type = req.headers['content-type'] ?? '';
  if (type.includes('application/json')) {
    try {
      return JSON.parse(body.toString('utf8'));
    } catch {
      return {};
    }
  }
  const boundary = /boundary=(.+)$/.exec(type)?.[1];
  if (!boundary) return {};
  const fields = {};
  for (const part of body.toString('latin1').split(`--${boundary}`)) {
    const name = /name="([^"]+)"/.exec(part)?.[1];
    const at = part.indexOf('\r\n\r\n');
    if (name && at >= 0) fields[name] = part.slice(at + 4).replace(/\r\n$/, '');
  }
  return fields;
}

const GAPI_SCRIPT = `(() => {
  const origin = new URL(document.currentScript.src).origin;
  const calls = (window.__fakeDrive = window.__fakeDrive || { pickers: [], downloads: [], prompts: [] });
  window.google = window.google || {};
  const picker = {
    ViewId: { DOCS: 'all' },
    Feature: { MULTISELECT_ENABLED: 'multiselect' },
    Response: { ACTION: 'action', DOCUMENTS: 'docs' },
    Action: { PICKED: 'picked', CANCEL: 'cancel' },
    Document: { ID: 'id', NAME: 'name', MIME_TYPE: 'mimeType', LAST_EDITED_UTC: 'lastEditedUtc' },
    DocsView: class { constructor(id) { this.id = id; this.folders = false; this.mimeTypes = null; this.drives = false; }
      setIncludeFolders(f) { this.folders = f; return this; } setMimeTypes(m) { this.mimeTypes = m; return this; } setEnableDrives(d) { this.drives = d; return this; } },
    PickerBuilder: class { constructor() { this.views = []; this.features = []; }
      setDeveloperKey(k) { this.key = k; return this; } setAppId(a) { this.appId = a; return this; } setOAuthToken(t) { this.token = t; return this; }
      addView(v) { this.views.push(v); return this; } enableFeature(f) { this.features.push(f); return this; } setCallback(c) { this.callback = c; return this; }
      build() { const b = this; return { setVisible() { calls.pickers.push({ key: b.key, appId: b.appId, token: b.token, views: b.views, features: b.features }); showPicker(b); } }; } },
  };
  async function showPicker(builder) {
    const files = await (await fetch(origin + '/fake-google/list')).json();
    const dialog = document.createElement('div');
    dialog.className = 'picker-dialog';
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-label', 'Fake drive picker');
    dialog.style.cssText = 'position:fixed;left:30%;top:20%;background:#fff;padding:16px;border:1px solid #999';
    const done = (data) => { dialog.remove(); builder.callback(data); };
    for (const f of files) {
      const b = document.createElement('button');
      b.textContent = f.name;
      b.onclick = () => done({ action: 'picked', docs: [f] });
      dialog.appendChild(b);
    }
    const cancel = document.createElement('button');
    cancel.textContent = 'Cancel';
    cancel.onclick = () => done({ action: 'cancel' });
    dialog.appendChild(cancel);
    document.body.appendChild(dialog);
  }
  window.gapi = {
    load(modules, cb) { window.google.picker = picker; setTimeout(typeof cb === 'function' ? cb : cb.callback, 0); },
    client: {
      load: async () => {},
      setToken(t) { calls.token = t.access_token; },
      drive: { files: { get: async ({ fileId, alt }) => {
        calls.downloads.push({ fileId, alt });
        const bytes = new Uint8Array(await (await fetch(origin + '/fake-google/files/' + encodeURIComponent(fileId))).arrayBuffer());
        let body = '';
        for (const b of bytes) body += String.fromCharCode(b);
        return { body };
      } } },
    },
  };
})();`;

const GIS_SCRIPT = `(() => {
  const calls = (window.__fakeDrive = window.__fakeDrive || { pickers: [], downloads: [], prompts: [] });
  window.google = window.google || {};
  let issued = 0;
  window.google.accounts = { oauth2: {
    initTokenClient(config) {
      calls.clientId = config.client_id;
      calls.scope = config.scope;
      const client = { callback: config.callback, requestAccessToken(options) {
        calls.prompts.push(options && options.prompt);
        setTimeout(() => client.callback({ access_token: 'fake-access-' + (++issued) }), 0);
      } };
      return client;
    },
    revoke(token) { calls.revoked = token; },
  } };
})();`;

/**
 * Starts the stand-in. `state` is live: tests change its configuration, account and drive files between pages.
 * `token` is the server session the account answers to.
 */
export async function startAccountServer({ pageOrigin, token = 'stand-in-session', username = 'admin', password }) {
  const state = {
    config: { enableLogin: false, appVersion: '3.3.0' },
    account: { username, changeCredsFlag: false, mfaEnabled: false, mfaRequired: false, settings: '{}' },
    showDefaultCredentials: false,
    password,
    disclaimer: { enabled: false },
    driveFiles: new Map(),
    requests: [],
  };
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const cors = {
      'access-control-allow-origin': pageOrigin(),
      'access-control-allow-credentials': 'true',
      'access-control-allow-headers': 'content-type, authorization, x-browser-id',
      'access-control-allow-methods': 'GET, POST, OPTIONS',
      vary: 'origin',
    };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    state.requests.push(`${req.method} ${url.pathname}`);
    const body = await readBody(req);
    const signedIn = req.headers.authorization === `Bearer ${token}`;
    switch (`${req.method} ${url.pathname}`) {
      case 'GET /api/v1/config/app-config':
        return json(res, 200, state.config, cors);
      case 'GET /api/v1/proprietary/ui-data/account':
        return signedIn ? json(res, 200, state.account, cors) : json(res, 401, { message: 'Not signed in' }, cors);
      case 'GET /api/v1/proprietary/ui-data/login':
        return json(res, 200, { showDefaultCredentials: state.showDefaultCredentials }, cors);
      case 'POST /api/v1/user/change-password-on-login': {
        if (!signedIn) return json(res, 401, { message: 'Not signed in' }, cors);
        const f = fieldsOf(req, body);
        if (f.currentPassword !== state.password) return json(res, 400, { message: 'Current password is incorrect' }, cors);
        if (!f.newPassword || f.newPassword !== f.confirmPassword) return json(res, 400, { message: 'New passwords do not match' }, cors);
        state.password = f.newPassword;
        state.account.changeCredsFlag = false;
        return json(res, 200, { message: 'Password changed' }, cors);
      }
      case 'GET /api/v1/auth/mfa/setup':
        return json(res, 200, { otpauthUri: `otpauth://totp/Ludrin:${username}?secret=JBSWY3DPEHPK3PXP`, secret: 'JBSWY3DPEHPK3PXP' }, cors);
      case 'POST /api/v1/auth/mfa/enable': {
        const f = fieldsOf(req, body);
        if (f.code !== '123456') return json(res, 400, { error: 'Invalid code' }, cors);
        state.account.mfaEnabled = true;
        return json(res, 200, {}, cors);
      }
      case 'POST /api/v1/auth/mfa/setup/cancel':
        return json(res, 200, {}, cors);
      case 'POST /api/v1/settings/update-enable-analytics':
        state.config.enableAnalytics = fieldsOf(req, body).enabled === 'true';
        return json(res, 200, {}, cors);
      case 'GET /api/v1/config/login-disclaimer':
        return json(res, 200, state.disclaimer, cors);
      case 'GET /fake-google/api.js':
        res.writeHead(200, { 'content-type': 'text/javascript', ...cors });
        return res.end(GAPI_SCRIPT);
      case 'GET /fake-google/gsi.js':
        res.writeHead(200, { 'content-type': 'text/javascript', ...cors });
        return res.end(GIS_SCRIPT);
      case 'GET /fake-google/list':
        return json(res, 200, [...state.driveFiles.values()].map(({ id, name, mimeType }) => ({ id, name, mimeType, lastEditedUtc: 1_700_000_000_000 })), cors);
      default:
        if (req.method === 'GET' && url.pathname.startsWith('/fake-google/files/')) {
          const file = state.driveFiles.get(decodeURIComponent(url.pathname.slice('/fake-google/files/'.length)));
          if (file) {
            res.writeHead(200, { 'content-type': 'application/octet-stream', ...cors });
            return res.end(file.bytes);
          }
        }
        return json(res, 404, { message: 'Not found' }, cors);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    token,
    state,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
