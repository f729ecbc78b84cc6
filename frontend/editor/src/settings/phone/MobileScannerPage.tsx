import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router';
import { Banner, Button, Checkbox, Icon, Logo } from '../../app/kit';
import { readAsDataUrl } from '../../documents/fileNames';
import { dataUrlToFile, uploadToSession, validateSession } from './phoneApi';
import {
  DETECTION_WIDTH,
  detectCorners,
  detectionInterval,
  loadScanner,
  scaleCorners,
  straightenedSize,
  thumbnailStrip,
  type Scanner,
} from './scannerLibrary';
import { usePhoneSession } from './usePhoneSession';
import './phone.css';

type Mode = 'choice' | 'camera' | 'file';
const CAPTURE_QUALITY = 0.95;


function useWindowSize() {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const on = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return size;
}

/** The page a phone opens from the "Upload from Mobile" code: photograph or choose pictures and send them. */
export default function MobileScannerPage() {
  const { t } = useTranslation();
  const [params] = useSearchParams();
  const sessionId = params.get('session');
  const validity = usePhoneSession(sessionId, {
    missing: t('mobileScanner.noSession', 'Session not found. Please try again.'),
    expired: t('mobileScanner.expired', 'This session has expired. Please refresh and try again.'),
    notFound: t('mobileScanner.notFound', 'Session not found. Please refresh and try again.'),
    failed: t('mobileScanner.verifyFailed', 'Unable to verify session. Please try again.'),
  });
  const [mode, setMode] = useState<Mode>('choice');
  const [images, setImages] = useState<string[]>([]);
  const [viewed, setViewed] = useState<number | null>(null);
  const [edgeDetection, setEdgeDetection] = useState(true);
  const [scanner, setScanner] = useState<Scanner | null>(null);
  const [cameraReady, setCameraReady] = useState(false);
  const [torchAvailable, setTorchAvailable] = useState(false);
  const [torchOn, setTorchOn] = useState(false);
  const [capturing, setCapturing] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [progress, setProgress] = useState(0);
  const [uploaded, setUploaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [cameraText, setCameraText] = useState<string | null>(null);
  const video = useRef<HTMLVideoElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const stream = useRef<MediaStream | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const windowSize = useWindowSize();
  const short = windowSize.height <= 34 * 16;

  useEffect(() => {
    let live = true;
    loadScanner().then(
      (instance) => live && setScanner(instance),
      (cause: unknown) => console.error('Failed to load jscanify:', cause),
    );
    return () => {
      live = false;
    };
  }, []);

  // The camera, while in camera mode and no image is viewed.
  useEffect(() => {
    if (mode !== 'camera' || viewed !== null) return;
    let stopped = false;
    const media = navigator.mediaDevices;
    if (!media?.getUserMedia) {
      setCameraText(t('mobileScanner.cameraHttps', 'Camera access requires HTTPS or localhost. Please use HTTPS or access via localhost.'));
      setMode('file');
      return;
    }
    media
      .getUserMedia({ video: { facingMode: 'environment', width: { ideal: 1920, max: 1920 }, height: { ideal: 1080, max: 1080 } }, audio: false })
      .then(async (s) => {
        if (stopped) return s.getTracks().forEach((track) => track.stop());
        stream.current = s;
        const element = video.current;
        if (element) {
          element.srcObject = s;
          element.onloadedmetadata = () => setCameraReady(element.videoWidth > 0);
          await element.play().catch(() => undefined);
        }
        const track = s.getVideoTracks()[0];
        const caps = (track?.getCapabilities?.() ?? {}) as Record<string, unknown>;
        const advanced: Record<string, unknown>[] = [];
        if (Array.isArray(caps.focusMode) && caps.focusMode.includes('continuous')) advanced.push({ focusMode: 'continuous' });
        if (Array.isArray(caps.exposureMode) && caps.exposureMode.includes('continuous')) advanced.push({ exposureMode: 'continuous' });
        if (advanced.length) await track.applyConstraints({ advanced } as MediaTrackConstraints).catch(() => undefined);
        setTorchAvailable(Boolean(caps.torch));
      })
      .catch(() => {
        setCameraText(t('mobileScanner.cameraDenied', 'Camera access denied. Please enable camera access.'));
        setMode('file');
      });
    return () => {
      stopped = true;
      stream.current?.getTracks().forEach((track) => track.stop());
      stream.current = null;
      setCameraReady(false);
      setTorchOn(false);
      overlay.current?.getContext('2d')?.clearRect(0, 0, overlay.current.width, overlay.current.height);
    };
  }, [mode, viewed, t]);

  // Live highlighting of the sheet's edges.
  useEffect(() => {
    if (mode !== 'camera' || !edgeDetection || !scanner || !cameraReady || viewed !== null) return;
    const element = video.current;
    const shown = overlay.current;
    if (!element || !shown) return;
    const detection = document.createElement('canvas');
    detection.width = DETECTION_WIDTH;
    detection.height = Math.max(1, Math.round((DETECTION_WIDTH * element.videoHeight) / element.videoWidth));
    shown.width = element.videoWidth;
    shown.height = element.videoHeight;
    let interval = 333;
    let last = 0;
    const times: number[] = [];
    let frame = 0;
    const loop = (now: number) => {
      frame = requestAnimationFrame(loop);
      if (now - last < interval) return;
      last = now;
      const started = performance.now();
      try {
        detection.getContext('2d')?.drawImage(element, 0, 0, detection.width, detection.height);
        const corners = detectCorners(scanner, detection);
        const context = shown.getContext('2d');
        if (!context) return;
        context.clearRect(0, 0, shown.width, shown.height);
        if (corners) {
          const c = scaleCorners(corners, element.videoWidth / DETECTION_WIDTH);
          context.strokeStyle = '#00FF00';
          context.lineWidth = 4;
          context.beginPath();
          context.moveTo(c.topLeftCorner.x, c.topLeftCorner.y);
          context.lineTo(c.topRightCorner.x, c.topRightCorner.y);
          context.lineTo(c.bottomRightCorner.x, c.bottomRightCorner.y);
          context.lineTo(c.bottomLeftCorner.x, c.bottomLeftCorner.y);
          context.closePath();
          context.stroke();
        }
      } catch (cause) {
        console.error('[Mobile Scanner] Detection error:', cause);
      }
      times.push(performance.now() - started);
      if (times.length > 10) times.shift();
      interval = detectionInterval(times, interval);
    };
    frame = requestAnimationFrame(loop);
    return () => cancelAnimationFrame(frame);
  }, [mode, edgeDetection, scanner, cameraReady, viewed]);

  const setTorch = async (on: boolean) => {
    const track = stream.current?.getVideoTracks()[0];
    if (!track) return;
    await track.applyConstraints({ advanced: [{ torch: on } as MediaTrackConstraintSet] }).catch(() => undefined);
    setTorchOn(on);
  };

  const capture = useCallback(() => {
    const element = video.current;
    if (!element || !element.videoWidth) return;
    setCapturing(true);
    try {
      const full = document.createElement('canvas');
      full.width = element.videoWidth;
      full.height = element.videoHeight;
      full.getContext('2d')?.drawImage(element, 0, 0);
      let result = full;
      if (edgeDetection && scanner) {
        try {
          const small = document.createElement('canvas');
          small.width = DETECTION_WIDTH;
          small.height = Math.max(1, Math.round((DETECTION_WIDTH * full.height) / full.width));
          small.getContext('2d')?.drawImage(full, 0, 0, small.width, small.height);
          const corners = detectCorners(scanner, small);
          if (corners) {
            const scaled = scaleCorners(corners, full.width / DETECTION_WIDTH);
            const size = straightenedSize(scaled);
            result = scanner.extractPaper(full, size.width, size.height, scaled) ?? full;
          }
        } catch (cause) {
          console.warn('jscanify processing failed, using original image:', cause);
          result = full;
        }
      }
      const dataUrl = result.toDataURL('image/jpeg', CAPTURE_QUALITY);
      setImages((list) => {
        setViewed(list.length);
        return [...list, dataUrl];
      });
    } finally {
      setCapturing(false);
    }
  }, [edgeDetection, scanner]);

  const takeFiles = async (files: File[]) => {
    const chosen = files.filter((f) => f.type.startsWith('image/'));
    if (chosen.length === 0) {
      setError(t('mobileScanner.chooseImage', 'Please choose an image file.'));
      return;
    }
    try {
      const urls = await Promise.all(chosen.map(readAsDataUrl));
      setImages((list) => {
        setViewed(list.length + urls.length - 1);
        return [...list, ...urls];
      });
    } catch (cause) {
      console.error('Failed to read selected files:', cause);
      setError(t('mobileScanner.readFailed', 'Could not read that file.'));
    }
  };

  const removeViewed = () => {
    if (viewed === null) return;
    const left = images.filter((_, i) => i !== viewed);
    setImages(left);
    if (mode === 'camera' || left.length === 0) setViewed(null);
    else setViewed(Math.min(viewed, left.length - 1));
  };

  const addMore = () => {
    if (mode === 'camera') setViewed(null);
    else picker.current?.click();
  };

  const upload = async () => {
    if (!sessionId || images.length === 0) return;
    setUploading(true);
    setProgress(0);
    setError(null);
    try {
      const now = Date.now();
      const files: File[] = [];
      images.forEach((dataUrl, index) => {
        files.push(dataUrlToFile(dataUrl, `scan-${now}-${index}.jpg`, 'image/jpeg'));
        setProgress(((index + 1) / (images.length + 1)) * 50);
      });
      const status = await uploadToSession(sessionId, files);
      if (status < 200 || status >= 300) throw new Error(`Upload failed with status ${status}`);
      setProgress(100);
      setImages([]);
      setViewed(null);
      setUploaded(true);
    } catch (cause) {
      console.error('Upload failed:', cause);
      setError(t('mobileScanner.uploadFailed', 'Upload failed. Please try again.'));
    } finally {
      setUploading(false);
    }
  };

  const scanAnother = () => {
    setUploaded(false);
    setImages([]);
    setViewed(null);
    setProgress(0);
    setError(null);
    setMode('choice');
  };

  const header = !short && (
    <header className="phone-page__header">
      <Logo iconHeight="28px" />
    </header>
  );

  if (validity.state !== 'valid') {
    return (
      <main className="phone-page" data-testid="mobile-scanner-page" data-state={validity.state}>
        {header}
        {validity.state === 'checking' ? (
          <p className="phone-page__hint">{t('mobileScanner.validating', 'Validating session...')}</p>
        ) : (
          <Banner tone="danger" title={t('mobileScanner.sessionError', 'Session Error')} description={validity.message} />
        )}
      </main>
    );
  }

  const strip = thumbnailStrip(images.length, windowSize.width, windowSize.height);
  const total = images.length;
  const imageLabel = (index: number) => t('mobileScanner.imageOf', 'Image {{index}} of {{total}}', { index: index + 1, total });

  return (
    <main className="phone-page" data-testid="mobile-scanner-page" data-state="valid" data-scanner-ready={scanner ? 'true' : 'false'} data-short={short || undefined}>
      {header}
      {error && (
        <Banner tone="danger" description={error} onDismiss={() => setError(null)} />
      )}
      {cameraText && (
        <Banner tone="warning" description={cameraText} onDismiss={() => setCameraText(null)} />
      )}
      {uploaded ? (
        <section className="phone-page__done" data-testid="scanner-uploaded">
          <Icon name="circle-check" size={48} />
          <h2>{t('mobileScanner.uploadSuccess', 'Upload Successful!')}</h2>
          <p>{t('mobileScanner.uploadSuccessBody', 'Your images have been transferred.')}</p>
          <p>{t('mobileScanner.closeTab', 'You can close this tab now.')}</p>
          <Button text={t('mobileScanner.scanAnother', 'Scan another')} onClick={scanAnother} />
        </section>
      ) : mode === 'choice' ? (
        <section className="phone-page__choice">
          {!short && <h2>{t('mobileScanner.chooseMethod', 'Choose Upload Method')}</h2>}
          {!short && <p className="phone-page__hint">{t('mobileScanner.chooseMethodBody', 'Select how you want to scan and upload documents')}</p>}
          <button type="button" className="phone-card" onClick={() => setMode('camera')} data-testid="scanner-camera">
            <Icon name="camera" size={28} />
            <strong>{t('mobileScanner.camera', 'Camera')}</strong>
            {!short && <span>{t('mobileScanner.cameraBody', 'Scan documents using your device camera with automatic edge detection')}</span>}
          </button>
          <button type="button" className="phone-card" onClick={() => setMode('file')} data-testid="scanner-file">
            <Icon name="upload" size={28} />
            <strong>{t('mobileScanner.fileUpload', 'File Upload')}</strong>
            {!short && <span>{t('mobileScanner.fileUploadBody', 'Upload existing photos or documents from your device')}</span>}
          </button>
        </section>
      ) : (
        <section className="phone-page__work">
          <input
            ref={picker}
            type="file"
            accept="image/*"
            multiple
            hidden
            data-testid="scanner-picker"
            onChange={(e) => {
              void takeFiles(Array.from(e.target.files ?? []));
              e.target.value = '';
            }}
          />
          {viewed !== null && images[viewed] ? (
            <div className="phone-page__view">
              <img src={images[viewed]} alt={imageLabel(viewed)} className="phone-page__image" />
              <p className="phone-page__hint">{imageLabel(viewed)}</p>
              <div className="phone-page__row">
                <Button size={short ? 'sm' : 'md'} variant="secondary" leftSection={<Icon name="arrow-left" size={16} />} text={t('mobileScanner.back', 'Back')} onClick={() => setViewed(null)} />
                <Button size={short ? 'sm' : 'md'} variant="secondary" text={mode === 'camera' ? t('mobileScanner.retake', 'Retake') : t('mobileScanner.remove', 'Remove')} onClick={removeViewed} />
                <Button size={short ? 'sm' : 'md'} variant="secondary" text={t('mobileScanner.addMore', 'Add More')} onClick={addMore} />
              </div>
            </div>
          ) : mode === 'camera' ? (
            <div className="phone-page__camera">
              <div className="phone-page__video">
                <video ref={video} playsInline muted />
                <canvas ref={overlay} className="phone-page__overlay" />
                {!cameraReady && <p className="phone-page__hint">{t('mobileScanner.startingCamera', 'Starting camera…')}</p>}
              </div>
              <div className="phone-page__row">
                <Checkbox label={t('mobileScanner.edgeDetection', 'Edge Detection')} checked={edgeDetection} disabled={!scanner} onChange={(e) => setEdgeDetection(e.currentTarget.checked)} />
                {torchAvailable && <Checkbox label={t('mobileScanner.flash', 'Flash')} checked={torchOn} onChange={(e) => void setTorch(e.currentTarget.checked)} />}
              </div>
              <Button size={short ? 'sm' : 'lg'} text={capturing ? t('mobileScanner.processing', 'Processing...') : t('mobileScanner.capture', 'Capture')} disabled={!cameraReady || capturing} onClick={capture} />
            </div>
          ) : (
            <div className="phone-page__files">
              <p className="phone-page__hint">{t('mobileScanner.selectFiles', 'Select files to upload')}</p>
              <Button size={short ? 'sm' : 'lg'} leftSection={<Icon name="photo" size={18} />} text={t('mobileScanner.selectImages', 'Select Images')} onClick={() => picker.current?.click()} />
            </div>
          )}
          {total > 0 && (
            <>
              <div className="phone-page__row">
                <span className="phone-page__hint">{t('mobileScanner.imageCount', '{{count}} images', { count: total })}</span>
                <Button size="sm" variant="secondary" text={t('mobileScanner.clearAll', 'Clear All')} onClick={() => { setImages([]); setViewed(null); }} />
              </div>
              <div className="phone-page__strip" style={{ maxHeight: strip.maxHeight }} data-testid="scanner-strip">
                {images.map((src, index) => (
                  <button
                    key={index}
                    type="button"
                    className="phone-page__thumb"
                    data-viewed={index === viewed || undefined}
                    style={{ width: strip.size, height: strip.size }}
                    aria-label={imageLabel(index)}
                    onClick={() => setViewed(index)}
                  >
                    <img src={src} alt="" />
                  </button>
                ))}
              </div>
              {uploading && <progress className="phone-page__progress" max={100} value={progress} />}
              <Button
                size={short ? 'sm' : 'lg'}
                leftSection={<Icon name="upload" size={18} />}
                text={uploading ? t('mobileScanner.uploading', 'Uploading...') : t('mobileScanner.upload', 'Upload ({{total}})', { total })}
                disabled={uploading}
                onClick={() => void upload()}
                data-testid="scanner-upload"
              />
            </>
          )}
        </section>
      )}
    </main>
  );
}
