import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import '@fontsource/mrs-saint-delafield/400.css';
import '@fontsource/great-vibes/400.css';
import '@fontsource/dancing-script/400.css';
import '@fontsource/caveat/400.css';
import '@fontsource/homemade-apple/400.css';
import '@fontsource/allura/400.css';
import { Button, Checkbox, Modal, SegmentedControl, TextInput } from '../../app/kit';
import { initialsOf, normalizeSignatureImage, readFileAsDataUrl, renderTypedSignature } from '../images/signatureImages';
import { DrawPad, type DrawPadHandle } from './DrawPad';
import { PhoneSignaturePanel } from './PhoneSignaturePanel';
import { usePhoneTabAvailable } from './usePhoneTabAvailable';
import {
  HANDWRITING_FONTS,
  INITIALS_MAX,
  INKS,
  LABEL_MAX,
  NAME_MAX,
  PENS,
  UPLOAD_MAX_BYTES,
  UPLOAD_TYPES,
  initialsFit,
  saveRequestFor,
  uniqueLabel,
  type CreateTab,
  type CreatedSignature,
  type SaveRequest,
} from './walletModel';

export interface CreateDialogProps {
  open: boolean;
  tab: CreateTab;
  labels: string[];
  count: number;
  maxLimit: number;
  isFull: boolean;
  browserStorage: boolean;
  /** The server store lets this user share signatures with everyone. */
  canShare: boolean;
  onClose: () => void;
  onCreate: (created: CreatedSignature, request: SaveRequest | null) => Promise<void>;
}

type TabState = { ready: boolean; result: () => Promise<CreatedSignature | null>; hasContent: boolean };

function InkChoice({ value, onChange }: { value: string; onChange: (ink: string) => void }) {
  const { t } = useTranslation();
  const names: Record<string, string> = {
    black: t('sign.wallet.ink.black', 'Black ink'),
    navy: t('sign.wallet.ink.navy', 'Navy ink'),
    blue: t('sign.wallet.ink.blue', 'Blue ink'),
  };
  return (
    <div className="signing-row" role="radiogroup">
      {INKS.map((ink) => (
        <button
          key={ink.id}
          type="button"
          role="radio"
          aria-checked={value === ink.value}
          aria-label={names[ink.id]}
          title={names[ink.id]}
          className={`signing-swatch${value === ink.value ? ' is-selected' : ''}`}
          style={{ background: ink.value }}
          onClick={() => onChange(ink.value)}
        />
      ))}
    </div>
  );
}

function DrawTab({ report }: { report: (state: TabState) => void }) {
  const { t } = useTranslation();
  const pad = useRef<DrawPadHandle>(null);
  const [ink, setInk] = useState<string>(INKS[0].value);
  const [penId, setPenId] = useState<string>('medium');
  const pen = PENS.find((p) => p.id === penId)!;
  const onChange = useCallback(
    (strokes: number) =>
      report({
        ready: strokes > 0,
        hasContent: strokes > 0,
        result: async () => {
          const dataUrl = pad.current?.result();
          return dataUrl ? { source: 'draw', type: 'canvas', dataUrl } : null;
        },
      }),
    [report],
  );
  const penNames: Record<string, string> = {
    fine: t('sign.wallet.pen.fine', 'Fine pen'),
    medium: t('sign.wallet.pen.medium', 'Medium pen'),
    bold: t('sign.wallet.pen.bold', 'Bold pen'),
  };
  return (
    <div className="signing-tab">
      <DrawPad ink={ink} pen={pen} onChange={onChange} handle={pad} />
      <div className="signing-row">
        <InkChoice value={ink} onChange={setInk} />
        {PENS.map((p) => (
          <button
            key={p.id}
            type="button"
            aria-pressed={p.id === penId}
            aria-label={penNames[p.id]}
            title={penNames[p.id]}
            className={`signing-pen${p.id === penId ? ' is-selected' : ''}`}
            onClick={() => setPenId(p.id)}
          >
            <span style={{ width: p.dot, height: p.dot, background: ink }} />
          </button>
        ))}
      </div>
    </div>
  );
}

export interface TypedFromPhone {
  name: string;
  family: string;
  ink: string;
}

