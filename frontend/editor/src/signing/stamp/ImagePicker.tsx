import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Checkbox } from '../../app/kit';
import { showToast } from '../../app/toast/toastBridge';
import { readFileAsDataUrl, removeImageBackground, svgToPng } from '../images/signatureImages';

const isSvg = (file: File) => file.type === 'image/svg+xml' || file.name.toLowerCase().endsWith('.svg');

/** Picks an image (SVGs become PNG on white) and reports it, with its white background removed when asked. */
export function ImagePicker({ onImageChange, allowBackgroundRemoval }: { onImageChange: (dataUrl: string | null) => void; allowBackgroundRemoval: boolean }) {
  const { t } = useTranslation();
  const [original, setOriginal] = useState<string | null>(null);
  const [removal, setRemoval] = useState(false);
  const [processing, setProcessing] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const process = async (url: string | null, remove: boolean) => {
    if (!url) return onImageChange(null);
    if (!remove) return onImageChange(url);
    setProcessing(true);
    try {
      onImageChange(await removeImageBackground(url, { autoDetectCorner: true, tolerance: 15 }));
    } catch {
      showToast({
        alertType: 'error',
        title: t('sign.image.backgroundRemovalFailedTitle', 'Background removal failed'),
        body: t('sign.image.backgroundRemovalFailedMessage', 'Could not remove the background from the image. Using original image instead.'),
      });
      onImageChange(url);
    } finally {
      setProcessing(false);
    }
  };

  const choose = async (file: File | undefined) => {
    if (!file) {
      setOriginal(null);
      return process(null, removal);
    }
    if (!file.type.startsWith('image/') && !isSvg(file)) {
      console.warn('Selected file is not an image or SVG');
      return;
    }
    const url = isSvg(file) ? await svgToPng(await file.text()) : await readFileAsDataUrl(file);
    setOriginal(url);
    await process(url, removal);
  };

  return (
    <div className="tool-setting">
      <input
        ref={input}
        type="file"
        accept="image/*,.svg"
        data-testid="stamp-image-input"
        aria-label={t('sign.image.placeholder', 'Select image file')}
        onChange={(event) => void choose(event.target.files?.[0])}
      />
      {allowBackgroundRemoval && (
        <Checkbox
          label={t('sign.image.removeBackground', 'Remove white background (make transparent)')}
          checked={removal}
          disabled={!original}
          onChange={(event) => {
            if (processing) return;
            setRemoval(event.target.checked);
            void process(original, event.target.checked);
          }}
        />
      )}
      {processing && <span className="signing-muted">{t('sign.image.processing', 'Processing image...')}</span>}
    </div>
  );
}
