import { usePhoneTabAvailable } from './usePhoneTabAvailable';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast/toastBridge';
import { useViewer } from '../../viewer/context';
import { ACTIVE_FILE_DELAY_MS, PLACEMENT_DELAY_MS } from '../images/signatureImages';
import { useSignature } from '../state/SignatureProvider';
import type { StampPanelProps } from '../stamp/createStampTool';
import { UndoRedoBar } from '../stamp/UndoRedoBar';
import { useSavedSignatures } from '../storage/useSavedSignatures';
import type { SavedSignature } from '../storage/signatureStorage';
import { CreateSignatureDialog } from './CreateSignatureDialog';
import {
  DRAFT_KEY,
  LABEL_MAX,
  entryOf,
  initialsFit,
  libraryView,
  placementType,
  readDefaultId,
  shareCopy,
  storedForm,
  uniqueLabel,
  writeDefaultId,
  type CreateTab,
  type CreatedSignature,
  type SaveRequest,
  type WalletEntry,
} from './walletModel';

const RETRY_DELAYS_MS = [600, 1500];

type Dialog = { kind: 'create'; tab: CreateTab } | { kind: 'rename'; signature: SavedSignature } | { kind: 'delete'; signature: SavedSignature } | null;

/** The settings panel of the sign tool: saved signatures, the unsaved draft, placement and the placed list. */
export default function SignatureWallet(props: StampPanelProps) {
  const { t } = useTranslation();
  const library = useSavedSignatures();
  const signing = useSignature();
  const viewer = useViewer();
  const [dialog, setDialog] = useState<Dialog>(null);
  const [draft, setDraft] = useState<(WalletEntry & { created: CreatedSignature }) | null>(null);
  const [armedKey, setArmedKey] = useState<string | null>(null);
  const [defaultId, setDefaultId] = useState<string | null>(readDefaultId);
  const [menuKey, setMenuKey] = useState<string | null>(null);
  const timers = useRef<number[]>([]);
  const placementOn = useRef(signing.isPlacementMode);
  placementOn.current = signing.isPlacementMode;
  const { onParameterChange, onActivateSignaturePlacement, onDeactivateSignature } = props;

  const view = useMemo(() => libraryView(library.savedSignatures, defaultId), [library.savedSignatures, defaultId]);
  const isFull = library.isAtCapacity;
  const browserStorage = library.storageType !== 'backend';
  // Only an administrator shares signatures with everyone, and only through the server's store.
  const canShare = library.storageType === 'backend' && library.isAdmin;

  const cancelTimers = () => {
    timers.current.forEach((id) => window.clearTimeout(id));
    timers.current = [];
  };
  useEffect(() => cancelTimers, []);

  const arm = useCallback(
    (entry: WalletEntry) => {
      cancelTimers();
      onParameterChange('signatureType', placementType(entry));
      onParameterChange('signatureData', entry.dataUrl);
      setArmedKey(entry.key);
      timers.current.push(window.setTimeout(onActivateSignaturePlacement, PLACEMENT_DELAY_MS));
      for (const delay of RETRY_DELAYS_MS)
        timers.current.push(
          window.setTimeout(() => {
            if (!placementOn.current) onActivateSignaturePlacement();
          }, delay),
        );
    },
    [onParameterChange, onActivateSignaturePlacement],
  );

  const stop = useCallback(() => {
    cancelTimers();
    setArmedKey(null);
    onDeactivateSignature();
    onParameterChange('signatureData', undefined);
  }, [onDeactivateSignature, onParameterChange]);

  const placingKey = signing.isPlacementMode ? armedKey : null;
  const toggle = (entry: WalletEntry) => (placingKey === entry.key ? stop() : arm(entry));

  // Escape stops placement unless a dialog or menu is open.
  useEffect(() => {
    if (!placingKey) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (document.querySelector('[role="dialog"], [role="menu"]')) return;
      stop();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [placingKey, stop]);

  // Another file in the viewer, or the viewer becoming ready, takes the armed signature again.
  const { activeFileIndex } = viewer;
  const firstIndex = useRef(true);
  useEffect(() => {
    if (firstIndex.current) {
      firstIndex.current = false;
      return;
    }
    if (!armedKey) return;
    const id = window.setTimeout(onActivateSignaturePlacement, ACTIVE_FILE_DELAY_MS);
    return () => window.clearTimeout(id);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeFileIndex]);
  useEffect(() => {
    if (signing.isSignatureApiReady && armedKey && !placementOn.current) onActivateSignaturePlacement();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signing.isSignatureApiReady]);

  // The default signature is armed once, when the library has loaded.
  const armedDefault = useRef(false);
  useEffect(() => {
    if (armedDefault.current || library.isLoading || props.disabled) return;
    armedDefault.current = true;
    const found = library.savedSignatures.find((s) => s.id === defaultId);
    if (found) arm(entryOf(found));
  }, [library.isLoading, props.disabled, library.savedSignatures, defaultId, arm]);

  const setDefault = (id: string | null) => {
    writeDefaultId(id);
    setDefaultId(id);
  };

  const save = async (created: CreatedSignature, request: SaveRequest): Promise<SavedSignature | null> => {
    if (created.initials && request.scope !== 'shared' && !initialsFit(request.scope, library.ownCount, library.maxLimit)) {
      showToast({ alertType: 'error', title: t('sign.wallet.type.initialsLimit', 'Saving initials needs two free signature slots.') });
      return null;
    }
    const failedBody = t('sign.wallet.toast.saveFailedBody', 'It is still ready to place on this document.');
    const added = await library.addSignature(storedForm(created), request.label, request.scope);
    if (!added.success) {
      showToast({ alertType: 'error', title: t('sign.wallet.toast.saveFailed', 'Could not save the signature'), body: failedBody });
      return null;
    }
    if (created.initials) {
      const { dataUrl, ...text } = created.initials;
      const initialsLabel = uniqueLabel(t('sign.wallet.defaultName.initials', 'Initials'), [...view.labels, added.signature.label]);
      const withInitials = await library.addSignature({ type: 'text', dataUrl, ...text }, initialsLabel, request.scope);
      if (!withInitials.success) {
        const removed = await library.removeSignature(added.signature.id);
        showToast({
          alertType: 'error',
          title: t('sign.wallet.toast.initialsFailed', 'Could not save your initials'),
          body: removed
            ? failedBody
            : t('sign.wallet.toast.initialsPartial', 'Your signature was saved, but your initials were not. Try saving your initials separately.'),
        });
        if (removed) return null;
      }
    }
    if (request.makeDefault) setDefault(added.signature.id);
    showToast({ alertType: 'success', title: t('sign.wallet.toast.saved', 'Saved to your signatures') });
    return added.signature;
  };

  const onCreate = async (created: CreatedSignature, request: SaveRequest | null) => {
    setDialog(null);
    const saved = request ? await save(created, request) : null;
    if (saved) {
      arm(entryOf(saved));
      return;
    }
    const defaultNames: Record<string, string> = {
      draw: t('sign.wallet.defaultName.draw', 'My signature'),
      type: t('sign.wallet.defaultName.type', 'Typed signature'),
      upload: t('sign.wallet.defaultName.upload', 'Uploaded signature'),
      phone: t('sign.wallet.defaultName.phone', 'Phone signature'),
    };
    const label = request?.label ?? uniqueLabel(defaultNames[created.source], view.labels);
    const entry = { key: DRAFT_KEY, label, dataUrl: created.dataUrl, type: created.type, created };
    setDraft(entry);
    arm(entry);
  };

  const phoneTab = usePhoneTabAvailable();
  const openCreate = (tab: CreateTab) => {
    if (draft) {
      showToast({ alertType: 'warning', title: t('sign.wallet.toast.draftExists', 'Save or discard your unsaved signature first') });
      return;
    }
    setDialog({ kind: 'create', tab });
  };

  const saveDraft = async () => {
    if (!draft) return;
    const saved = await save(draft.created, { label: uniqueLabel(draft.label, view.labels), scope: 'personal', makeDefault: false });
    if (!saved) return;
    setDraft(null);
    if (armedKey === DRAFT_KEY) setArmedKey(saved.id);
  };

  const discardDraft = () => {
    if (armedKey === DRAFT_KEY) stop();
    setDraft(null);
  };

  // A personal signature becomes a shared copy; the personal one goes only once the copy exists.
  const shareWithEveryone = async (signature: SavedSignature) => {
    const copy = await shareCopy(library, signature);
    if (!copy) {
      showToast({ alertType: 'error', title: t('sign.wallet.toast.shareFailed', 'Could not share the signature') });
      return;
    }
    if (defaultId === signature.id) setDefault(copy.id);
    if (armedKey === signature.id) setArmedKey(copy.id);
    showToast({ alertType: 'success', title: t('sign.wallet.toast.shared', 'Shared with everyone') });
  };

  const remove = async (signature: SavedSignature) => {
    if (!(await library.removeSignature(signature.id))) {
      showToast({ alertType: 'error', title: t('sign.wallet.toast.deleteFailed', 'Could not delete the signature') });
      return;
    }
    if (defaultId === signature.id) setDefault(null);
    if (armedKey === signature.id) stop();
    setDialog(null);
  };

  const rename = async (signature: SavedSignature, name: string) => {
    const trimmed = name.trim();
    if (trimmed && trimmed !== signature.label && !(await library.updateSignatureLabel(signature.id, trimmed))) {
      showToast({ alertType: 'error', title: t('sign.wallet.toast.renameFailed', 'Could not rename the signature') });
      return;
    }
    setDialog(null);
  };

  const labelForImage = (dataUrl: string | null) => {
    if (!dataUrl) return null;
    if (draft?.dataUrl === dataUrl) return draft.label;
    return library.savedSignatures.find((s) => s.dataUrl === dataUrl)?.label ?? null;
  };

  const showPlaced = (id: string, pageIndex: number) => {
    stop();
    viewer.scrollActions.scrollToPage(pageIndex + 1);
    window.setTimeout(() => signing.signatureApiRef.current?.selectAnnotation(id, pageIndex), PLACEMENT_DELAY_MS);
  };

  const history = signing.historyApiRef.current;
  const [, refresh] = useState(0);
  useEffect(() => history?.subscribe(() => refresh((n) => n + 1)), [history]);
  const canUndo = history?.canUndo() ?? false;
  const canRedo = history?.canRedo() ?? false;

  const placed = signing.placedSignatures;
  const armedLabel = placingKey ? (placingKey === DRAFT_KEY ? draft?.label : library.savedSignatures.find((s) => s.id === placingKey)?.label) : null;

  const tile = (entry: WalletEntry, signature: SavedSignature | null) => {
    const armed = placingKey === entry.key;
    const own = signature ? signature.scope !== 'shared' || library.isAdmin : true;
    return (
      <div key={entry.key} className={`signing-tile${armed ? ' is-armed' : ''}`} data-testid="signature-tile" data-armed={armed || undefined}>
        <button type="button" className="signing-tile__body" onClick={() => toggle(entry)} aria-pressed={armed} title={entry.label} disabled={props.disabled}>
          <img src={entry.dataUrl} alt="" />
          <span className="signing-tile__label ph-no-capture">
            {signature && signature.id === defaultId && <span aria-label={t('sign.wallet.default', 'Default')}>★ </span>}
            {entry.label}
          </span>
          {entry.key === DRAFT_KEY && <span className="signing-badge">{t('sign.wallet.unsaved', 'Unsaved')}</span>}
        </button>
        <button
          type="button"
          className="signing-tile__menu"
          aria-label={t('sign.wallet.menuLabel', 'Signature options')}
          aria-haspopup="menu"
          onClick={() => setMenuKey(menuKey === entry.key ? null : entry.key)}
        >
          ⋯
        </button>
        {menuKey === entry.key && (
          <div className="signing-menu" role="menu" onClick={() => setMenuKey(null)}>
            <button type="button" role="menuitem" onClick={() => toggle(entry)}>
              {armed ? t('sign.wallet.menu.stop', 'Stop placing') : t('sign.wallet.menu.place', 'Place on page')}
            </button>
            {signature ? (
              <>
                {own && (
                  <button type="button" role="menuitem" onClick={() => setDialog({ kind: 'rename', signature })}>
                    {t('sign.wallet.menu.rename', 'Rename')}
                  </button>
                )}
                <button type="button" role="menuitem" onClick={() => setDefault(defaultId === signature.id ? null : signature.id)}>
                  {defaultId === signature.id ? t('sign.wallet.menu.removeDefault', 'Remove as default') : t('sign.wallet.menu.makeDefault', 'Make default')}
                </button>
                {canShare && signature.scope === 'personal' && (
                  <button type="button" role="menuitem" onClick={() => void shareWithEveryone(signature)}>
                    {t('sign.wallet.menu.share', 'Share with everyone')}
                  </button>
                )}
                {own && (
                  <>
                    <hr />
                    <button type="button" role="menuitem" className="is-danger" onClick={() => setDialog({ kind: 'delete', signature })}>
                      {t('sign.wallet.menu.delete', 'Delete')}
                    </button>
                  </>
                )}
              </>
            ) : (
              <>
                {!isFull && (
                  <button type="button" role="menuitem" onClick={() => void saveDraft()}>
                    {t('sign.wallet.create.save', 'Save to my signatures')}
                  </button>
                )}
                <hr />
                <button type="button" role="menuitem" className="is-danger" onClick={discardDraft}>
                  {t('sign.wallet.menu.discard', 'Discard')}
                </button>
              </>
            )}
          </div>
        )}
      </div>
    );
  };

  const placedList = (
    <section className="signing-section" data-testid="signature-placed-list">
      <h4>{t('sign.wallet.placed.title', 'On this document ({{count}})', { count: placed.length })}</h4>
      <UndoRedoBar onUndo={props.onUndo} onRedo={props.onRedo} canUndo={canUndo} canRedo={canRedo} disabled={props.disabled} />
      {placed.length === 0 ? (
        <p className="signing-muted">{t('sign.wallet.placed.empty', 'Signatures you place on the page are listed here.')}</p>
      ) : (
        <ul className="signing-placed">
          {placed.map((p) => (
            <li key={p.id} data-testid="signature-placed-row">
              {p.imageSrc && <img src={p.imageSrc} alt="" />}
              <span className="ph-no-capture">{labelForImage(p.imageSrc) ?? t('sign.saved.defaultLabel', 'Signature')}</span>
              <span className="signing-muted">{t('sign.wallet.placed.page', 'Page {{page}}', { page: p.pageIndex + 1 })}</span>
              <Button size="sm" variant="tertiary" onClick={() => showPlaced(p.id, p.pageIndex)}>
                {t('sign.wallet.placed.show', 'Show')}
              </Button>
              <Button size="sm" variant="tertiary" onClick={() => signing.signatureApiRef.current?.deleteAnnotation(p.id, p.pageIndex)}>
                {t('sign.wallet.placed.remove', 'Remove')}
              </Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );

  const tabs: { tab: CreateTab; label: string }[] = [
    { tab: 'draw', label: t('sign.wallet.tab.draw', 'Draw') },
    { tab: 'type', label: t('sign.wallet.tab.type', 'Type') },
    { tab: 'upload', label: t('sign.wallet.tab.upload', 'Upload') },
    ...(phoneTab ? [{ tab: 'phone' as const, label: t('sign.wallet.tab.phone', 'Phone') }] : []),
  ];
  const isEmpty = !library.isLoading && library.savedSignatures.length === 0 && !draft;

  let body;
  if (library.isLoading) body = <p className="signing-muted">{t('sign.wallet.loading', 'Loading your signatures...')}</p>;
  else if (isEmpty)
    body = (
      <>
        <section className="signing-section" data-testid="signature-wallet-empty">
          <h4>{t('sign.wallet.empty.title', 'Add your signature')}</h4>
          <p className="signing-muted">{t('sign.wallet.empty.body', 'Create it once. It is saved here, ready for every document you sign.')}</p>
          <div className="signing-options">
            {tabs.map(({ tab, label }) => (
              <Button key={tab} variant="secondary" onClick={() => openCreate(tab)} disabled={props.disabled} data-testid={`signature-create-${tab}`}>
                {label}
              </Button>
            ))}
          </div>
          <p className="signing-muted">
            {browserStorage
              ? t('sign.wallet.privacy.browser', 'Saved signatures stay in this browser.')
              : t('sign.wallet.privacy.server', 'Saved signatures are private to you unless you choose to share them.')}
          </p>
        </section>
        {(placed.length > 0 || canUndo || canRedo) && placedList}
      </>
    );
  else
    body = (
      <>
        <section className="signing-section">
          <h4>
            {t('sign.wallet.mine', 'Your signatures')}{' '}
            <span className="signing-muted">{t('sign.wallet.count', '{{count}} of {{max}}', { count: library.ownCount, max: library.maxLimit })}</span>
          </h4>
          <div className="signing-tiles">
            {draft && tile(draft, null)}
            {view.mine.map((s) => tile(entryOf(s), s))}
            <button type="button" className="signing-tile signing-tile--new" onClick={() => openCreate('draw')} disabled={props.disabled} data-testid="signature-new">
              + {t('sign.wallet.new', 'New signature')}
            </button>
          </div>
        </section>
        {view.shared.length > 0 && (
          <section className="signing-section">
            <h4>
              {t('sign.wallet.shared', 'Shared')} <span className="signing-muted">{t('sign.wallet.sharedHint', 'Everyone can use these')}</span>
            </h4>
            <div className="signing-tiles">{view.shared.map((s) => tile(entryOf(s), s))}</div>
          </section>
        )}
        <div className="signing-status" data-testid="signature-placement-status">
          {placingKey ? (
            <>
              <span>{t('sign.wallet.status.placing', 'Click the page to place {{name}}.', { name: armedLabel ?? '' })}</span>
              <Button size="sm" variant="tertiary" onClick={stop}>
                {t('sign.wallet.status.stop', 'Stop')}
              </Button>
            </>
          ) : (
            <span className="signing-muted">{t('sign.wallet.status.pick', 'Pick a signature to place it')}</span>
          )}
        </div>
        {placedList}
      </>
    );

  return (
    <div className="signing-wallet" data-testid="signature-wallet">
      {body}
      {props.onSave && (
        <Button
          variant="primary"
          fullWidth
          disabled={props.disabled || props.applying || placed.length === 0}
          loading={props.applying}
          data-testid="signature-apply"
          onClick={() => {
            stop();
            void props.onSave?.();
          }}
        >
          {placed.length > 0 ? t('sign.wallet.apply', 'Apply {{count}} signatures', { count: placed.length }) : t('sign.wallet.applyNone', 'Apply signatures')}
        </Button>
      )}
      {dialog?.kind === 'create' && (
        <CreateSignatureDialog
          open
          tab={dialog.tab}
          labels={view.labels}
          count={library.ownCount}
          maxLimit={library.maxLimit}
          isFull={isFull}
          browserStorage={browserStorage}
          canShare={canShare}
          onClose={() => setDialog(null)}
          onCreate={onCreate}
        />
      )}
      {dialog?.kind === 'rename' && <RenameDialog signature={dialog.signature} onClose={() => setDialog(null)} onSave={(name) => void rename(dialog.signature, name)} />}
      {dialog?.kind === 'delete' && (
        <Modal
          open
          onClose={() => setDialog(null)}
          width="sm"
          title={t('sign.wallet.delete.title', 'Delete this signature?')}
          footer={
            <div className="signing-row signing-row--end">
              <Button variant="tertiary" onClick={() => setDialog(null)}>
                {t('sign.wallet.create.cancel', 'Cancel')}
              </Button>
              <Button variant="primary" accent="danger" onClick={() => void remove(dialog.signature)}>
                {t('sign.wallet.menu.delete', 'Delete')}
              </Button>
            </div>
          }
        >
          <p className="ph-no-capture">
            {t('sign.wallet.delete.body', '"{{name}}" is removed from your signatures. Documents you already signed keep it.', { name: dialog.signature.label })}
          </p>
        </Modal>
      )}
    </div>
  );
}

function RenameDialog({ signature, onClose, onSave }: { signature: SavedSignature; onClose: () => void; onSave: (name: string) => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(signature.label);
  return (
    <Modal
      open
      onClose={onClose}
      width="sm"
      title={t('sign.wallet.rename.title', 'Rename signature')}
      footer={
        <div className="signing-row signing-row--end">
          <Button variant="tertiary" onClick={onClose}>
            {t('sign.wallet.create.cancel', 'Cancel')}
          </Button>
          <Button variant="primary" disabled={!name.trim()} onClick={() => onSave(name)}>
            {t('sign.wallet.rename.save', 'Save')}
          </Button>
        </div>
      }
    >
      <TextInput
        value={name}
        maxLength={LABEL_MAX}
        autoFocus
        onChange={(event) => setName(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && name.trim()) onSave(name);
        }}
      />
    </Modal>
  );
}
