import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  combineItems,
  filterItems,
  finalizeSummary,
  forgetSeenCopies,
  isUnread,
  itemStatus,
  markSeen,
  participantColour,
  requestBadge,
  sessionBadge,
  workflowMetadata,
  DEFAULT_SESSION_OPTIONS,
  SEEN_PREFIX,
  type ListItem,
  type ParticipantStatus,
  type SignRequest,
  type SigningParticipant,
  type SigningSession,
} from './sessionModel';
import { appendCertificateFiles, signRequestBody } from './sessionApi';
import { availableKind, maySign } from './CertificateDialog';
import { imageRefusal, newestFirst, typedCanvasSize } from './MarkControls';

const person = (id: number, status: ParticipantStatus, lastUpdated = '2026-01-01T00:00:00Z'): SigningParticipant => ({
  id,
  userId: id,
  name: `P${id}`,
  email: `p${id}@example.org`,
  status,
  lastUpdated,
});

const session = (statuses: ParticipantStatus[], extra: Partial<SigningSession> = {}): SigningSession => ({
  sessionId: 's1',
  documentName: 'contract.pdf',
  participants: statuses.map((s, i) => person(i + 1, s)),
  finalized: false,
  createdAt: '2026-01-02T00:00:00Z',
  ownerUsername: 'ada',
  status: 'IN_PROGRESS',
  ...extra,
});

const request = (myStatus: ParticipantStatus, extra: Partial<SignRequest> = {}): SignRequest => ({
  ...session([myStatus]),
  myStatus,
  canSign: myStatus !== 'SIGNED' && myStatus !== 'DECLINED',
  closed: false,
  ...extra,
});

const asSession = (s: SigningSession, own?: SignRequest) => combineItems(own ? [own] : [], [s])[0];
const asRequest = (r: SignRequest, expired = false) => combineItems([r], [], new Set(expired ? [r.sessionId] : []))[0];

describe('list items', () => {
  it('an own session replaces the request of the same id, keeps it as its own request, and the list is newest first', () => {
    const items = combineItems(
      [request('PENDING', { sessionId: 'a', createdAt: '2026-01-01T00:00:00Z' }), request('VIEWED', { sessionId: 'b', createdAt: '2026-03-01T00:00:00Z', finalized: true })],
      [session(['SIGNED', 'PENDING'], { sessionId: 'b', createdAt: '2026-03-01T00:00:00Z' }), session([], { sessionId: 'c', createdAt: '2026-02-01T00:00:00Z' })],
    );
    expect(items.map((i) => [i.sessionId, i.kind])).toEqual([
      ['b', 'session'],
      ['c', 'session'],
      ['a', 'request'],
    ]);
    const b = items[0] as Extract<ListItem, { kind: 'session' }>;
    expect(b.ownRequest?.myStatus).toBe('VIEWED');
    expect(b.finalized).toBe(true); // the own request was finalized
    expect([b.participantCount, b.signedCount]).toEqual([2, 1]);
  });

  it.each([
    ['request with expired access', asRequest(request('PENDING'), true), 'expired'],
    ['finalized request', asRequest(request('SIGNED', { finalized: true })), 'finalized'],
    ['pending request', asRequest(request('NOTIFIED')), 'needsYou'],
    ['declined request', asRequest(request('DECLINED')), 'declined'],
    ['closed request not signed', asRequest(request('VIEWED', { closed: true })), 'closed'],
    ['signed request', asRequest(request('SIGNED')), 'signed'],
    ['session whose own request waits', asSession(session(['SIGNED', 'PENDING']), request('PENDING')), 'needsYou'],
    ['session with own request signed, all signed', asSession(session(['SIGNED']), request('SIGNED')), 'ready'],
    ['session closed by the server', asSession(session(['SIGNED'], { status: 'CANCELLED' })), 'closed'],
    ['finalized session', asSession(session(['SIGNED'], { finalized: true })), 'finalized'],
    ['session with some signed', asSession(session(['SIGNED', 'VIEWED'])), 'awaiting'],
    ['session without participants', asSession(session([])), 'awaiting'],
  ])('status of a %s', (_name, item, expected) => {
    expect(itemStatus(item)).toBe(expected);
  });

  it.each([
    [['SIGNED', 'PENDING'], 'yellow', 'progress', { signedCount: 1, totalCount: 2 }],
    [['PENDING', 'NOTIFIED'], 'blue', 'progress', { signedCount: 0, totalCount: 2 }],
    [['SIGNED', 'SIGNED'], 'green', 'ready', undefined],
    [[], 'blue', 'awaiting', undefined],
  ] as const)('session badge for %j', (statuses, tone, label, values) => {
    const badge = sessionBadge(asSession(session([...statuses])) as Extract<ListItem, { kind: 'session' }>);
    expect(badge).toEqual({ tone, label, ...(values ? { values } : {}) });
  });

  it.each([
    [request('SIGNED'), 'blue', 'submitted'],
    [request('DECLINED'), 'red', 'declined'],
    [request('VIEWED'), 'blue', 'viewed'],
    [request('NOTIFIED'), 'orange', 'pending'],
    [request('SIGNED', { finalized: true }), 'green', 'finalized'],
    [request('VIEWED', { closed: true }), 'orange', 'closed'],
  ] as const)('request badge %#', (r, tone, label) => {
    expect(requestBadge(asRequest(r) as Extract<ListItem, { kind: 'request' }>)).toEqual({ tone, label });
  });
});

