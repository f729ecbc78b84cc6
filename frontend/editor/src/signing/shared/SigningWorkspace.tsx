// The signing workspace: the list of the user's sessions and requests, a session's detail for its owner, a request
// for a participant, and the wizard that creates a session.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation } from 'react-router';
import { Button, Tabs, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast/toastBridge';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { itemStatusLabel } from './labels';
import { failureStatus, failureText, signingApi } from './sessionApi';
import { filterItems, itemStatus, markSeen, type DueFilter, type ItemStatus, type ListFilter, type ListItem, type ListTab, type SignRequest } from './sessionModel';
import { useSigningOverlay } from './SigningOverlayProvider';
import { noteAccessExpired, useSharedSigningEnabled, useSigningSessions } from './useSigningSessions';
import { CreateSessionWizard } from './CreateSessionWizard';
import { SessionDetail } from './SessionDetail';
import { SignRequestView } from './SignRequestView';
import './sharedSign.css';

export type WorkspaceView =
  | { name: 'list' }
  | { name: 'create' }
  | { name: 'detail'; sessionId: string }
  | { name: 'request'; sessionId: string; initial: { request: SignRequest; file: Blob } };

/** Changes on every view switch; work started for an older view checks it and drops its answer. */
export interface ViewTicket {
  current(): boolean;
}

const ACCESS_EXPIRED = 'Participant access expired';
const STATUSES: ItemStatus[] = ['needsYou', 'awaiting', 'ready', 'signed', 'declined', 'finalized', 'closed', 'expired'];

export default function SigningWorkspace() {
  const { t } = useTranslation();
  const enabled = useSharedSigningEnabled();
  const location = useLocation();
  const [view, setViewState] = useState<WorkspaceView>(() => (location.pathname.startsWith('/shared-sign/create') ? { name: 'create' } : { name: 'list' }));
  const generation = useRef(0);
  const { setOverlay } = useSigningOverlay();
  const lists = useSigningSessions(enabled, 15_000);
  const { userId, reload } = lists;

  const setView = useCallback(
    (next: WorkspaceView) => {
      generation.current += 1;
      setOverlay(null);
      setViewState(next);
    },
    [setOverlay],
  );
  const ticket = useCallback((): ViewTicket => {
    const mine = generation.current;
    return { current: () => generation.current === mine };
  }, []);
  useEffect(() => () => setOverlay(null), [setOverlay]);

  const openSession = useCallback((item: ListItem) => setView({ name: 'detail', sessionId: item.sessionId }), [setView]);

  // A request opens only once it and its document both arrived.
  const openSignRequest = useCallback(
    async (sessionId: string) => {
      const mine = ticket();
      try {
        const [request, file] = await Promise.all([signingApi.request(sessionId), signingApi.requestDocument(sessionId)]);
        if (!mine.current()) return;
        markSeen(userId, { ...request, kind: 'request' });
        const own = lists.items.find((i) => i.kind === 'session' && i.sessionId === sessionId);
        if (own) markSeen(userId, own);
        setView({ name: 'request', sessionId, initial: { request, file } });
      } catch (error) {
        if (!mine.current()) return;
        console.error('Failed to load sign request:', error);
        if (failureStatus(error) === 403 && failureText(error).includes(ACCESS_EXPIRED)) {
          noteAccessExpired(sessionId);
          const item = lists.items.find((i) => i.sessionId === sessionId);
          if (item) markSeen(userId, { ...item, kind: 'request', accessExpired: true } as ListItem);
          showToast({ alertType: 'warning', title: t('sharedSign.accessExpired', 'Your access to this signing request has expired. Ask the sender for a new request.') });
          void reload();
        } else showToast({ alertType: 'error', title: t('sharedSign.request.loadFailed', 'Failed to load sign request') });
      }
    },
    [lists.items, userId, reload, setView, ticket, t],
  );

  if (!enabled) {
    return (
      <div className="shared-sign shared-sign--disabled" data-testid="shared-sign-disabled">
        <p>{t('sharedSign.disabledBody', "Collaborative signing isn't enabled on this server.")}</p>
      </div>
    );
  }
  return (
    <div className="shared-sign" data-testid="shared-sign" data-view={view.name}>
      {view.name === 'list' && (
        <SigningList
          items={lists.items}
          onOpen={(item) => (item.kind === 'session' ? openSession(item) : void openSignRequest(item.sessionId))}
          onCreate={() => setView({ name: 'create' })}
          onRefresh={() => void reload()}
        />
      )}
      {view.name === 'create' && <CreateSessionWizard onCancel={() => setView({ name: 'list' })} onCreated={() => { void reload(); setView({ name: 'list' }); }} />}
      {view.name === 'detail' && (
        <SessionDetail
          sessionId={view.sessionId}
          ticket={ticket}
          userId={userId}
          ownRequest={lists.requests.find((r) => r.sessionId === view.sessionId)}
          onBack={() => setView({ name: 'list' })}
          onListsChanged={() => void reload()}
          onSignOwnRequest={() => void openSignRequest(view.sessionId)}
        />
      )}
      {view.name === 'request' && (
        <SignRequestView
          sessionId={view.sessionId}
          initial={view.initial}
          ticket={ticket}
          onBack={() => setView({ name: 'list' })}
          onListsChanged={() => void reload()}
        />
      )}
    </div>
  );
}

function formatDate(value: string | null | undefined): string {
  if (!value) return '—';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? '—' : d.toLocaleDateString();
}

function SigningList({ items, onOpen, onCreate, onRefresh }: { items: ListItem[]; onOpen: (item: ListItem) => void; onCreate: () => void; onRefresh: () => void }) {
  const { t } = useTranslation();
  const { user } = useAccountSession();
  const [filter, setFilter] = useState<ListFilter>({ tab: 'active', search: '', owner: 'all', status: 'all', due: 'all' });
  const shown = useMemo(() => filterItems(items, filter, { username: user?.email ?? '' }), [items, filter, user]);
  const owners = useMemo(() => [...new Set(items.filter((i) => i.kind === 'request').map((i) => i.ownerUsername))].sort(), [items]);
  const tabItems = (tab: ListTab) => filterItems(items, { tab, search: '', owner: 'all', status: 'all', due: 'all' }, { username: '' }).length;
  const set = <K extends keyof ListFilter>(key: K, value: ListFilter[K]) => setFilter((f) => ({ ...f, [key]: value }));
  const empty =
    filter.tab === 'unread' && tabItems('unread') === 0
      ? t('sharedSign.empty.unread', "You're all caught up")
      : items.length === 0 || tabItems(filter.tab) === 0
        ? t('sharedSign.empty.none', 'No sessions here yet.')
        : t('sharedSign.empty.filtered', 'No sessions match your search or filter.');
  return (
    <section className="shared-sign__list" data-testid="shared-sign-list">
      <header className="shared-sign__header">
        <h2>{t('sharedSign.title', 'Shared signing')}</h2>
        <div className="shared-sign__actions">
          <Button variant="secondary" onClick={onRefresh} aria-label={t('sharedSign.refresh', 'Refresh sessions')} data-testid="shared-sign-refresh">
            {t('sharedSign.refresh', 'Refresh sessions')}
          </Button>
          <Button onClick={onCreate} data-testid="shared-sign-new">
            {t('sharedSign.newRequest', 'New signing request')}
          </Button>
        </div>
      </header>
      <Tabs
        activeKey={filter.tab}
        onChange={(key: ListTab) => set('tab', key)}
        items={[
          { key: 'active' as const, label: t('sharedSign.tabs.active', 'Active') },
          { key: 'unread' as const, label: t('sharedSign.tabs.unread', 'Unread') },
          { key: 'completed' as const, label: t('sharedSign.tabs.completed', 'Completed') },
        ]}
      />
      <div className="shared-sign__filters">
        <TextInput
          value={filter.search}
          onChange={(e) => set('search', e.currentTarget.value)}
          placeholder={t('sharedSign.search', 'Search documents or people')}
          aria-label={t('sharedSign.search', 'Search documents or people')}
        />
        <select className="shared-sign__select" aria-label={t('sharedSign.filter.owner', 'Owner')} value={filter.owner} onChange={(e) => set('owner', e.currentTarget.value)}>
          <option value="all">{t('sharedSign.filter.owner', 'Owner')}</option>
          <option value="me">{t('sharedSign.filter.createdByMe', 'Created by me')}</option>
          {owners.map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
        <select className="shared-sign__select" aria-label={t('sharedSign.filter.status', 'Status')} value={filter.status} onChange={(e) => set('status', e.currentTarget.value as ItemStatus | 'all')}>
          <option value="all">{t('sharedSign.filter.status', 'Status')}</option>
          {STATUSES.map((s) => (
            <option key={s} value={s}>
              {itemStatusLabel(t, s)}
            </option>
          ))}
        </select>
        {filter.tab !== 'completed' && (
          <select className="shared-sign__select" aria-label={t('sharedSign.filter.due', 'Due date')} value={filter.due} onChange={(e) => set('due', e.currentTarget.value as DueFilter)}>
            <option value="all">{t('sharedSign.filter.due', 'Due date')}</option>
            <option value="overdue">{t('sharedSign.filter.overdue', 'Overdue')}</option>
            <option value="upcoming">{t('sharedSign.filter.upcoming', 'Upcoming')}</option>
            <option value="none">{t('sharedSign.filter.noDueDate', 'No due date')}</option>
          </select>
        )}
      </div>
      {shown.length === 0 ? (
        <p className="shared-sign__empty" data-testid="shared-sign-empty">
          {empty}
        </p>
      ) : (
        <table className="shared-sign__table">
          <thead>
            <tr>
              <th>{t('sharedSign.column.document', 'Document')}</th>
              <th>{t('sharedSign.filter.status', 'Status')}</th>
              <th>{t('sharedSign.column.created', 'Created')}</th>
              <th>{t('sharedSign.filter.due', 'Due date')}</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((item) => (
              <tr key={item.sessionId} data-testid="shared-sign-item" data-kind={item.kind} data-status={itemStatus(item)} data-unread={item.unread ? 'true' : 'false'} onClick={() => onOpen(item)}>
                <td>
                  <button type="button" className="shared-sign__open">
                    {item.unread && (
                      <span className="shared-sign__dot" title={t('sharedSign.newActivity', 'New activity since you last viewed this session')} aria-label={t('sharedSign.newActivity', 'New activity since you last viewed this session')} />
                    )}
                    {item.documentName}
                  </button>
                  <span className="shared-sign__owner">{item.ownerUsername}</span>
                </td>
                <td>{itemStatusLabel(t, itemStatus(item))}</td>
                <td>{formatDate(item.createdAt)}</td>
                <td>{formatDate(item.dueDate)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
