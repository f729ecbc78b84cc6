// Shared signing: what the server sends, the combined list, item status and the seen-activity records.

export type ParticipantStatus = 'PENDING' | 'NOTIFIED' | 'VIEWED' | 'SIGNED' | 'DECLINED';

export interface WetSignature {
  type: string;
  data: string;
  /** From 0. */
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface SigningParticipant {
  id: number | string;
  userId: number | string;
  name: string;
  email: string;
  status: ParticipantStatus;
  lastUpdated: string;
  wetSignatures?: WetSignature[];
}

export interface SigningSession {
  sessionId: string;
  documentName: string;
  participants: SigningParticipant[];
  finalized: boolean;
  createdAt: string;
  dueDate?: string | null;
  message?: string | null;
  ownerUsername: string;
  ownerEmail?: string | null;
  status: string;
}

export interface SignRequestOptions {
  showSignature?: boolean;
  pageNumber?: number;
  reason?: string;
  location?: string;
  showLogo?: boolean;
}

export interface SignRequest extends Omit<SigningSession, 'participants'>, SignRequestOptions {
  participants?: SigningParticipant[];
  myStatus: ParticipantStatus;
  canSign: boolean;
  closed: boolean;
  /** The server's access token for this participant and request, when it gave one: the certificate check carries it. */
  participantToken?: string;
}

export type ListItem =
  | (SigningSession & { kind: 'session'; participantCount: number; signedCount: number; ownRequest?: SignRequest; unread?: boolean })
  | (SignRequest & { kind: 'request'; accessExpired?: boolean; unread?: boolean });

export type ItemStatus = 'expired' | 'finalized' | 'needsYou' | 'declined' | 'closed' | 'signed' | 'ready' | 'awaiting';

const signedCountOf = (s: SigningSession) => s.participants.filter((p) => p.status === 'SIGNED').length;

/**
 * One list from the user's requests and own sessions: requests keyed by session id, an own session replacing the
 * request of the same id (carrying it as its own request, finalized when either is); newest first.
 */
export function combineItems(requests: SignRequest[], sessions: SigningSession[], expired: ReadonlySet<string> = new Set()): ListItem[] {
  const byId = new Map<string, ListItem>();
  for (const r of requests) byId.set(r.sessionId, { ...r, kind: 'request', accessExpired: expired.has(r.sessionId) });
  for (const s of sessions) {
    const own = requests.find((r) => r.sessionId === s.sessionId);
    byId.set(s.sessionId, {
      ...s,
      kind: 'session',
      participantCount: s.participants.length,
      signedCount: signedCountOf(s),
      ownRequest: own,
      finalized: s.finalized || !!own?.finalized,
    });
  }
  return [...byId.values()].sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));
}

/** Whether the item is closed: finalized, a session no longer in progress, or a declined, expired or closed request. */
export function isClosed(item: ListItem): boolean {
  if (item.finalized) return true;
  if (item.kind === 'session') return item.status !== 'IN_PROGRESS';
  return item.myStatus === 'DECLINED' || !!item.accessExpired || item.closed;
}

/** The status of a list item, the first rule that applies winning. */
export function itemStatus(item: ListItem): ItemStatus {
  if (item.kind === 'request' && item.accessExpired) return 'expired';
  if (item.finalized) return 'finalized';
  const own = item.kind === 'request' ? item : item.ownRequest;
  // Closed here as for any item: a declined request needs nothing more of the user.
  if (own && !own.closed && !own.finalized && own.myStatus !== 'DECLINED' && own.myStatus !== 'SIGNED') return 'needsYou';
  if (item.kind === 'request') {
    if (item.myStatus === 'DECLINED') return 'declined';
    if (item.closed) return 'closed';
    if (item.myStatus === 'SIGNED') return 'signed';
  }
  if (isClosed(item)) return 'closed';
  if (item.kind === 'session' && item.participantCount > 0 && item.signedCount === item.participantCount) return 'ready';
  return 'awaiting';
}

export type BadgeTone = 'orange' | 'green' | 'yellow' | 'blue' | 'red';
export type BadgeLabel = 'needsYou' | 'finalized' | 'closed' | 'ready' | 'awaiting' | 'progress' | 'expired' | 'submitted' | 'declined' | 'viewed' | 'pending';
export interface Badge {
  tone: BadgeTone;
  label: BadgeLabel;
  values?: { signedCount: number; totalCount: number };
}