describe('seen activity', () => {
  const user = 'u1';
  beforeEach(() => {
    localStorage.clear();
    forgetSeenCopies();
  });

  it('a third signature makes a seen session unread again; a participant merely viewing does not', () => {
    const two = asSession(session(['SIGNED', 'SIGNED', 'NOTIFIED']));
    expect(isUnread(user, two)).toBe(true);
    markSeen(user, two);
    expect(isUnread(user, two)).toBe(false);
    expect(isUnread(user, asSession(session(['SIGNED', 'SIGNED', 'VIEWED'])))).toBe(false);
    expect(isUnread(user, asSession(session(['SIGNED', 'SIGNED', 'SIGNED'])))).toBe(true);
  });

  it('a new decline is unread although the signed count did not grow', () => {
    const s = asSession(session(['SIGNED', 'PENDING']));
    markSeen(user, s);
    expect(isUnread(user, asSession(session(['SIGNED', 'DECLINED'])))).toBe(true);
  });

  it.each([
    ['never seen pending request', request('PENDING'), false, true],
    ['never seen notified request', request('NOTIFIED'), false, true],
    ['never seen viewed request', request('VIEWED'), false, false],
    ['declined request', request('DECLINED'), false, false],
    ['expired request', request('PENDING'), true, false],
    ['finalized request not seen finalized', request('SIGNED', { finalized: true }), false, true],
  ])('%s', (_name, r, expired, unread) => {
    expect(isUnread(user, asRequest(r, expired))).toBe(unread);
  });

  it('a finalized request stays unread until it is seen finalized', () => {
    markSeen(user, asRequest(request('SIGNED')));
    const finalized = asRequest(request('SIGNED', { finalized: true }));
    expect(isUnread(user, finalized)).toBe(true);
    markSeen(user, finalized);
    expect(isUnread(user, finalized)).toBe(false);
  });

  it('records merge (larger count, finalized once, union of decisions) and are kept per user', () => {
    markSeen(user, asSession(session(['SIGNED', 'SIGNED'])));
    markSeen(user, asSession(session(['SIGNED', 'PENDING'])));
    const key = SEEN_PREFIX + JSON.stringify([user, 'session', 's1']);
    const record = JSON.parse(localStorage.getItem(key)!);
    expect(record.signedCount).toBe(2);
    expect(record.decisions).toHaveLength(2);
    expect(isUnread('someone-else', asSession(session(['SIGNED', 'SIGNED'])))).toBe(true);
  });

  it('a failed write keeps the record in memory; a storage event from elsewhere re-reads storage', () => {
    const s = asSession(session(['SIGNED']));
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    markSeen(user, s);
    spy.mockRestore();
    expect(isUnread(user, s)).toBe(false);
    window.dispatchEvent(new StorageEvent('storage', { key: `${SEEN_PREFIX}x` }));
    expect(isUnread(user, s)).toBe(true);
  });
});

describe('list filters', () => {
  const now = Date.parse('2026-06-01T00:00:00Z');
  const items = combineItems(
    [
      request('PENDING', { sessionId: 'due-past', documentName: 'Lease.pdf', ownerUsername: 'bob', dueDate: '2026-05-01' }),
      request('DECLINED', { sessionId: 'declined', documentName: 'Old.pdf', ownerUsername: 'bob' }),
    ],
    [session(['SIGNED'], { sessionId: 'mine', documentName: 'Budget.pdf', dueDate: '2026-07-01' })],
  ).map((i) => ({ ...i, unread: i.sessionId === 'due-past' }));
  const base = { tab: 'active' as const, search: '', owner: 'all', status: 'all' as const, due: 'all' as const };
  it.each([
    ['active tab', {}, ['due-past', 'mine']],
    ['completed tab', { tab: 'completed' as const }, ['declined']],
    ['unread tab', { tab: 'unread' as const }, ['due-past']],
    ['search by owner', { search: 'BOB' }, ['due-past']],
    ['search by document', { search: 'budget' }, ['mine']],
    ['created by me', { owner: 'me' }, ['mine']],
    ['owner by name', { owner: 'bob' }, ['due-past']],
    ['status filter', { status: 'needsYou' as const }, ['due-past']],
    ['overdue', { due: 'overdue' as const }, ['due-past']],
    ['upcoming', { due: 'upcoming' as const }, ['mine']],
    ['no due date', { due: 'none' as const }, []],
  ])('%s', (_name, change, expected) => {
    expect(filterItems(items, { ...base, ...change }, { username: 'ada' }, now).map((i) => i.sessionId)).toEqual(expected);
  });
});

