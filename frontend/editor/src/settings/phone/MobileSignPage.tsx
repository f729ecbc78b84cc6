import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { Banner, Button, Logo, SegmentedControl, Select, TextInput } from '../../app/kit';
import { readAsDataUrl } from '../../documents/fileNames';
import { dataUrlToFile, uploadToSession } from './phoneApi';
import { drawStroke, exportStrokes, PEN_COLOURS, PEN_SIZES, SIGN_FONTS, type Stroke } from './signStrokes';
import { usePhoneSession } from './usePhoneSession';
import './phone.css';

type SourceTab = 'draw' | 'photo' | 'type';


function DrawArea({ strokes, setStrokes, color, size }: { strokes: Stroke[]; setStrokes: (s: Stroke[]) => void; color: string; size: number }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const current = useRef<Stroke | null>(null);
  const [box, setBox] = useState({ width: 1, height: 1 });

  useEffect(() => {
    const element = canvas.current;
    if (!element) return;
    const measure = () => {
      const rect = element.getBoundingClientRect();
      setBox({ width: Math.max(1, rect.width), height: Math.max(1, rect.height) });
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);

  const redraw = () => {
    const element = canvas.current;
    const context = element?.getContext('2d');
    if (!element || !context) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = Math.max(1, Math.round(box.width * ratio));
    element.height = Math.max(1, Math.round(box.height * ratio));
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    context.clearRect(0, 0, box.width, box.height);
    for (const stroke of strokes) drawStroke(context, stroke);
    if (current.current) drawStroke(context, current.current);
  };
  useEffect(redraw);

  const point = (e: PointerEvent | ReactPointerEvent) => {
    const rect = canvas.current!.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  };

  return (
    <canvas
      ref={canvas}
      className="phone-sign__pad"
      aria-label={t('mobileSign.drawArea', 'Signature drawing area')}
      data-testid="sign-pad"
      onPointerDown={(e) => {
        e.currentTarget.setPointerCapture?.(e.pointerId);
        current.current = { color, size, points: [point(e)] };
        redraw();
      }}
      onPointerMove={(e) => {
        if (!current.current) return;
        const events = e.nativeEvent.getCoalescedEvents?.() ?? [];
        for (const ev of events.length ? events : [e.nativeEvent]) current.current.points.push(point(ev));
        redraw();
      }}
      onPointerUp={() => {
        if (!current.current) return;
        const done = current.current;
        current.current = null;
        setStrokes([...strokes, done]);
      }}
      onPointerCancel={() => {
        if (!current.current) return;
        const done = current.current;
        current.current = null;
        setStrokes([...strokes, done]);
      }}
    />
  );
}

/** The page a phone opens from the signature wallet's code: draw, type or photograph a signature and send it. */
export default function MobileSignPage() {
  const { t } = useTranslation();
  const [params] = useSearchParams();
  const sessionId = params.get('session');
  const expiredText = t('mobileSign.expiredBody', 'This QR code is no longer valid. Open the Sign tool on your computer and scan the new code.');
  const validity = usePhoneSession(sessionId, { missing: expiredText, expired: expiredText, notFound: expiredText, failed: expiredText });
  const [tab, setTab] = useState<SourceTab>('draw');
  const [strokes, setStrokes] = useState<Stroke[]>([]);
  const [color, setColor] = useState<string>(PEN_COLOURS[0].value);
  const [size, setSize] = useState<number>(3.5);
  const [font, setFont] = useState<string>('Helvetica');
  const [text, setText] = useState('');
  const [photo, setPhoto] = useState<{ dataUrl: string; type: string } | null>(null);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(0);
  const [notice, setNotice] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const camera = useRef<HTMLInputElement>(null);
  const gallery = useRef<HTMLInputElement>(null);
  const pad = useRef<HTMLDivElement>(null);

  const ready = tab === 'draw' ? strokes.length > 0 : tab === 'type' ? text.trim() !== '' : photo !== null;

  const choosePhoto = async (file: File | undefined) => {
    if (!file) return;
    if (!file.type.startsWith('image/')) {
      setError(t('mobileSign.chooseImage', 'Please choose an image file.'));
      return;
    }
    setError(null);
    setPhoto({ dataUrl: await readAsDataUrl(file), type: file.type });
  };

  const payload = async (): Promise<File | null> => {
    const ms = Date.now();
    if (tab === 'draw') {
      const area = pad.current?.querySelector('canvas')?.getBoundingClientRect();
      const blob = await exportStrokes(strokes, area?.width ?? 1, area?.height ?? 1, window.devicePixelRatio || 1);
      return blob ? new File([blob], `signature-draw-${ms}.png`, { type: 'image/png' }) : null;
    }
    if (tab === 'type') {
      const trimmed = text.trim();
      if (!trimmed) return null;
      const body = JSON.stringify({ text: trimmed, fontFamily: font, color });
      return new File([body], `signature-text-${ms}.json`, { type: 'application/json' });
    }
    if (!photo) return null;
    const jpeg = photo.type === 'image/jpeg';
    return dataUrlToFile(photo.dataUrl, `signature-photo-${ms}.${jpeg ? 'jpg' : 'png'}`, photo.type || 'image/png');
  };

  const send = async () => {
    if (!sessionId) return;
    setSending(true);
    setError(null);
    try {
      const file = await payload();
      if (!file) return;
      const status = await uploadToSession(sessionId, [file]);
      if (status < 200 || status >= 300) throw new Error(`Upload failed with status ${status}`);
      setSent((n) => n + 1);
      setNotice(true);
      setStrokes([]);
      setText('');
      setPhoto(null);
      if (camera.current) camera.current.value = '';
      if (gallery.current) gallery.current.value = '';
    } catch (cause) {
      console.error('[MobileSignPage] upload failed:', cause);
      setError(t('mobileSign.sendFailed', 'Could not send the signature. Check the connection and try again.'));
    } finally {
      setSending(false);
    }
  };

  const header = (
    <header className="phone-page__header phone-sign__header">
      <Logo iconHeight="28px" />
    </header>
  );

  if (validity.state !== 'valid') {
    return (
      <main className="phone-page phone-sign" data-testid="mobile-sign-page" data-state={validity.state}>
        {header}
        {validity.state === 'checking' ? (
          <p className="phone-page__hint">{t('mobileSign.checking', 'Checking session…')}</p>
        ) : (
          <Banner tone="danger" title={t('mobileSign.expiredTitle', 'Session expired')} description={expiredText} />
        )}
      </main>
    );
  }

  const fontCss = SIGN_FONTS.find((f) => f.value === font)?.css;
  const swatches = (
    <div className="phone-page__row phone-sign__swatches">
      {PEN_COLOURS.map((c) => (
        <button
          key={c.key}
          type="button"
          className="phone-sign__swatch"
          aria-label={c.key === 'black' ? t('mobileSign.black', 'Black') : t('mobileSign.blue', 'Blue')}
          aria-pressed={color === c.value}
          style={{ background: c.value }}
          onClick={() => setColor(c.value)}
        />
      ))}
    </div>
  );

  return (
    <main className="phone-page phone-sign" data-testid="mobile-sign-page" data-state="valid">
      {header}
      <SegmentedControl<SourceTab>
        aria-label={t('mobileSign.source', 'Signature source')}
        value={tab}
        onChange={setTab}
        options={[
          { value: 'draw', label: t('mobileSign.draw', 'Draw') },
          { value: 'photo', label: t('mobileSign.photo', 'Photo') },
          { value: 'type', label: t('mobileSign.type', 'Type') },
        ]}
      />
      {notice && (
        <Banner tone="success" description={t('mobileSign.sent', 'Signature sent to your computer. You can send another or close this page.')} onDismiss={() => setNotice(false)} />
      )}
      {error && <Banner tone="danger" description={error} onDismiss={() => setError(null)} />}
      {tab === 'draw' && (
        <section className="phone-sign__draw" ref={pad}>
          <DrawArea strokes={strokes} setStrokes={setStrokes} color={color} size={size} />
          <div className="phone-page__row">
            {swatches}
            <SegmentedControl<string>
              aria-label={t('mobileSign.penSize', 'Pen size')}
              value={String(size)}
              onChange={(v) => setSize(Number(v))}
              options={PEN_SIZES.map((p) => ({ value: String(p.value), label: p.label }))}
            />
          </div>
          <div className="phone-page__row">
            <Button size="sm" variant="secondary" text={t('mobileSign.undo', 'Undo')} disabled={strokes.length === 0} onClick={() => setStrokes(strokes.slice(0, -1))} />
            <Button size="sm" variant="secondary" text={t('mobileSign.clear', 'Clear')} disabled={strokes.length === 0} onClick={() => setStrokes([])} />
          </div>
        </section>
      )}
      {tab === 'type' && (
        <section className="phone-sign__type">
          <TextInput
            aria-label={t('mobileSign.yourName', 'Your name')}
            placeholder={t('mobileSign.yourName', 'Your name')}
            autoComplete="name"
            value={text}
            onChange={(e) => setText(e.target.value)}
            data-testid="sign-text"
          />
          <Select
            aria-label={t('mobileSign.font', 'Font')}
            value={font}
            onChange={(v) => v && setFont(v)}
            options={SIGN_FONTS.map((f) => ({ value: f.value, label: f.label }))}
          />
          {swatches}
          <p className="phone-sign__preview" style={{ fontFamily: fontCss, color, fontSize: '2.5rem' }}>
            {text.trim() ? text : t('mobileSign.preview', 'Signature preview')}
          </p>
        </section>
      )}
      {tab === 'photo' && (
        <section className="phone-sign__photo">
          <p className="phone-page__hint">{t('mobileSign.photoHint', 'Photograph a signature on white paper, or choose an existing image.')}</p>
          <input ref={camera} type="file" accept="image/*" capture="environment" hidden onChange={(e) => void choosePhoto(e.target.files?.[0])} />
          <input ref={gallery} type="file" accept="image/*" hidden data-testid="sign-gallery" onChange={(e) => void choosePhoto(e.target.files?.[0])} />
          <div className="phone-page__row">
            <Button size="sm" variant="secondary" text={t('mobileSign.takePhoto', 'Take a photo')} onClick={() => camera.current?.click()} />
            <Button size="sm" variant="secondary" text={t('mobileSign.fromGallery', 'From gallery')} onClick={() => gallery.current?.click()} />
          </div>
          {photo && <img className="phone-sign__photo-preview" src={photo.dataUrl} alt="" />}
        </section>
      )}
      <Button
        size="lg"
        text={sent > 0 ? t('mobileSign.sendAnother', 'Send another signature') : t('mobileSign.send', 'Send to computer')}
        disabled={!ready || sending}
        onClick={() => void send()}
        data-testid="sign-send"
      />
    </main>
  );
}
