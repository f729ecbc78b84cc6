// Visible signature marks for a request: making one (draw, type, upload), the saved ones, and place or move mode.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal, Tabs } from '../../app/kit';
import { useSavedSignatures } from '../storage/useSavedSignatures';
import type { SavedSignature } from '../storage/signatureStorage';
import { useSigningOverlay } from './SigningOverlayProvider';
import { ColorPickerButton } from './ColorPickerModal';

export const MAX_MARK_IMAGE_BYTES = 5 * 1024 * 1024;
export const TYPE_FONTS = ['Arial', 'Times New Roman', 'Courier New', 'Georgia', 'Verdana', 'Comic Sans MS', 'Brush Script MT'];

type MarkKind = 'canvas' | 'text' | 'image';

/** Why an image file cannot be a mark, or null. */
export function imageRefusal(file: { type: string; size: number }): 'notImage' | 'tooLarge' | null {
  if (!file.type.startsWith('image/')) return 'notImage';
  if (file.size >= MAX_MARK_IMAGE_BYTES) return 'tooLarge';
  return null;
}

/** The size of the canvas a typed mark is drawn on. */
export function typedCanvasSize(textWidth: number, fontSize: number): { width: number; height: number } {
  return { width: Math.ceil(textWidth + fontSize), height: Math.ceil(2 * fontSize) };
}

/** The saved signatures, newest first (by last change, else creation). */
export function newestFirst(list: SavedSignature[]): SavedSignature[] {
  return [...list].sort((a, b) => (b.updatedAt || b.createdAt) - (a.updatedAt || a.createdAt));
}

function renderTyped(text: string, font: string, size: number, colour: string): string {
  const probe = document.createElement('canvas').getContext('2d');
  const fontSpec = `${size}px "${font}"`;
  let measured = text.length * size * 0.6;
  if (probe) {
    probe.font = fontSpec;
    measured = probe.measureText(text).width;
  }
  const { width, height } = typedCanvasSize(measured, size);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (ctx) {
    ctx.font = fontSpec;
    ctx.fillStyle = colour;
    ctx.textBaseline = 'middle';
    ctx.fillText(text, size / 2, height / 2);
  }
  return canvas.toDataURL('image/png');
}

/** The mark's size on the page: at most 180 points wide, keeping the image's proportions. */
function markSize(dataUrl: string): Promise<{ width: number; height: number }> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => {
      const w = img.naturalWidth || 180;
      const h = img.naturalHeight || 60;
      const width = Math.min(180, w);
      resolve({ width, height: (h / w) * width });
    };
    img.onerror = () => resolve({ width: 180, height: 60 });
    img.src = dataUrl;
  });
}