/** The badge of the detail view of a session. */
export function sessionBadge(item: Extract<ListItem, { kind: 'session' }>): Badge {
  const status = itemStatus(item);
  if (status === 'needsYou') return { tone: 'orange', label: 'needsYou' };
  if (status === 'finalized') return { tone: 'green', label: 'finalized' };
  if (status === 'closed') return { tone: 'orange', label: 'closed' };
  if (status === 'ready') return { tone: 'green', label: 'ready' };
  if (item.participantCount === 0) return { tone: 'blue', label: 'awaiting' };
  return {
    tone: item.signedCount > 0 ? 'yellow' : 'blue',
    label: 'progress',
    values: { signedCount: item.signedCount, totalCount: item.participantCount },
  };
}

/** The badge of the detail view of a request. */
export function requestBadge(item: Extract<ListItem, { kind: 'request' }>): Badge {
  if (item.accessExpired) return { tone: 'orange', label: 'expired' };
  if (item.finalized) return { tone: 'green', label: 'finalized' };
  if (item.closed) return { tone: 'orange', label: 'closed' };
  if (item.myStatus === 'SIGNED') return { tone: 'blue', label: 'submitted' };
  if (item.myStatus === 'DECLINED') return { tone: 'red', label: 'declined' };
  if (item.myStatus === 'VIEWED') return { tone: 'blue', label: 'viewed' };
  return { tone: 'orange', label: 'pending' };
}

export const PARTICIPANT_COLOURS = [
  'rgb(59, 130, 246)',
  'rgb(16, 185, 129)',
  'rgb(139, 92, 246)',
  'rgb(245, 158, 11)',
  'rgb(239, 68, 68)',
  'rgb(236, 72, 153)',
  'rgb(20, 184, 166)',
  'rgb(99, 102, 241)',
];

/** The mark colour of the participant at `index`; an index outside the table warns and takes the first. */
export function participantColour(index: number): string {
  const colour = Number.isInteger(index) ? PARTICIPANT_COLOURS[index] : undefined;
  if (colour === undefined) {
    console.warn(`No participant colour for index ${index}`);
    return PARTICIPANT_COLOURS[0];
  }
  return colour;
}

// --- seen activity ---

export const SEEN_PREFIX = 'vantorel.signing.seenActivity.';

export interface SeenRecord {
  signedCount: number;
  decisions: string[];
  finalized: boolean;
}

const seenKey = (userId: string, item: Pick<ListItem, 'kind' | 'sessionId'>) => SEEN_PREFIX + JSON.stringify([userId, item.kind, item.sessionId]);

/** The SIGNED and DECLINED participants of an item, each as [id, status, lastUpdated], sorted. */
export function decisionsOf(item: ListItem): string[] {
  const participants = item.participants ?? [];
  return participants
    .filter((p) => p.status === 'SIGNED' || p.status === 'DECLINED')
    .map((p) => JSON.stringify([p.id, p.status, p.lastUpdated]))
    .sort();
}

const memory = new Map<string, SeenRecord | null>();
const listeners = new Set<() => void>();

function readRecord(key: string): SeenRecord | null {
  if (memory.has(key)) return memory.get(key) ?? null;
  let record: SeenRecord | null = null;
  try {
    const raw = localStorage.getItem(key);
    if (raw) {
      const parsed = JSON.parse(raw) as Partial<SeenRecord>;
      record = {
        signedCount: Number(parsed.signedCount) || 0,
        decisions: Array.isArray(parsed.decisions) ? parsed.decisions.map(String) : [],
        finalized: parsed.finalized === true,
      };
    }
  } catch {
    record = null;
  }
  memory.set(key, record);
  return record;
}

export function subscribeSeen(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Forgets the memory copies (another tab changed or cleared the records) and tells the listeners. */
export function forgetSeenCopies(): void {
  memory.clear();
  listeners.forEach((l) => l());
}

if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === null || event.key.startsWith(SEEN_PREFIX)) forgetSeenCopies();
  });
}

function signedCountOfItem(item: ListItem): number {
  return item.kind === 'session' ? item.signedCount : (item.participants ?? []).filter((p) => p.status === 'SIGNED').length;
}

