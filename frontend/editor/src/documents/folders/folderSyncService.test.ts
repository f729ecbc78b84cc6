// The folder calls against a fake storage server: paths, methods, bodies and how answers are read.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { folderSyncService } from './folderSyncService';

const BASE = 'http://127.0.0.1:45679';
vi.mock('../../desktop/backendBootstrap', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  ensureBackend: async () => BASE,
}));

const A = '11111111-1111-4111-8111-111111111111';
const B = '22222222-2222-4222-8222-222222222222';
const calls: { method: string; path: string; body: unknown }[] = [];
const folder = (id: string, extra: object = {}) => ({ id, name: 'Invoices', parentFolderId: null, color: '#3b82f6', icon: null, createdAt: '2024-05-01T10:00:00Z', updatedAt: '2024-05-02T10:00:00Z', ...extra });

const record = async (request: Request) => {
  const text = await request.text();
  calls.push({ method: request.method, path: new URL(request.url).pathname, body: text ? JSON.parse(text) : undefined });
};

const server = setupServer(
  http.get(`${BASE}/api/v1/storage/folders`, async ({ request }) => (await record(request), HttpResponse.json([folder(A), folder(B, { parentFolderId: A })]))),
  http.post(`${BASE}/api/v1/storage/folders`, async ({ request }) => (await record(request), HttpResponse.json(folder(A)))),
  http.patch(`${BASE}/api/v1/storage/folders/:id`, async ({ request }) => (await record(request), HttpResponse.json(folder(A)))),
  http.delete(`${BASE}/api/v1/storage/folders/${A}`, async ({ request }) => (await record(request), HttpResponse.json({ removedFolderIds: [A, B] }))),
  http.delete(`${BASE}/api/v1/storage/folders/${B}`, async ({ request }) => (await record(request), HttpResponse.json({ removedFolderIds: ['../x'] }))),
  http.patch(`${BASE}/api/v1/storage/files/folder`, async ({ request }) => (await record(request), HttpResponse.json({ skippedFileIds: [9] }))),
  http.patch(`${BASE}/api/v1/storage/files/:id/folder`, async ({ request }) => (await record(request), new HttpResponse(null, { status: 204 }))),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterAll(() => server.close());

describe('the server folder calls', () => {
  it('list, create, update, delete and move with the bodies the server expects', async () => {
    const listed = await folderSyncService.list();
    expect(listed.map((f) => [f.id, f.parentFolderId, f.kind, f.icon])).toEqual([
      [A, null, 'server', undefined],
      [B, A, 'server', undefined],
    ]);
    await folderSyncService.create({ id: A, name: 'Invoices', parentFolderId: null, color: '#3b82f6' });
    await folderSyncService.update(A, { name: 'Bills' });
    await folderSyncService.update(A, { reparent: true, parentFolderId: null });
    await folderSyncService.update(A, { color: null, icon: 'star' });
    expect(await folderSyncService.delete(A)).toEqual([A, B]);
    await expect(folderSyncService.delete(B)).rejects.toThrow('Invalid FolderId: ../x');
    await folderSyncService.moveFileToFolder(7, B);
    expect(await folderSyncService.bulkMoveFiles([7, 8], null)).toEqual({ skippedFileIds: [9] });
    expect(calls).toEqual([
      { method: 'GET', path: '/api/v1/storage/folders', body: undefined },
      { method: 'POST', path: '/api/v1/storage/folders', body: { id: A, name: 'Invoices', parentFolderId: null, color: '#3b82f6' } },
      { method: 'PATCH', path: `/api/v1/storage/folders/${A}`, body: { name: 'Bills' } },
      { method: 'PATCH', path: `/api/v1/storage/folders/${A}`, body: { reparent: true, parentFolderId: null } },
      { method: 'PATCH', path: `/api/v1/storage/folders/${A}`, body: { color: '', icon: 'star' } },
      { method: 'DELETE', path: `/api/v1/storage/folders/${A}`, body: undefined },
      { method: 'DELETE', path: `/api/v1/storage/folders/${B}`, body: undefined },
      { method: 'PATCH', path: '/api/v1/storage/files/7/folder', body: { folderId: B } },
      { method: 'PATCH', path: '/api/v1/storage/files/folder', body: { folderId: null, fileIds: [7, 8] } },
    ]);
  });
});