function TypeTab({ report, canSaveInitials, initial }: { report: (state: TabState) => void; canSaveInitials: boolean; initial?: TypedFromPhone }) {
  const { t } = useTranslation();
  const [name, setName] = useState(initial?.name ?? '');
  const [initials, setInitials] = useState('');
  const [initialsEdited, setInitialsEdited] = useState(false);
  const [family, setFamily] = useState<string>(initial?.family ?? HANDWRITING_FONTS[0].family);
  const [ink, setInk] = useState<string>(initial?.ink ?? INKS[0].value);
  const [saveInitials, setSaveInitials] = useState(true);
  const shownInitials = initialsEdited ? initials : initialsOf(name);
  useEffect(() => {
    const trimmed = name.trim();
    report({
      ready: trimmed !== '',
      hasContent: trimmed !== '',
      result: async () => {
        const style = { fontFamily: family, fontSize: 120, textColor: ink };
        const dataUrl = await renderTypedSignature({ text: trimmed, fontFamily: family, color: ink, fontSize: 120 });
        if (!dataUrl) return null;
        const created: CreatedSignature = { source: 'type', type: 'text', dataUrl, text: { signerName: trimmed, ...style } };
        if (saveInitials && canSaveInitials && shownInitials.trim()) {
          const initialsUrl = await renderTypedSignature({ text: shownInitials.trim(), fontFamily: family, color: ink, fontSize: 120 });
          if (initialsUrl) created.initials = { signerName: shownInitials.trim(), ...style, dataUrl: initialsUrl };
        }
        return created;
      },
    });
  }, [name, family, ink, saveInitials, canSaveInitials, shownInitials, report]);
  return (
    <div className="signing-tab">
      <label className="tool-setting">
        <span className="tool-setting__label">{t('sign.wallet.type.name', 'Your name')}</span>
        <TextInput
          value={name}
          maxLength={NAME_MAX}
          placeholder={t('sign.wallet.type.placeholder', 'Type your name')}
          data-testid="signature-type-name"
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <label className="tool-setting">
        <span className="tool-setting__label">{t('sign.wallet.type.initials', 'Initials')}</span>
        <TextInput
          value={shownInitials}
          maxLength={INITIALS_MAX}
          onChange={(event) => {
            setInitialsEdited(true);
            setInitials(event.target.value);
          }}
        />
      </label>
      <div className="signing-fonts" role="radiogroup">
        {HANDWRITING_FONTS.map((font) => (
          <button
            key={font.family}
            type="button"
            role="radio"
            aria-checked={font.family === family}
            className={`signing-font${font.family === family ? ' is-selected' : ''}`}
            style={{ fontFamily: `"${font.family}"`, fontSize: 30 * font.scale, color: ink }}
            onClick={() => setFamily(font.family)}
          >
            {name.trim() || t('sign.wallet.type.name', 'Your name')}
          </button>
        ))}
      </div>
      <InkChoice value={ink} onChange={setInk} />
      <Checkbox
        label={t('sign.wallet.type.saveInitials', 'Also save my initials')}
        description={canSaveInitials ? undefined : t('sign.wallet.type.initialsLimit', 'Saving initials needs two free signature slots.')}
        checked={saveInitials}
        onChange={(event) => setSaveInitials(event.target.checked)}
      />
    </div>
  );
}