/** Records that the user has seen the item as it is now (merged with what was seen before). */
export function markSeen(userId: string, item: ListItem): void {
  const key = seenKey(userId, item);
  const before = readRecord(key);
  const decisions = new Set([...(before?.decisions ?? []), ...decisionsOf(item)]);
  const next: SeenRecord = {
    signedCount: Math.max(before?.signedCount ?? 0, signedCountOfItem(item)),
    decisions: [...decisions].sort(),
    finalized: (before?.finalized ?? false) || !!item.finalized,
  };
  if (before && JSON.stringify(before) === JSON.stringify(next)) return;
  memory.set(key, next);
  try {
    localStorage.setItem(key, JSON.stringify(next));
  } catch {
    // the memory copy stands in until storage takes writes again
  }
  listeners.forEach((l) => l());
}

/** Whether the item has activity the user has not seen. */
export function isUnread(userId: string, item: ListItem): boolean {
  const finalizedRequest = item.kind === 'request' && item.finalized && !item.accessExpired && item.myStatus !== 'DECLINED';
  if (isClosed(item) && !finalizedRequest) return false;
  const seen = readRecord(seenKey(userId, item));
  if (item.kind === 'request') {
    if (item.finalized) return !seen?.finalized;
    return !seen && (item.myStatus === 'PENDING' || item.myStatus === 'NOTIFIED');
  }
  if (item.ownRequest && isUnread(userId, { ...item.ownRequest, kind: 'request' })) return true;
  if (item.signedCount > (seen?.signedCount ?? 0)) return true;
  const known = new Set(seen?.decisions ?? []);
  return decisionsOf(item).some((d) => !known.has(d));
}

// --- list view ---

export type ListTab = 'active' | 'unread' | 'completed';
export type DueFilter = 'all' | 'overdue' | 'upcoming' | 'none';

export interface ListFilter {
  tab: ListTab;
  search: string;
  /** "all", "me" (created by me) or an owner's user name. */
  owner: string;
  status: ItemStatus | 'all';
  due: DueFilter;
}

/** The items a tab, search and filters show. */
export function filterItems(items: ListItem[], filter: ListFilter, me: { username: string }, now = Date.now()): ListItem[] {
  const q = filter.search.trim().toLowerCase();
  return items.filter((item) => {
    const closed = isClosed(item);
    const finalizedRequest = item.kind === 'request' && item.finalized && !item.accessExpired && item.myStatus !== 'DECLINED';
    if (filter.tab === 'active' && closed) return false;
    if (filter.tab === 'completed' && !closed) return false;
    if (filter.tab === 'unread' && !(item.unread && (!closed || finalizedRequest))) return false;
    if (q && !item.documentName.toLowerCase().includes(q) && !(item.ownerUsername ?? '').toLowerCase().includes(q) && !(item.ownerEmail ?? '').toLowerCase().includes(q)) return false;
    if (filter.owner === 'me' && item.kind !== 'session') return false;
    if (filter.owner !== 'all' && filter.owner !== 'me' && item.ownerUsername !== filter.owner) return false;
    if (filter.status !== 'all' && itemStatus(item) !== filter.status) return false;
    if (filter.tab !== 'completed' && filter.due !== 'all') {
      const due = item.dueDate ? Date.parse(item.dueDate) : NaN;
      if (filter.due === 'none') return Number.isNaN(due);
      if (Number.isNaN(due)) return false;
      if (filter.due === 'overdue') return due < now;
      return due >= now;
    }
    void me;
    return true;
  });
}

// --- create ---

export interface SessionOptions {
  showSignature: boolean;
  pageNumber: number;
  reason: string;
  location: string;
  showLogo: boolean;
  includeSummaryPage: boolean;
}

export const DEFAULT_SESSION_OPTIONS: SessionOptions = {
  showSignature: false,
  pageNumber: 1,
  reason: '',
  location: '',
  showLogo: false,
  includeSummaryPage: false,
};

/** The options sent with a new session: reason and location trimmed and left out when empty. */
export function workflowMetadata(options: SessionOptions): Record<string, unknown> {
  const out: Record<string, unknown> = {
    showSignature: options.showSignature,
    pageNumber: options.pageNumber,
    showLogo: options.showLogo,
    includeSummaryPage: options.includeSummaryPage,
  };
  const reason = options.reason.trim();
  const location = options.location.trim();
  if (reason) out.reason = reason;
  if (location) out.location = location;
  return out;
}

/** Participants who will not be in the finalized document: declined or still pending. */
export function finalizeSummary(session: SigningSession): { included: SigningParticipant[]; excluded: SigningParticipant[] } {
  return {
    included: session.participants.filter((p) => p.status === 'SIGNED'),
    excluded: session.participants.filter((p) => p.status !== 'SIGNED'),
  };
}
