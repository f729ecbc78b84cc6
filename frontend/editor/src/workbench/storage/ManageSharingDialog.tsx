import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { getBasePath } from '../../app/basePath';
import { Banner, Button, Checkbox, Modal, Select, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { storageFlags } from '../files/serverStorage';
import { chooseHistory, historyChosen, isSharedOnServer } from './historyPolicy';
import { activitySummary, isEmail, isValidShareTarget, roleOf, sharedUsersOf, shareLinkAddress, withUser } from './sharingModel';
import { ACCESS_ROLES, storageApi, type AccessRole, type ShareAccess, type ShareLink, type SharedUser } from './storageApi';

export interface ManageSharingProps {
  stub: VantorelFileStub;
  onClose(): void;
  /** Writes `remoteHasShareLinks` (shared by a link or with a user) into the record in the file context and browser storage. */
  setHasShareLinks(stub: VantorelFileStub, has: boolean): void;
  /** Makes the stored copy hold what the owner chose to share: the whole history, or the current version alone. */
  prepareShare(stub: VantorelFileStub, includeHistory: boolean): Promise<void>;
}

type Removal = { kind: 'link'; token: string } | { kind: 'user'; username: string };

const formatTime = (value: string | number | undefined) => {
  if (value === undefined || value === null || value === '') return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d.toLocaleString();
};

/** The Manage Sharing dialog: links with their activity, users with their roles, and whether history is shared. */
export function ManageSharingDialog({ stub, onClose, setHasShareLinks, prepareShare }: ManageSharingProps) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const flags = storageFlags(config);
  const id = stub.remoteStorageId!;
  const [links, setLinks] = useState<ShareLink[]>([]);
  const [users, setUsers] = useState<SharedUser[]>([]);
  const [activity, setActivity] = useState<Record<string, ShareAccess[]>>({});
  const [shownActivity, setShownActivity] = useState<Record<string, boolean>>({});
  const [role, setRole] = useState<AccessRole>('editor');
  const [selected, setSelected] = useState<string | null>(null);
  const [removal, setRemoval] = useState<Removal | null>(null);
  const [input, setInput] = useState('');
  const [inputError, setInputError] = useState<string | null>(null);
  const [emailWarning, setEmailWarning] = useState(false);
  const [includeHistory, setIncludeHistory] = useState(false);
  /** Whether the item, as it is shared now, carries its history; null while nobody else can read it. */
  const [sharedHistory, setSharedHistory] = useState<boolean | null>(null);
  /** A sharing change waiting for the owner to accept that it drops or adds the history. */
  const [pending, setPending] = useState<(() => void) | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const loadedActivity = useRef(new Set<string>());

  const roleLabel = (r: AccessRole) =>
    ({ editor: t('storageShare.roleEditor', 'Editor'), commenter: t('storageShare.roleCommenter', 'Commenter'), viewer: t('storageShare.roleViewer', 'Viewer') })[r];
  const roleOptions = ACCESS_ROLES.map((r) => ({ value: r, label: roleLabel(r) }));

  useEffect(() => {
    let live = true;
    setLinks([]);
    setUsers([]);
    setActivity({});
    setRole('editor');
    setIncludeHistory(false);
    setSharedHistory(null);
    setError(null);
    loadedActivity.current = new Set();
    storageApi.getFile(id).then(
      (info) => {
        if (!live) return;
        setLinks(Array.isArray(info.shareLinks) ? info.shareLinks : []);
        setUsers(sharedUsersOf(info));
        // The box starts as the item is shared now, so that a role change keeps what was chosen.
        const shared = isSharedOnServer(info);
        const chosen = shared && historyChosen(id);
        if (!shared) chooseHistory(id, false);
        setIncludeHistory(chosen);
        setSharedHistory(shared ? chosen : null);
      },
      () => live && setError(t('storageShare.manageLoadFailed', 'Unable to load share links.')),
    );
    return () => {
      live = false;
    };
  }, [id, t]);

  // The first link is selected when nothing (or a removed link) is; the selected link's activity loads once.
  useEffect(() => {
    if (!links.length) return setSelected(null);
    if (!selected || !links.some((l) => l.token === selected)) setSelected(links[0].token);
  }, [links, selected]);
  const loadActivity = useCallback(
    (token: string) => {
      loadedActivity.current.add(token);
      storageApi.linkAccesses(id, token).then(
        (entries) => setActivity((a) => ({ ...a, [token]: entries })),
        () => setError(t('storageShare.accessFailed', 'Unable to load activity.')),
      );
    },
    [id, t],
  );
  useEffect(() => {
    if (selected && !loadedActivity.current.has(selected)) loadActivity(selected);
  }, [selected, loadActivity]);

  /** Runs a sharing change, first asking when it would take the history from, or give it to, those already sharing. */
  const guarded = (action: () => void) => {
    if (sharedHistory !== null && sharedHistory !== includeHistory) setPending(() => action);
    else action();
  };

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const generate = () =>
    run(async () => {
      try {
        await prepareShare(stub, includeHistory);
        const { token } = await storageApi.createShareLink(id, role);
        setLinks((l) => [...l, { token, accessRole: role, createdAt: new Date().toISOString() }]);
        setSharedHistory(includeHistory);
        setHasShareLinks(stub, true);
        showToast({ alertType: 'success', title: t('storageShare.generated', 'Share link generated') });
      } catch (e) {
        console.error('[ManageSharing] could not create a link', e);
        setError(t('storageShare.generateFailed', 'Unable to generate a share link. Please try again.'));
      }
    });

  const removeLink = (token: string) =>
    run(async () => {
      try {
        await storageApi.removeShareLink(id, token);
        const left = links.filter((l) => l.token !== token);
        setLinks(left);
        setActivity((a) => Object.fromEntries(Object.entries(a).filter(([k]) => k !== token)));
        loadedActivity.current.delete(token);
        setHasShareLinks(stub, left.length > 0 || users.length > 0);
        if (!left.length && !users.length) setSharedHistory(null);
        showToast({ alertType: 'success', title: t('storageShare.revoked', 'Share link removed') });
      } catch (e) {
        console.error('[ManageSharing] could not remove a link', e);
        setError(t('storageShare.revokeFailed', 'Unable to remove the share link.'));
      }
    });

  const share = (username: string, accessRole: AccessRole, added: boolean) =>
    run(async () => {
      try {
        await prepareShare(stub, includeHistory);
        await storageApi.shareWithUser(id, username, accessRole);
        setUsers((u) => withUser(u, username, accessRole));
        setSharedHistory(includeHistory);
        setHasShareLinks(stub, true);
        if (added) {
          setInput('');
          showToast({ alertType: 'success', title: t('storageShare.userAdded', 'User added to shared list.') });
        }
      } catch (e) {
        console.error('[ManageSharing] could not share with a user', e);
        setError(t('storageShare.userAddFailed', 'Unable to share with that user.'));
      }
    });

  const addUser = (confirmedEmail = false) => {
    const value = input.trim();
    if (!isValidShareTarget(value)) return setInputError(t('storageShare.invalidUsername', 'Enter a valid username or email address.'));
    setInputError(null);
    if (isEmail(value) && !confirmedEmail) return setEmailWarning(true);
    setEmailWarning(false);
    guarded(() => void share(value, role, true));
  };

  const removeUser = (username: string) =>
    run(async () => {
      try {
        await storageApi.unshareUser(id, username);
        const left = users.filter((x) => x.username !== username);
        setUsers(left);
        setHasShareLinks(stub, links.length > 0 || left.length > 0);
        if (!links.length && !left.length) setSharedHistory(null);
        showToast({ alertType: 'success', title: t('storageShare.userRemoved', 'User removed from shared list.') });
      } catch (e) {
        console.error('[ManageSharing] could not remove a user', e);
        setError(t('storageShare.userRemoveFailed', 'Unable to remove that user.'));
      }
    });

  const copy = async (address: string) => {
    try {
      await navigator.clipboard.writeText(address);
      showToast({ alertType: 'success', title: t('storageShare.copied', 'Link copied to clipboard') });
    } catch {
      showToast({ alertType: 'warning', title: t('storageShare.copyFailed', 'Copy failed') });
    }
  };

  const confirmRemoval = () => {
    const r = removal;
    setRemoval(null);
    if (r?.kind === 'link') void removeLink(r.token);
    if (r?.kind === 'user') void removeUser(r.username);
  };

  const accessLabel = (type: string | undefined) =>
    type === 'VIEW' ? t('storageShare.viewed', 'Viewed') : type === 'DOWNLOAD' ? t('storageShare.downloaded', 'Downloaded') : t('storageShare.accessed', 'Accessed');

  const body = !flags.sharingEnabled ? (
    <Banner tone="warning" title={t('storageShare.sharingDisabled', 'Sharing is disabled.')} description={t('storageShare.sharingDisabledBody', 'Sharing has been disabled by your server settings.')} />
  ) : (
    <>
      {error && <Banner tone="danger" title={t('storageShare.errorTitle', 'Sharing error')} description={error} onDismiss={() => setError(null)} />}
      <div className="sharing__choices">
        <Select aria-label={t('storageShare.role', 'Access role')} options={roleOptions} value={role} onChange={(v) => setRole(roleOf(v))} size="sm" />
        {role === 'commenter' && <p className="sharing__hint">{t('storageShare.commenterComingSoon', 'Commenting is coming soon.')}</p>}
        <Checkbox
          label={t('storageShare.includeHistory', 'Include version history')}
          description={t('storageShare.includeHistoryHint', 'People you share with can open every earlier version. Leave this off for redacted or sanitised files.')}
          checked={includeHistory}
          onChange={(e) => setIncludeHistory(e.currentTarget.checked)}
        />
      </div>
      <section aria-label={t('storageShare.sharedUsersTitle', 'Shared users')} data-testid="sharing-users">
        <h3>{t('storageShare.sharedUsersTitle', 'Shared users')}</h3>
        <div className="sharing__add">
          <TextInput
            aria-label={t('storageShare.usernameLabel', 'Username or email')}
            placeholder={t('storageShare.usernameLabel', 'Username or email')}
            value={input}
            invalid={!!inputError}
            onChange={(e) => setInput(e.currentTarget.value)}
            onKeyDown={(e) => e.key === 'Enter' && addUser()}
          />
          <Button size="sm" text={t('storageShare.addUser', 'Add user')} disabled={busy || !input.trim()} onClick={() => addUser()} />
        </div>
        {inputError && <p className="sharing__error" role="alert">{inputError}</p>}
        {users.length === 0 ? (
          <p>{t('storageShare.noSharedUsers', 'No users have access yet.')}</p>
        ) : (
          <ul className="sharing__list">
            {users.map((u) => (
              <li key={u.username} data-testid="shared-user">
                <span className="ph-no-capture">{u.username}</span>
                <Select
                  aria-label={t('storageShare.userRole', 'Role of {{name}}', { name: u.username })}
                  options={roleOptions}
                  value={roleOf(u.accessRole)}
                  size="sm"
                  onChange={(v) => guarded(() => void share(u.username, roleOf(v), false))}
                />
                <Button size="sm" variant="tertiary" text={t('storageShare.removeUser', 'Remove')} onClick={() => setRemoval({ kind: 'user', username: u.username })} />
              </li>
            ))}
          </ul>
        )}
      </section>
      {flags.shareLinksEnabled && (
        <section aria-label={t('storageShare.linksTitle', 'Share links')} data-testid="sharing-links">
          <h3>{t('storageShare.linksTitle', 'Share links')}</h3>
          <Button size="sm" text={t('storageShare.generate', 'Generate Link')} disabled={busy} onClick={() => guarded(() => void generate())} />
          {links.length === 0 ? (
            <p>{t('storageShare.noLinks', 'No active share links yet.')}</p>
          ) : (
            <ul className="sharing__list">
              {links.map((link) => {
                const address = shareLinkAddress(link.token, config?.frontendUrl, { origin: window.location.origin, basePath: getBasePath() });
                const entries = activity[link.token] ?? [];
                const summary = activitySummary(entries);
                const open = !!shownActivity[link.token];
                return (
                  <li key={link.token} data-testid="share-link" data-selected={selected === link.token || undefined} onClick={() => setSelected(link.token)}>
                    <code className="sharing__address">{address}</code>
                    <Button size="sm" variant="secondary" text={t('storageShare.copy', 'Copy')} onClick={() => void copy(address)} />
                    <span>{roleLabel(roleOf(link.accessRole))}</span>
                    <span>{t('storageShare.viewsCount', 'Views: {{count}}', { count: summary.views })}</span>
                    <span>{t('storageShare.downloadsCount', 'Downloads: {{count}}', { count: summary.downloads })}</span>
                    {summary.lastAccessed && (
                      <span>
                        {t('storageShare.lastAccessed', 'Last accessed')}: {formatTime(summary.lastAccessed) ?? t('storageShare.unknownTime', 'Unknown')}
                      </span>
                    )}
                    <Button
                      size="sm"
                      variant="tertiary"
                      text={open ? t('storageShare.hideActivity', 'Hide activity') : t('storageShare.viewActivity', 'View activity')}
                      onClick={() => {
                        setSelected(link.token);
                        // Showing the activity asks for it again: visits may have happened since it was loaded.
                        if (!open) loadActivity(link.token);
                        setShownActivity((s) => ({ ...s, [link.token]: !open }));
                      }}
                    />
                    <Button size="sm" variant="tertiary" accent="danger" text={t('storageShare.removeLink', 'Remove link')} onClick={() => setRemoval({ kind: 'link', token: link.token })} />
                    {open &&
                      (entries.length === 0 ? (
                        <p>{t('storageShare.noActivity', 'No activity yet.')}</p>
                      ) : (
                        <ul className="sharing__activity">
                          {entries.map((a, i) => (
                            <li key={i}>
                              {formatTime(a.accessedAt) ?? t('storageShare.unknownTime', 'Unknown')} · <span className="ph-no-capture">{a.username || t('storageShare.unknownUser', 'Unknown user')}</span> ·{' '}
                              {accessLabel(a.accessType)}
                            </li>
                          ))}
                        </ul>
                      ))}
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}
    </>
  );

  return (
    <>
      <Modal
        open
        onClose={onClose}
        width="md"
        title={t('storageShare.manageTitle', 'Manage Sharing')}
        subtitle={<span className="ph-no-capture">{stub.name}</span>}
        footer={<Button variant="tertiary" text={t('close', 'Close')} onClick={onClose} />}
      >
        <p>{t('storageShare.manageDescription', 'Create and manage links to share this file.')}</p>
        <div className="sharing" data-testid="manage-sharing">
          {body}
        </div>
      </Modal>
      {emailWarning && (
        <Modal
          open
          width="sm"
          zIndex={1100}
          onClose={() => setEmailWarning(false)}
          title={t('storageShare.emailWarningTitle', 'Email address')}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={() => setEmailWarning(false)} />
              <Button text={t('storageShare.emailWarningConfirm', 'Share anyway')} onClick={() => addUser(true)} />
            </div>
          }
        >
          <p>
            {t(
              'storageShare.emailWarningBody',
              'This looks like an email address. If this person is not already a Ludrin Rivor user, they will not be able to access the file.',
            )}
          </p>
        </Modal>
      )}
      {pending && (
        <Modal
          open
          width="sm"
          zIndex={1100}
          onClose={() => setPending(null)}
          title={t('storageShare.historyChangeTitle', 'Change what is shared?')}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={() => setPending(null)} />
              <Button
                text={t('storageShare.historyChangeConfirm', 'Continue')}
                onClick={() => {
                  const action = pending;
                  setPending(null);
                  action();
                }}
              />
            </div>
          }
        >
          <p>
            {includeHistory
              ? t(
                  'storageShare.historyAddBody',
                  'This file is shared without its version history. Continuing stores every earlier version, and everyone it is shared with will be able to open them.',
                )
              : t(
                  'storageShare.historyDropBody',
                  'This file is shared with its version history. Continuing stores the current version only: people it is shared with will no longer be able to open earlier versions.',
                )}
          </p>
        </Modal>
      )}
      {removal && (
        <Modal
          open
          width="sm"
          zIndex={1100}
          onClose={() => setRemoval(null)}
          title={removal.kind === 'link' ? t('storageShare.removeLinkTitle', 'Remove this share link?') : t('storageShare.removeUserTitle', 'Stop sharing with {{name}}?', { name: removal.username })}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={() => setRemoval(null)} />
              <Button accent="danger" text={t('storageShare.removeUser', 'Remove')} onClick={confirmRemoval} />
            </div>
          }
        >
          <p>{t('storageShare.removeBody', 'People who relied on it will lose access.')}</p>
        </Modal>
      )}
    </>
  );
}
