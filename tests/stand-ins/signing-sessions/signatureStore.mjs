// The server's store of saved signatures, for the signing-session stand-in: each record belongs to the user who
// posted it; a personal record is seen and changed by its owner only; a shared record (which only an administrator may
// make) is seen by every signed-in user and changed by its owner or an administrator. Records are checked before they
// are kept: the id must be a UUID, the label short and printable, the image a small PNG, JPEG or WebP data URL whose
// bytes are of the type it claims. Images are handed out by path, never inlined in the list.

export const LIST_PATH = '/api/v1/proprietary/signatures';
export const IMAGE_PATH = '/api/v1/general/signatures/';
export const MAX_OWN = 20;
export const MAX_SHARED = 50;
export const MAX_IMAGE_BYTES = 1024 * 1024;
export const MAX_RECORD_BYTES = 2 * MAX_IMAGE_BYTES;
const LABEL_MAX = 60;
const NAME_MAX = 80;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/;
const DATA_URL = /^data:(image\/(?:png|jpeg|webp));base64,([A-Za-z0-9+/]+={0,2})$/;
const COLOUR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i;
const FAMILY = /^[A-Za-z0-9 -]{1,64}$/;

const MAGIC = {
  'image/png': (b) => b.length > 8 && b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])),
  'image/jpeg': (b) => b.length > 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff,
  'image/webp': (b) => b.length > 12 && b.subarray(0, 4).toString('latin1') === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WEBP',
};

/**
 * Makes the store. `fail(status, text)` builds the error the server answers; `readJson(req, limit)` reads a JSON
 * body of at most `limit` bytes; `isAdmin(user)` tells administrators. Answers the routes to mount (same form as
 * the server's own) and the kept records, for tests.
 */
