import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../app/AppProviders';
import { createQueryClient } from '../../app/queryClient';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { forgetSeenCopies, type ParticipantStatus } from './sessionModel';
import SigningWorkspace from './SigningWorkspace';

const BASE = 'http://127.0.0.1:45679';
const API = `${BASE}/api/v1/security/cert-sign`;
vi.mock('../../desktop/backendBootstrap', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  ensureBackend: async () => 'http://127.0.0.1:45679',
}));
const toasts = vi.hoisted(() => [] as { alertType?: string; title?: string; body?: unknown }[]);
vi.mock('../../app/toast/toastBridge', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  showToast: (options: { title?: string }) => {
    toasts.push(options);
    return 'toast';
  },
}));

useFreshFileDatabase();

const participant = (id: number, status: ParticipantStatus) => ({ id, userId: id, name: `Person ${id}`, email: `p${id}@example.org`, status, lastUpdated: '2026-01-01T00:00:00Z' });
const session = (id: string, statuses: ParticipantStatus[], extra: object = {}) => ({
  sessionId: id,
  documentName: `${id}.pdf`,
  participants: statuses.map((s, i) => participant(i + 1, s)),
  finalized: false,
  createdAt: '2026-01-02T00:00:00Z',
  ownerUsername: 'ada',
  status: 'IN_PROGRESS',
  ...extra,
});

let requests: unknown[] = [];
let sessions: unknown[] = [];
const listCalls = { requests: 0 };
const server = setupServer(
  http.get(`${API}/sign-requests`, () => {
    listCalls.requests += 1;
    return HttpResponse.json(requests);
  }),
  http.get(`${API}/sessions`, () => HttpResponse.json(sessions)),
  http.get(`${API}/sign-requests/expired-one`, () => HttpResponse.json({ detail: 'Participant access expired' }, { status: 403 })),
  http.get(`${API}/sign-requests/:id/document`, () => new HttpResponse(new Uint8Array([37, 80, 68, 70]), { headers: { 'content-type': 'application/pdf' } })),
  http.get(`${API}/sessions/:id/signed-pdf`, () => HttpResponse.json({ detail: 'not yet' }, { status: 404 })),
  http.get(`${API}/sessions/:id/pdf`, () => new HttpResponse(new Uint8Array([37, 80, 68, 70]), { headers: { 'content-type': 'application/pdf' } })),
  http.get(`${API}/sessions/:id`, ({ params }) => HttpResponse.json(sessions.find((s) => (s as { sessionId: string }).sessionId === params.id) as object)),
);
beforeAll(() => server.listen({ onUnhandledRequest: 'bypass' }));
afterAll(() => server.close());
beforeEach(() => {
  toasts.length = 0;
  listCalls.requests = 0;
  localStorage.clear();
  forgetSeenCopies();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => server.resetHandlers());

const mount = (config: Record<string, unknown> = { storageGroupSigningEnabled: true }) =>
  render(
    <MemoryRouter initialEntries={['/shared-sign']}>
      <AppProviders queryClient={createQueryClient()} appConfig={config}>
        <SigningWorkspace />
      </AppProviders>
    </MemoryRouter>,
  );
const item = async (id: string) => (await screen.findAllByTestId('shared-sign-item')).find((row) => row.textContent?.includes(`${id}.pdf`))!;
const titles = () => toasts.map((t) => t.title);

describe('signing workspace', () => {
  it('says so when the server has shared signing switched off', () => {
    mount({});
    expect(screen.getByTestId('shared-sign-disabled').textContent).toBe("Collaborative signing isn't enabled on this server.");
  });

  it('a request whose access ended stays on the list, explains why, is marked seen and the lists reload', async () => {
    requests = [{ ...session('expired-one', ['NOTIFIED']), myStatus: 'NOTIFIED', canSign: true, closed: false }];
    sessions = [];
    mount();
    const row = await item('expired-one');
    expect(row.dataset.unread).toBe('true');
    fireEvent.click(row);
    await waitFor(() => expect(titles()).toContain('Your access to this signing request has expired. Ask the sender for a new request.'));
    expect(screen.getByTestId('shared-sign').dataset.view).toBe('list');
    await waitFor(() => expect(listCalls.requests).toBeGreaterThanOrEqual(2));
    // Now counted as expired (closed) and no longer new.
    fireEvent.click(screen.getByRole('button', { name: 'Completed' }));
    await waitFor(async () => expect((await item('expired-one')).dataset.status).toBe('expired'));
    expect((await item('expired-one')).dataset.unread).toBe('false');
  });

  it('a finalized session whose signed document is not ready warns and stays on the list', async () => {
    requests = [];
    sessions = [session('done', ['SIGNED'], { finalized: true, status: 'COMPLETED' })];
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'Completed' }));
    fireEvent.click(await item('done'));
    await waitFor(() => expect(titles()).toContain('PDF Not Ready'));
    expect(toasts.find((t) => t.title === 'PDF Not Ready')?.body).toBe('The signed PDF is being generated. Please try again in a moment.');
    expect(screen.getByTestId('shared-sign').dataset.view).toBe('list');
  });

  it('one signed, one declined, one pending: finalizing with current signatures leaves out the other two', async () => {
    requests = [];
    sessions = [session('three', ['SIGNED', 'DECLINED', 'PENDING'])];
    mount();
    fireEvent.click(await item('three'));
    expect((await screen.findByTestId('shared-sign-progress')).textContent).toBe('1 / 3 signed');
    expect(screen.getByTestId('shared-sign-badge').textContent).toBe('1/3 signatures');
    fireEvent.click(screen.getByRole('button', { name: 'Finalize with Current Signatures' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('Finalize this signing session?')).toBeTruthy();
    expect(within(dialog).getByTestId('shared-sign-included').textContent).toBe('Person 1');
    expect(within(dialog).getByTestId('shared-sign-excluded').textContent).toBe('Person 2 · DeclinedPerson 3 · Pending');
  });
});