function UploadTab({ report, initialSource }: { report: (state: TabState) => void; initialSource?: string }) {
  const { t } = useTranslation();
  const [source, setSource] = useState<string | null>(initialSource ?? null);
  const [removeBackground, setRemoveBackground] = useState(true);
  const [trim, setTrim] = useState(true);
  const [ink, setInk] = useState<'original' | 'black' | 'blue'>('original');
  const [turns, setTurns] = useState(0);
  const [cleaned, setCleaned] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = useRef(0);
  const sizeMb = UPLOAD_MAX_BYTES / (1024 * 1024);

  useEffect(() => {
    if (!source) return;
    const ticket = ++run.current;
    setBusy(true);
    const inkColor = ink === 'original' ? null : INKS.find((i) => i.id === ink)!.value;
    normalizeSignatureImage(source, { removeBackground, trim, inkColor, quarterTurns: turns })
      .then((url) => {
        if (ticket !== run.current) return;
        setCleaned(url);
        setError(null);
      })
      .catch(() => {
        if (ticket !== run.current) return;
        setCleaned(null);
        setError(t('sign.wallet.upload.failed', 'Could not read that image.'));
      })
      .finally(() => {
        if (ticket === run.current) setBusy(false);
      });
  }, [source, removeBackground, trim, ink, turns, t]);

  useEffect(() => {
    report({
      ready: !!cleaned && !busy,
      hasContent: !!source,
      result: async () => (cleaned ? { source: 'upload', type: 'image', dataUrl: cleaned } : null),
    });
  }, [cleaned, busy, source, report]);

  const choose = async (file: File | undefined) => {
    if (!file) return;
    if (!UPLOAD_TYPES.includes(file.type) || file.size > UPLOAD_MAX_BYTES) {
      setError(t('sign.wallet.upload.rejected', 'Choose a PNG, JPG or WebP image up to {{size}} MB.', { size: sizeMb }));
      return;
    }
    try {
      setTurns(0);
      setSource(await readFileAsDataUrl(file));
    } catch {
      setError(t('sign.wallet.upload.failed', 'Could not read that image.'));
    }
  };

  return (
    <div className="signing-tab">
      <label
        className="signing-drop"
        onDragOver={(event) => event.preventDefault()}
        onDrop={(event) => {
          event.preventDefault();
          void choose(event.dataTransfer.files[0]);
        }}
      >
        {cleaned ? (
          <img src={cleaned} alt="" className="signing-drop__preview" />
        ) : (
          <>
            <strong>{t('sign.wallet.upload.drop', 'Drop an image here')}</strong>
            <span>{t('sign.wallet.upload.browse', 'or browse files')}</span>
          </>
        )}
        <span className="signing-muted">
          {t('sign.wallet.upload.hint', 'PNG, JPG or WebP up to {{size}} MB. White backgrounds are removed automatically.', { size: sizeMb })}
        </span>
        <input
          type="file"
          accept={UPLOAD_TYPES.join(',')}
          hidden
          data-testid="signature-upload-input"
          onChange={(event) => {
            void choose(event.target.files?.[0]);
            event.target.value = '';
          }}
        />
      </label>
      {busy && <span className="signing-muted">{t('sign.wallet.upload.cleaning', 'Cleaning up the image...')}</span>}
      {error && (
        <span className="signing-error" role="alert">
          {error}
        </span>
      )}
      {source && (
        <>
          <Checkbox label={t('sign.wallet.upload.removeBackground', 'Remove background')} checked={removeBackground} onChange={(e) => setRemoveBackground(e.target.checked)} />
          <Checkbox label={t('sign.wallet.upload.trim', 'Trim to signature')} checked={trim} onChange={(e) => setTrim(e.target.checked)} />
          {removeBackground && (
            <SegmentedControl
              aria-label={t('sign.wallet.upload.ink', 'Ink')}
              value={ink}
              onChange={(v) => setInk(v as typeof ink)}
              options={[
                { value: 'original', label: t('sign.wallet.upload.inkOriginal', 'Original') },
                { value: 'black', label: t('sign.wallet.upload.inkBlack', 'Black') },
                { value: 'blue', label: t('sign.wallet.upload.inkBlue', 'Blue') },
              ]}
            />
          )}
          <div className="signing-row">
            <Button size="sm" variant="tertiary" onClick={() => setTurns((n) => n - 1)}>
              {t('sign.wallet.upload.rotateLeft', 'Rotate left')}
            </Button>
            <Button size="sm" variant="tertiary" onClick={() => setTurns((n) => n + 1)}>
              {t('sign.wallet.upload.rotateRight', 'Rotate right')}
            </Button>
          </div>
        </>
      )}
    </div>
  );
}

