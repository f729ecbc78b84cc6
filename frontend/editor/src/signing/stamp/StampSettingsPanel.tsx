import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Banner, Button, Select, TextInput } from '../../app/kit';
import { useViewer } from '../../viewer/context';
import { ACTIVE_FILE_DELAY_MS, PLACEMENT_DELAY_MS } from '../images/signatureImages';
import { useSignature } from '../state/SignatureProvider';
import type { StampPanelProps } from './createStampTool';
import { ImagePicker } from './ImagePicker';
import type { PhonePayload } from './phonePayload';
import { StampPhoneUpload } from './StampPhoneUpload';
import { UndoRedoBar } from './UndoRedoBar';
import { FONT_SIZES, TEXT_FONTS, contentKey, hasContent, parseColour, parseFontSize } from './stampPanelModel';
import { stampTexts } from './stampTexts';
import { ColorPickerButton } from '../shared/ColorPickerModal';

/** A phone payload activates placement once more after this, when the viewer has taken the new content. */
const PHONE_LATE_ACTIVATION_MS = 500;

/** The settings step of the add-text and add-image tools: the content, placement and its pause, undo and apply. */
export default function StampSettingsPanel(props: StampPanelProps) {
  const { t } = useTranslation();
  const signing = useSignature();
  const viewer = useViewer();
  const texts = stampTexts(t, props.translationScope);
  const { parameters: p, onParameterChange, onActivateSignaturePlacement, onDeactivateSignature, disabled } = props;
  const source: 'text' | 'image' = props.allowedSignatureSources.includes('image') && !props.allowedSignatureSources.includes('text') ? 'image' : 'text';
  const [image, setImage] = useState<string | null>(null);
  const [paused, setPaused] = useState(false);
  const [sizeText, setSizeText] = useState(String(p.fontSize));
  const [colourText, setColourText] = useState(p.textColor);
  const [phoneMismatch, setPhoneMismatch] = useState(false);
  const activatedFor = useRef<string | null>(null);
  const timer = useRef<number | null>(null);
  const lateTimer = useRef<number | null>(null);
  const content = hasContent(source, p, image);
  const key = contentKey(source, p, image);

  const schedule = (delay: number) => {
    if (timer.current) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => {
      timer.current = null;
      onActivateSignaturePlacement();
    }, delay);
  };
  useEffect(
    () => () => {
      if (timer.current) window.clearTimeout(timer.current);
      if (lateTimer.current) window.clearTimeout(lateTimer.current);
    },
    [],
  );

  // The parameters follow the chosen image.
  useEffect(() => {
    if (source === 'image') onParameterChange('signatureData', image ?? undefined);
  }, [image, source, onParameterChange]);

  // Placement follows the content: on for new content, off without any.
  useEffect(() => {
    if (!content || disabled) {
      if (signing.isPlacementMode) onDeactivateSignature();
      activatedFor.current = null;
      setPaused(false);
      return;
    }
    if (paused || activatedFor.current === key) return;
    activatedFor.current = key;
    schedule(PLACEMENT_DELAY_MS);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [content, disabled, key, paused]);

  // Another file in the viewer takes placement again while placements wait.
  const firstIndex = useRef(true);
  useEffect(() => {
    if (firstIndex.current) {
      firstIndex.current = false;
      return;
    }
    if (content && !signing.signaturesApplied) {
      setPaused(false);
      schedule(ACTIVE_FILE_DELAY_MS);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [viewer.activeFileIndex]);

  useEffect(() => {
    if (signing.signaturesApplied) setPaused(false);
  }, [signing.signaturesApplied]);

  const pause = () => {
    setPaused(true);
    onDeactivateSignature();
  };
  const resume = () => {
    setPaused(false);
    activatedFor.current = key;
    schedule(PLACEMENT_DELAY_MS);
  };

  // Escape pauses and resumes.
  const latest = useRef({ content, placing: signing.isPlacementMode, pause, resume });
  latest.current = { content, placing: signing.isPlacementMode, pause, resume };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || !latest.current.content) return;
      if (latest.current.placing) latest.current.pause();
      else latest.current.resume();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const edit = () => {
    setPaused(false);
    activatedFor.current = null;
  };

  // What the phone sent: a typed text fills the text fields, a photo or drawing becomes the image. Placement is taken
  // up at once and once more a moment later, when the viewer has the new content.
  const takePhonePayload = (payload: PhonePayload) => {
    const usable = source === 'text' ? payload.kind === 'text' : payload.kind !== 'text';
    setPhoneMismatch(!usable);
    if (!usable) return;
    edit();
    if (payload.kind === 'text') {
      onParameterChange('signerName', payload.text);
      onParameterChange('fontFamily', payload.fontFamily);
      onParameterChange('textColor', payload.color);
      setColourText(payload.color);
    } else {
      setImage(payload.dataUrl);
    }
    schedule(PLACEMENT_DELAY_MS);
    if (lateTimer.current) window.clearTimeout(lateTimer.current);
    lateTimer.current = window.setTimeout(() => {
      lateTimer.current = null;
      onActivateSignaturePlacement();
    }, PHONE_LATE_ACTIVATION_MS);
  };

  const history = signing.historyApiRef.current;
  const [, refresh] = useState(0);
  useEffect(() => history?.subscribe(() => refresh((n) => n + 1)), [history]);

  const placing = signing.isPlacementMode;
  return (
    <div className="signing-stamp" data-testid="stamp-settings">
      <p className="signing-muted">{texts.createDesc}</p>
      {source === 'text' ? (
        <>
          <label className="tool-setting">
            <span className="tool-setting__label">{t('addText.text.name', 'Text')}</span>
            <TextInput
              value={p.signerName}
              required
              placeholder={t('addText.text.placeholder', 'Enter text')}
              data-testid="stamp-text"
              disabled={disabled}
              onChange={(event) => {
                edit();
                onParameterChange('signerName', event.target.value);
              }}
            />
          </label>
          <label className="tool-setting">
            <span className="tool-setting__label">{t('addText.text.fontLabel', 'Font')}</span>
            <Select
              value={p.fontFamily}
              searchable
              aria-label={t('addText.text.fontLabel', 'Font')}
              options={TEXT_FONTS.map((f) => ({ value: f.value, label: f.label }))}
              onChange={(value) => {
                edit();
                onParameterChange('fontFamily', value || 'Helvetica');
              }}
            />
          </label>
          <label className="tool-setting">
            <span className="tool-setting__label">{t('addText.text.fontSizeLabel', 'Font size')}</span>
            <TextInput
              value={sizeText}
              list="stamp-font-sizes"
              data-testid="stamp-font-size"
              placeholder={t('addText.text.fontSizePlaceholder', 'Type or select font size (8-200)')}
              onChange={(event) => {
                setSizeText(event.target.value);
                const size = parseFontSize(event.target.value);
                if (size !== null) {
                  edit();
                  onParameterChange('fontSize', size);
                }
              }}
              onBlur={() => setSizeText(String(p.fontSize))}
            />
            <datalist id="stamp-font-sizes">
              {FONT_SIZES.map((s) => (
                <option key={s} value={s}>{`${s}px`}</option>
              ))}
            </datalist>
          </label>
          <div className="tool-setting">
            <span className="tool-setting__label">{t('addText.text.colorLabel', 'Text colour')}</span>
            <div className="signing-row">
              <ColorPickerButton
                label={t('addText.text.colorLabel', 'Text colour')}
                value={p.textColor}
                onChange={(colour) => {
                  edit();
                  setColourText(colour);
                  onParameterChange('textColor', colour);
                }}
              />
              <TextInput
                value={colourText}
                onChange={(event) => {
                  setColourText(event.target.value);
                  const colour = parseColour(event.target.value);
                  if (colour) {
                    edit();
                    onParameterChange('textColor', colour);
                  }
                }}
                onBlur={() => setColourText(p.textColor)}
              />
            </div>
          </div>
        </>
      ) : (
        <>
          {image && <img src={image} alt={texts.previewAlt} className="signing-stamp__preview" />}
          <ImagePicker
            allowBackgroundRemoval
            onImageChange={(url) => {
              edit();
              setImage(url);
              if (!url) onDeactivateSignature();
            }}
          />
        </>
      )}
      <StampPhoneUpload onPayload={takePhonePayload} disabled={disabled} />
      {phoneMismatch && (
        <Banner
          tone="warning"
          description={
            source === 'text'
              ? t('sign.mobile.needsText', 'This tool places typed text. On your phone, choose the Type tab and send again.')
              : t('sign.mobile.needsImage', 'This tool places an image. On your phone, draw or take a photo and send again.')
          }
        />
      )}
      <hr />
      <strong>{texts.place}</strong>
      <p className="signing-muted">{texts.placeDesc}</p>
      <div className="signing-row">
        <UndoRedoBar onUndo={props.onUndo} onRedo={props.onRedo} canUndo={history?.canUndo() ?? false} canRedo={history?.canRedo() ?? false} disabled={disabled} />
        <Button size="sm" variant="secondary" disabled={!placing && !content} onClick={placing ? pause : resume} data-testid="stamp-pause">
          {placing ? texts.pause : texts.resume}
        </Button>
      </div>
      {content ? (
        <Banner tone={placing ? 'info' : 'success'} title={placing ? texts.placingTitle : texts.pausedTitle} description={placing ? texts.placing : texts.resumeHint} />
      ) : (
        <Banner tone="warning" description={texts.noContent} />
      )}
      {props.onSave && (
        <Button
          variant="primary"
          fullWidth
          loading={props.applying}
          disabled={disabled || props.applying || signing.placedSignatures.length === 0}
          data-testid="stamp-apply"
          onClick={() => void props.onSave?.()}
        >
          {texts.apply}
        </Button>
      )}
    </div>
  );
}
