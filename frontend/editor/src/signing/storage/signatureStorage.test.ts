import { describe, expect, it, vi } from 'vitest';
import {
  LOCAL_SIGNATURES_KEY,
  SIGNATURES_PATH,
  SignatureStorage,
  maxLimitFor,
  ownCountOf,
  type SavedSignature,
  type SignatureHttp,
} from './signatureStorage';
import { addRefusal } from './useSavedSignatures';

const record = (id: string, scope: SavedSignature['scope'] = 'localStorage', dataUrl = 'data:image/png;base64,AA=='): SavedSignature => ({
  id,
  type: 'canvas',
  dataUrl,
  label: id,
  scope,
  createdAt: 1,
  updatedAt: 1,
});

/** A server stand-in: `routes` answer by method and path; anything else fails with 404. */
function fakeHttp(routes: Record<string, (body?: unknown) => unknown> = {}) {
  const calls: string[] = [];
  const answer = (key: string, body?: unknown) => {
    calls.push(key);
    const route = routes[key];
    if (!route) return Promise.reject(Object.assign(new Error('not found'), { status: 404 }));
    try {
      return Promise.resolve(route(body));
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const http: SignatureHttp = {
    get: (path) => answer(`GET ${path}`) as Promise<{ data: never; headers: Headers }>,
    post: (path, body) => answer(`POST ${path}`, body),
    delete: (path) => answer(`DELETE ${path}`),
  };
  return { http, calls };
}

function memoryStorage(initial?: SavedSignature[]): Storage {
  const map = new Map<string, string>();
  if (initial) map.set(LOCAL_SIGNATURES_KEY, JSON.stringify(initial));
  return {
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
    clear: () => map.clear(),
    key: () => null,
    get length() {
      return map.size;
    },
  };
}

describe('saved signature storage', () => {
  it('a server answering the probe with 404 leaves the browser store for the rest of the page, and the probe is shared', async () => {
    let up = false;
    const { http, calls } = fakeHttp({
      [`GET ${SIGNATURES_PATH}`]: () => {
        if (!up) throw Object.assign(new Error('nf'), { status: 404 });
        return { data: [], headers: new Headers() };
      },
    });
    const storage = new SignatureStorage(http, () => memoryStorage());
    const [a, b] = await Promise.all([storage.detectCapabilities(), storage.detectCapabilities()]);
    expect(a).toEqual({ supportsBackend: false, storageType: 'localStorage' });
    expect(b).toBe(a);
    up = true;
    expect((await storage.detectCapabilities()).storageType).toBe('localStorage');
    expect(calls).toEqual([`GET ${SIGNATURES_PATH}`]);
  });

  it('browser entries read back with the browser scope; saving replaces in place or puts first', async () => {
    const local = memoryStorage([{ ...record('a'), scope: 'personal' }, record('b')]);
    const storage = new SignatureStorage(fakeHttp().http, () => local);
    expect((await storage.loadSignatures()).map((s) => [s.id, s.scope])).toEqual([
      ['a', 'localStorage'],
      ['b', 'localStorage'],
    ]);
    await storage.saveSignature({ ...record('b'), label: 'renamed' });
    await storage.saveSignature(record('c', 'personal'));
    expect((await storage.loadSignatures()).map((s) => [s.id, s.label, s.scope])).toEqual([
      ['c', 'c', 'localStorage'],
      ['a', 'a', 'localStorage'],
      ['b', 'renamed', 'localStorage'],
    ]);
    await storage.updateSignatureLabel('zzz', 'nobody');
    await storage.deleteSignature('a');
    expect((await storage.loadSignatures()).map((s) => s.id)).toEqual(['c', 'b']);
  });

  it('server images are fetched into data URLs; one that cannot be fetched keeps its path', async () => {
    const { http } = fakeHttp({
      [`GET ${SIGNATURES_PATH}`]: () => ({ data: [record('x', 'personal', '/api/v1/general/signatures/x.png'), record('y', 'shared', '/api/v1/general/signatures/y.png')], headers: new Headers() }),
      'GET /api/v1/general/signatures/x.png': () => ({ data: new Blob([new Uint8Array([1, 2, 3])]), headers: new Headers({ 'content-type': 'image/png' }) }),
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const list = await new SignatureStorage(http, () => memoryStorage()).loadSignatures();
    expect(list.map((s) => s.dataUrl)).toEqual(['data:image/png;base64,AQID', '/api/v1/general/signatures/y.png']);
  });

  it('migration posts every browser signature; one failure keeps the whole browser list', async () => {
    const posted: string[] = [];
    const { http } = fakeHttp({
      [`GET ${SIGNATURES_PATH}`]: () => ({ data: [], headers: new Headers() }),
      [`POST ${SIGNATURES_PATH}`]: (body) => {
        const id = (body as SavedSignature).id;
        if (id === 'b') throw new Error('refused');
        posted.push(id);
      },
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const local = memoryStorage([record('a'), record('b'), record('c')]);
    const storage = new SignatureStorage(http, () => local);
    expect(await storage.migrateToBackend()).toEqual({ migrated: 2, failed: 1 });
    expect(posted).toEqual(['a', 'c']);
    expect(JSON.parse(local.getItem(LOCAL_SIGNATURES_KEY)!)).toHaveLength(3);

    const clean = memoryStorage([record('a')]);
    const second = new SignatureStorage(fakeHttp({ [`GET ${SIGNATURES_PATH}`]: () => ({ data: [], headers: new Headers() }), [`POST ${SIGNATURES_PATH}`]: () => ({}) }).http, () => clean);
    expect(await second.migrateToBackend()).toEqual({ migrated: 1, failed: 0 });
    expect(clean.getItem(LOCAL_SIGNATURES_KEY)).toBeNull();
  });
});

describe('library limits', () => {
  const own = (n: number, scope: SavedSignature['scope'] = 'personal') => Array.from({ length: n }, (_, i) => record(`${scope}${i}`, scope));
  const drawn = { type: 'canvas' as const, dataUrl: 'data:image/png;base64,AA==' };

  it.each([
    ['browser store, 10 own, personal', own(10, 'localStorage'), 'localStorage' as const, 'personal' as const, 'limit'],
    ['browser store, 10 own, shared', own(10, 'localStorage'), 'localStorage' as const, 'shared' as const, null],
    ['server store, 18 own and 5 shared', [...own(18), ...own(5, 'shared')], 'backend' as const, 'personal' as const, null],
    ['server store, 20 own', own(20), 'backend' as const, 'personal' as const, 'limit'],
    ['store not known yet, 10 own', own(10), null, 'personal' as const, 'limit'],
  ])('%s', (_name, list, type, scope, expected) => {
    expect(addRefusal(drawn, ownCountOf(list), maxLimitFor(type), scope)).toBe(expected);
  });

  it('shared signatures do not count; two more own ones fit beside 18 own and 5 shared', () => {
    const list = [...own(18), ...own(5, 'shared')];
    expect(maxLimitFor('backend') - ownCountOf(list)).toBe(2);
  });

  it.each([
    [{ type: 'text' as const, dataUrl: 'data:x', signerName: '  ' }],
    [{ type: 'image' as const, dataUrl: '' }],
  ])('a signature without content is refused as invalid', (signature) => {
    expect(addRefusal(signature, 0, 10)).toBe('invalid');
  });
});