describe('sending', () => {
  it('session options leave out empty reason and location and trim them', () => {
    expect(workflowMetadata(DEFAULT_SESSION_OPTIONS)).toEqual({ showSignature: false, pageNumber: 1, showLogo: false, includeSummaryPage: false });
    expect(workflowMetadata({ ...DEFAULT_SESSION_OPTIONS, reason: '  Approved ', location: ' ' })).toMatchObject({ reason: 'Approved' });
    expect(workflowMetadata({ ...DEFAULT_SESSION_OPTIONS, location: ' ' })).not.toHaveProperty('location');
  });

  it('three participants, one signed and one declined: the declined and the pending one are left out', () => {
    const { included, excluded } = finalizeSummary(session(['SIGNED', 'DECLINED', 'PENDING']));
    expect(included.map((p) => p.id)).toEqual([1]);
    expect(excluded.map((p) => p.status)).toEqual(['DECLINED', 'PENDING']);
  });

  it.each([
    ['PKCS12', true, 'P12', 'p12File'],
    ['PFX', false, 'PFX', 'p12File'],
    ['JKS', true, 'JKS', 'jksFile'],
  ] as const)('an upload in %s is named for the check and the sign call', (format, forCheck, certType, field) => {
    const form = new FormData();
    appendCertificateFiles(form, { format, keystore: new File(['x'], 'k'), password: 'p' }, forCheck);
    expect(form.get('certType')).toBe(certType);
    expect(form.get(field)).toBeInstanceOf(File);
  });

  it('the sign body takes typed details over the request own, the owner options and the marks', () => {
    const r = request('VIEWED', { showSignature: true, pageNumber: 2, reason: 'Owner reason', location: 'Owner town', showLogo: false });
    const mark = { type: 'canvas', data: 'data:image/png;base64,AA', page: 0, x: 1, y: 2, width: 3, height: 4 };
    const form = signRequestBody({ kind: 'SERVER', upload: { format: 'PKCS12', password: '' }, request: r, reason: ' Mine ', location: '', marks: [{ ...mark, id: 'm1' } as typeof mark] });
    expect(Object.fromEntries([...form.entries()].map(([k, v]) => [k, String(v)]))).toEqual({
      certType: 'SERVER',
      showSignature: 'true',
      pageNumber: '2',
      reason: 'Mine',
      location: 'Owner town',
      wetSignaturesData: JSON.stringify([mark]),
    });
    const upload = signRequestBody({ kind: 'UPLOAD', upload: { format: 'PEM', privateKey: new File(['k'], 'k'), certificate: new File(['c'], 'c'), password: '' }, request: r, reason: '', location: '', marks: [] });
    expect([upload.get('certType'), upload.has('password'), upload.has('wetSignaturesData')]).toEqual(['PEM', false, false]);
  });
});

describe('certificate choice and marks', () => {
  const upload = { format: 'PKCS12' as const, keystore: new File(['x'], 'k'), password: 'p' };
  it.each([
    ['USER_CERT', false, 'USER_CERT'],
    ['SERVER', true, 'SERVER'],
    ['SERVER', false, 'UPLOAD'],
  ] as const)('choice %s with server certificate %s shows %s', (wanted, server, shown) => {
    expect(availableKind(wanted, server)).toBe(shown);
  });

  it('an upload may sign only when this very upload was found valid', () => {
    const valid = { state: 'done' as const, result: { valid: true }, upload };
    expect(maySign('UPLOAD', upload, valid)).toBe(true);
    expect(maySign('UPLOAD', { ...upload, password: 'q' }, valid)).toBe(false);
    expect(maySign('UPLOAD', upload, { state: 'done', result: { valid: false, error: 'x' }, upload })).toBe(false);
    expect(maySign('UPLOAD', upload, { state: 'checking' })).toBe(false);
    expect(maySign('SERVER', upload, { state: 'idle' })).toBe(true);
  });

  it.each([
    [{ type: 'image/png', size: 5 * 1024 * 1024 - 1 }, null],
    [{ type: 'image/png', size: 5 * 1024 * 1024 }, 'tooLarge'],
    [{ type: 'application/pdf', size: 10 }, 'notImage'],
  ])('image %j', (file, refusal) => {
    expect(imageRefusal(file)).toBe(refusal);
  });

  it('typed canvas and saved order', () => {
    expect(typedCanvasSize(100.2, 40)).toEqual({ width: 141, height: 80 });
    const s = (id: string, createdAt: number, updatedAt: number) => ({ id, createdAt, updatedAt, type: 'canvas' as const, dataUrl: '', label: id, scope: 'localStorage' as const });
    expect(newestFirst([s('a', 1, 5), s('b', 9, 0), s('c', 3, 3)]).map((x) => x.id)).toEqual(['b', 'a', 'c']);
  });

  it('participant colours come from the table; outside it the first, with a warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect([participantColour(0), participantColour(1), participantColour(2)]).toEqual(['rgb(59, 130, 246)', 'rgb(16, 185, 129)', 'rgb(139, 92, 246)']);
    expect(participantColour(99)).toBe('rgb(59, 130, 246)');
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });
});