export function createSignatureStore({ fail, readJson, isAdmin }) {
  const records = new Map();

  const visible = (r, user) => r.owner === user.id || r.scope === 'shared';
  const mayChange = (r, user) => r.owner === user.id || (r.scope === 'shared' && isAdmin(user));
  const ownCount = (user) => [...records.values()].filter((r) => r.owner === user.id && r.scope !== 'shared').length;
  const sharedCount = () => [...records.values()].filter((r) => r.scope === 'shared').length;

  const checkedId = (id) => {
    if (!UUID.test(id)) throw fail(400, 'A signature id is a UUID');
    return id.toLowerCase();
  };
  /** The record the caller may see, else 404 whether or not it exists. */
  const seen = (id, user) => {
    const r = records.get(checkedId(id));
    if (!r || !visible(r, user)) throw fail(404, 'No such signature');
    return r;
  };
  const changeable = (id, user) => {
    const r = seen(id, user);
    if (!mayChange(r, user)) throw fail(403, 'Only the owner of this signature may change it');
    return r;
  };

  const label = (value) => {
    if (typeof value !== 'string') throw fail(400, 'The label must be text');
    const trimmed = value.trim();
    if (trimmed.length > LABEL_MAX || CONTROL.test(value)) throw fail(400, `The label must be at most ${LABEL_MAX} printable characters`);
    return trimmed || 'Signature';
  };

  const image = (value, existing) => {
    if (existing && value === `${IMAGE_PATH}${existing.id}`) return { type: existing.imageType, bytes: existing.image };
    const m = typeof value === 'string' ? DATA_URL.exec(value) : null;
    if (!m) throw fail(400, 'The image must be a PNG, JPEG or WebP data URL');
    if ((m[2].length * 3) / 4 > MAX_IMAGE_BYTES + 2) throw fail(413, 'The image is too large');
    const bytes = Buffer.from(m[2], 'base64');
    if (bytes.length > MAX_IMAGE_BYTES) throw fail(413, 'The image is too large');
    if (!MAGIC[m[1]](bytes)) throw fail(400, 'The image is not what its type says');
    return { type: m[1], bytes };
  };

  const textFields = (body) => {
    if (body.type !== 'text') return {};
    const { signerName, fontFamily, fontSize, textColor } = body;
    if (typeof signerName !== 'string' || !signerName.trim() || signerName.length > NAME_MAX || CONTROL.test(signerName)) throw fail(400, 'A typed signature needs a short printable name');
    if (fontFamily !== undefined && (typeof fontFamily !== 'string' || !FAMILY.test(fontFamily))) throw fail(400, 'Unknown font family');
    if (fontSize !== undefined && !(Number.isFinite(fontSize) && fontSize >= 1 && fontSize <= 500)) throw fail(400, 'The font size is out of range');
    if (textColor !== undefined && (typeof textColor !== 'string' || !COLOUR.test(textColor))) throw fail(400, 'The colour must be a hex colour');
    return { signerName, fontFamily, fontSize, textColor };
  };

  const listed = (r) => ({
    id: r.id,
    type: r.type,
    dataUrl: `${IMAGE_PATH}${r.id}`,
    ...r.text,
    label: r.label,
    scope: r.scope,
    createdAt: r.createdAt,
    updatedAt: r.updatedAt,
  });

  const routes = [
    ['GET', new RegExp(`^${LIST_PATH}$`), 'list signatures', (u) => [...records.values()].filter((r) => visible(r, u)).sort((a, b) => b.updatedAt - a.updatedAt).map(listed)],
    [
      'GET',
      new RegExp(`^${IMAGE_PATH}([^/]+)$`),
      'signature image',
      (u, _r, id) => {
        const r = seen(id, u);
        return { bytes: r.image, type: r.imageType };
      },
    ],
    [
      'POST',
      new RegExp(`^${LIST_PATH}$`),
      'save signature',
      async (u, req) => {
        const body = await readJson(req, MAX_RECORD_BYTES);
        if (!body || typeof body !== 'object' || Array.isArray(body)) throw fail(400, 'Expected a signature record');
        const id = checkedId(String(body.id ?? ''));
        if (!['canvas', 'image', 'text'].includes(body.type)) throw fail(400, 'Unknown signature type');
        const scope = body.scope === 'shared' ? 'shared' : 'personal';
        if (scope === 'shared' && !isAdmin(u)) throw fail(403, 'Only an administrator may share a signature with everyone');
        const existing = records.get(id);
        if (existing && !visible(existing, u)) throw fail(404, 'No such signature');
        if (existing && !mayChange(existing, u)) throw fail(403, 'Only the owner of this signature may change it');
        const counted = existing && existing.scope !== 'shared' ? 1 : 0;
        if (scope !== 'shared' && ownCount(u) - counted >= MAX_OWN) throw fail(409, `At most ${MAX_OWN} signatures of your own`);
        if (scope === 'shared' && existing?.scope !== 'shared' && sharedCount() >= MAX_SHARED) throw fail(409, `At most ${MAX_SHARED} shared signatures`);
        const picture = image(body.dataUrl, existing);
        const now = Date.now();
        records.set(id, {
          id,
          owner: existing?.owner ?? u.id,
          type: body.type,
          text: textFields(body),
          label: label(body.label ?? ''),
          scope,
          image: picture.bytes,
          imageType: picture.type,
          createdAt: existing?.createdAt ?? now,
          updatedAt: now,
        });
        return { status: existing ? 200 : 201, body: listed(records.get(id)) };
      },
    ],
    [
      'POST',
      new RegExp(`^${LIST_PATH}/([^/]+)/label$`),
      'rename signature',
      async (u, req, id) => {
        const r = changeable(id, u);
        const body = await readJson(req, 4096);
        r.label = label(body?.label);
        r.updatedAt = Date.now();
        return listed(r);
      },
    ],
    [
      'DELETE',
      new RegExp(`^${LIST_PATH}/([^/]+)$`),
      'delete signature',
      (u, _r, id) => {
        const r = changeable(id, u);
        records.delete(r.id);
        return { status: 204 };
      },
    ],
  ];
  return { routes, records };
}