export function MarkControls() {
  const { t } = useTranslation();
  const { overlay, setOverlay, apiRef } = useSigningOverlay();
  const saved = useSavedSignatures();
  const [creating, setCreating] = useState(false);
  const [state, setState] = useState({ selected: false, undo: false, redo: false });
  const preselected = useRef(false);
  const list = useMemo(() => newestFirst(saved.savedSignatures), [saved.savedSignatures]);
  const mode = overlay?.mode;
  const current = overlay?.currentMark ?? null;

  const choose = async (data: string, type: string) => {
    const size = await markSize(data);
    setOverlay((o) => (o ? { ...o, currentMark: { data, type, ...size }, mode: o.mode ?? 'place' } : o));
  };

  // The newest saved signature is chosen once when nothing is chosen yet.
  useEffect(() => {
    if (preselected.current || current || list.length === 0) return;
    preselected.current = true;
    void choose(list[0].dataUrl, list[0].type);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [list, current]);

  // The overlay's selection and history, polled.
  useEffect(() => {
    const timer = setInterval(() => {
      const api = apiRef.current;
      const next = { selected: !!api?.hasSelected(), undo: !!api?.canUndo(), redo: !!api?.canRedo() };
      setState((s) => (s.selected === next.selected && s.undo === next.undo && s.redo === next.redo ? s : next));
    }, 350);
    return () => clearInterval(timer);
  }, [apiRef]);

  const use = async (data: string, kind: MarkKind) => {
    setCreating(false);
    await choose(data, kind);
    if (saved.ownCount >= saved.maxLimit) return;
    const count = saved.savedSignatures.filter((s) => s.type === kind).length + 1;
    const base =
      kind === 'canvas' ? t('sharedSign.marks.drawnLabel', 'Drawing signature') : kind === 'image' ? t('sharedSign.marks.uploadedLabel', 'Uploaded signature') : t('sharedSign.marks.typedLabel', 'Typed signature');
    await saved.addSignature({ type: kind, dataUrl: data, signerName: kind === 'text' ? base : undefined }, `${base} ${count}`, 'localStorage');
  };

  const setMode = (next: 'place' | 'move') => setOverlay((o) => (o ? { ...o, mode: next } : o));

  return (
    <div className="shared-sign__marks" data-testid="shared-sign-marks">
      <p className="shared-sign__hint">{t('sharedSign.marks.optional', 'Visible marks are optional. Complete & Sign also works with a certificate alone.')}</p>
      <Button variant="secondary" onClick={() => setCreating(true)} data-testid="shared-sign-create-mark">
        {t('sharedSign.marks.create', 'Create New Signature')}
      </Button>
      {list.length > 0 && (
        <ul className="shared-sign__saved">
          {list.map((s) => (
            <li key={s.id} aria-current={current?.data === s.dataUrl}>
              <button type="button" onClick={() => void choose(s.dataUrl, s.type)} title={s.label}>
                <img src={s.dataUrl} alt={s.label} />
              </button>
              <Button variant="quiet" onClick={() => void saved.removeSignature(s.id)} aria-label={t('sharedSign.marks.deleteSaved', 'Delete saved signature')}>
                ×
              </Button>
            </li>
          ))}
        </ul>
      )}
      {current && (
        <div className="shared-sign__mode" role="group">
          <Button variant={mode === 'place' ? 'primary' : 'secondary'} onClick={() => setMode('place')} aria-pressed={mode === 'place'} data-testid="shared-sign-mode-place">
            {t('sharedSign.marks.place', 'Place')}
          </Button>
          <Button variant={mode === 'move' ? 'primary' : 'secondary'} onClick={() => setMode('move')} aria-pressed={mode === 'move'} data-testid="shared-sign-mode-move">
            {t('sharedSign.marks.move', 'Move')}
          </Button>
          <Button variant="quiet" disabled={!state.undo} onClick={() => apiRef.current?.undo()}>
            {t('sharedSign.marks.undo', 'Undo')}
          </Button>
          <Button variant="quiet" disabled={!state.redo} onClick={() => apiRef.current?.redo()}>
            {t('sharedSign.marks.redo', 'Redo')}
          </Button>
          <Button variant="quiet" disabled={!state.selected} onClick={() => apiRef.current?.deleteSelected()}>
            {t('sharedSign.marks.deleteSelected', 'Delete selected signature')}
          </Button>
        </div>
      )}
      {creating && <CreateMarkDialog onClose={() => setCreating(false)} onUse={(data, kind) => void use(data, kind)} />}
    </div>
  );
}

function DrawPad({ onChange }: { onChange: (data: string | null) => void }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const [colour, setColour] = useState('#000000');
  const [size, setSize] = useState(2);
  const drawing = useRef(false);
  const point = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    return { x: ((e.clientX - box.left) / box.width) * 400, y: ((e.clientY - box.top) / box.height) * 150 };
  };
  return (
    <div className="shared-sign__pad">
      <canvas
        ref={canvas}
        width={400}
        height={150}
        data-testid="shared-sign-draw-pad"
        onPointerDown={(e) => {
          const ctx = e.currentTarget.getContext('2d');
          if (!ctx) return;
          drawing.current = true;
          const p = point(e);
          ctx.strokeStyle = colour;
          ctx.lineWidth = size;
          ctx.lineCap = 'round';
          ctx.beginPath();
          ctx.moveTo(p.x, p.y);
        }}
        onPointerMove={(e) => {
          if (!drawing.current) return;
          const ctx = e.currentTarget.getContext('2d');
          const p = point(e);
          ctx?.lineTo(p.x, p.y);
          ctx?.stroke();
        }}
        onPointerUp={(e) => {
          drawing.current = false;
          onChange(e.currentTarget.toDataURL('image/png'));
        }}
      />
      <div className="shared-sign__field">
        {t('sharedSign.marks.penColour', 'Pen Color')}
        <ColorPickerButton label={t('sharedSign.marks.penColour', 'Pen Color')} value={colour} onChange={setColour} />
      </div>
      <label className="shared-sign__field">
        {t('sharedSign.marks.penSize', 'Pen Size: {{size}}px', { size })}
        <input type="range" min={1} max={10} value={size} onChange={(e) => setSize(Number(e.currentTarget.value))} />
      </label>
      <Button
        variant="quiet"
        onClick={() => {
          const c = canvas.current;
          c?.getContext('2d')?.clearRect(0, 0, c.width, c.height);
          onChange(null);
        }}
      >
        {t('sharedSign.marks.clear', 'Clear Signature')}
      </Button>
    </div>
  );
}