/** The dialog that creates a signature by drawing, typing or uploading, and offers to save it. */
export function CreateSignatureDialog(props: CreateDialogProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<CreateTab>(props.tab);
  const [state, setState] = useState<TabState | null>(null);
  // Saving is offered checked; the box is off and disabled where nothing can be saved.
  const [save, setSave] = useState(true);
  const [makeDefault, setMakeDefault] = useState(false);
  const [who, setWho] = useState<'personal' | 'shared'>('personal');
  const [busy, setBusy] = useState(false);
  const defaultNames: Record<CreateTab, string> = {
    draw: t('sign.wallet.defaultName.draw', 'My signature'),
    type: t('sign.wallet.defaultName.type', 'Typed signature'),
    upload: t('sign.wallet.defaultName.upload', 'Uploaded signature'),
    phone: t('sign.wallet.defaultName.phone', 'Phone signature'),
  };
  const defaultLabel = uniqueLabel(defaultNames[tab], props.labels);
  const [label, setLabel] = useState('');
  // What the phone sent for another tab, and a counter that gives that tab a fresh start with it.
  const [fromPhone, setFromPhone] = useState<{ typed?: TypedFromPhone; photo?: string; round: number }>({ round: 0 });
  const phoneTab = usePhoneTabAvailable();
  const onPhoneText = useCallback((p: { text: string; fontFamily: string; color: string }) => {
    setState(null);
    setFromPhone((f) => ({ typed: { name: p.text, family: p.fontFamily, ink: p.color }, round: f.round + 1 }));
    setTab('type');
  }, []);
  const onPhonePhoto = useCallback((dataUrl: string) => {
    setState(null);
    setFromPhone((f) => ({ photo: dataUrl, round: f.round + 1 }));
    setTab('upload');
  }, []);
  const onPhoneDrawing = useCallback((created: CreatedSignature) => {
    setState({ ready: true, hasContent: true, result: async () => created });
  }, []);
  useEffect(() => {
    if (props.open) {
      setFromPhone((f) => ({ round: f.round + 1 }));
      setTab(props.tab);
      setSave(true);
      setMakeDefault(false);
      setWho('personal');
      setLabel('');
    }
  }, [props.open, props.tab]);

  const report = useCallback((next: TabState) => setState(next), []);
  const use = async () => {
    if (!state?.ready) return;
    setBusy(true);
    try {
      const created = await state.result();
      if (!created) return;
      const request = saveRequestFor({ save, isFull: props.isFull, canShare: props.canShare, who, label, defaultLabel, makeDefault });
      await props.onCreate(created, request);
    } finally {
      setBusy(false);
    }
  };

  const scope = props.canShare ? who : 'personal';
  // Saving is possible with room in the library, or by sharing, which does not count against it.
  const canSave = !props.isFull || props.canShare;
  const tabs = [
    { value: 'draw', label: t('sign.wallet.tab.draw', 'Draw') },
    { value: 'type', label: t('sign.wallet.tab.type', 'Type') },
    { value: 'upload', label: t('sign.wallet.tab.upload', 'Upload') },
    ...(phoneTab ? [{ value: 'phone', label: t('sign.wallet.tab.phone', 'Phone') }] : []),
  ];
  return (
    <Modal
      open={props.open}
      onClose={props.onClose}
      width="md"
      title={t('sign.wallet.create.title', 'New signature')}
      subtitle={t('sign.wallet.create.subtitle', 'Create it once, reuse it on any document.')}
      disableBackdropClose
      disableEscapeClose={busy || !!state?.hasContent}
      footer={
        <div className="signing-row signing-row--end">
          <Button variant="tertiary" onClick={props.onClose}>
            {t('sign.wallet.create.cancel', 'Cancel')}
          </Button>
          <Button variant="primary" disabled={!state?.ready || busy} loading={busy} onClick={() => void use()} data-testid="signature-create-use">
            {t('sign.wallet.create.use', 'Use signature')}
          </Button>
        </div>
      }
    >
      <div className="signing-create" data-testid="signature-create-dialog">
        <SegmentedControl
          aria-label={t('sign.wallet.create.how', 'How to create it')}
          value={tab}
          onChange={(v) => {
            setState(null);
            setTab(v as CreateTab);
          }}
          options={tabs}
          fullWidth
        />
        {tab === 'draw' && <DrawTab report={report} />}
        {tab === 'type' && (
          <TypeTab key={fromPhone.round} report={report} initial={fromPhone.typed} canSaveInitials={save && initialsFit(scope, props.count, props.maxLimit)} />
        )}
        {tab === 'upload' && <UploadTab key={fromPhone.round} report={report} initialSource={fromPhone.photo} />}
        {tab === 'phone' && phoneTab && <PhoneSignaturePanel onText={onPhoneText} onPhoto={onPhonePhoto} onDrawing={onPhoneDrawing} />}
        <div className="signing-savebox">
          <Checkbox
            label={t('sign.wallet.create.save', 'Save to my signatures')}
            description={
              props.isFull
                ? t('sign.wallet.create.full', 'Your library is full ({{max}} signatures). Delete one to save more.', { max: props.maxLimit })
                : props.browserStorage
                  ? t('sign.wallet.create.saveBrowserHint', 'Kept in this browser, ready for next time.')
                  : t('sign.wallet.create.saveHint', 'Ready to reuse next time you sign.')
            }
            checked={save && canSave}
            disabled={!canSave}
            data-testid="signature-create-save"
            onChange={(event) => setSave(event.target.checked)}
          />
          {((save && canSave) || props.canShare) && (
            <>
              <label className="tool-setting">
                <span className="tool-setting__label">{t('sign.wallet.create.name', 'Name')}</span>
                <TextInput
                  value={label}
                  maxLength={LABEL_MAX}
                  placeholder={defaultLabel}
                  disabled={!save}
                  data-testid="signature-create-name"
                  onChange={(event) => setLabel(event.target.value)}
                />
              </label>
              {props.canShare && (
                <div className="tool-setting">
                  <span className="tool-setting__label">{t('sign.wallet.create.who', 'Who can use it')}</span>
                  <SegmentedControl
                    aria-label={t('sign.wallet.create.who', 'Who can use it')}
                    value={who}
                    onChange={(v) => setWho(v as 'personal' | 'shared')}
                    options={[
                      { value: 'personal', label: t('sign.wallet.create.onlyMe', 'Only me'), disabled: !save },
                      { value: 'shared', label: t('sign.wallet.create.everyone', 'Everyone'), disabled: !save },
                    ]}
                  />
                </div>
              )}
              <Checkbox
                label={t('sign.wallet.create.makeDefault', 'Make default')}
                checked={makeDefault}
                disabled={!save}
                onChange={(event) => setMakeDefault(event.target.checked)}
              />
            </>
          )}
        </div>
      </div>
    </Modal>
  );
}