function CreateMarkDialog({ onClose, onUse }: { onClose: () => void; onUse: (data: string, kind: MarkKind) => void }) {
  const { t } = useTranslation();
  const [kind, setKind] = useState<MarkKind>('canvas');
  const [drawn, setDrawn] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [font, setFont] = useState(TYPE_FONTS[0]);
  const [fontSize, setFontSize] = useState(40);
  const [textColour, setTextColour] = useState('#000000');
  const [uploaded, setUploaded] = useState<string | null>(null);
  const [uploadError, setUploadError] = useState<string | null>(null);

  const data = kind === 'canvas' ? drawn : kind === 'image' ? uploaded : text.trim() ? renderTyped(text.trim(), font, fontSize, textColour) : null;
  return (
    <Modal
      open
      onClose={onClose}
      title={t('sharedSign.marks.create', 'Create New Signature')}
      footer={
        <Button disabled={!data} onClick={() => data && onUse(data, kind)} data-testid="shared-sign-use-mark">
          {t('sharedSign.marks.use', 'Use signature')}
        </Button>
      }
    >
      <Tabs
        activeKey={kind}
        onChange={(k: MarkKind) => setKind(k)}
        items={[
          { key: 'canvas' as const, label: t('sharedSign.marks.draw', 'Draw') },
          { key: 'text' as const, label: t('sharedSign.marks.type', 'Type') },
          { key: 'image' as const, label: t('sharedSign.marks.upload', 'Upload') },
        ]}
      />
      {kind === 'canvas' && <DrawPad onChange={setDrawn} />}
      {kind === 'text' && (
        <div className="shared-sign__typed">
          <label className="shared-sign__field">
            {t('sharedSign.marks.text', 'Signature Text')}
            <input value={text} onChange={(e) => setText(e.currentTarget.value)} data-testid="shared-sign-typed-text" />
          </label>
          <label className="shared-sign__field">
            {t('sharedSign.marks.font', 'Font Family')}
            <select value={font} onChange={(e) => setFont(e.currentTarget.value)}>
              {TYPE_FONTS.map((f) => (
                <option key={f} value={f}>
                  {f}
                </option>
              ))}
            </select>
          </label>
          <label className="shared-sign__field">
            {t('sharedSign.marks.fontSize', 'Font Size: {{size}}px', { size: fontSize })}
            <input type="range" min={20} max={80} step={2} value={fontSize} onChange={(e) => setFontSize(Number(e.currentTarget.value))} />
          </label>
          <div className="shared-sign__field">
            {t('sharedSign.marks.textColour', 'Text Color')}
            <ColorPickerButton label={t('sharedSign.marks.textColour', 'Text Color')} value={textColour} onChange={setTextColour} />
          </div>
          {data && <img className="shared-sign__typed-preview" src={data} alt="" />}
        </div>
      )}
      {kind === 'image' && (
        <div>
          <input
            type="file"
            accept="image/*"
            data-testid="shared-sign-mark-file"
            onChange={(e) => {
              const file = e.currentTarget.files?.[0];
              setUploaded(null);
              if (!file) return;
              const refusal = imageRefusal(file);
              if (refusal) {
                setUploadError(refusal === 'notImage' ? t('sharedSign.marks.notImage', 'Please select an image file') : t('sharedSign.marks.tooLarge', 'File size must be less than 5MB'));
                return;
              }
              setUploadError(null);
              const reader = new FileReader();
              reader.onload = () => setUploaded(String(reader.result));
              reader.readAsDataURL(file);
            }}
          />
          {uploadError && <p className="shared-sign__error">{uploadError}</p>}
        </div>
      )}
    </Modal>
  );
}
