// The first page's thumbnail of the chosen file with the adjustment applied.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useFileSelectors } from '../../documents';
import { adjustPixels, type AdjustContrastParameters } from './colorAdjustment';

export function AdjustContrastPreview({ files, parameters }: { files: File[]; parameters: AdjustContrastParameters }) {
  const { t } = useTranslation();
  const selectors = useFileSelectors();
  const [index, setIndex] = useState(0);
  const canvas = useRef<HTMLCanvasElement>(null);
  const file = files[Math.min(index, files.length - 1)];
  const id = (file as (File & { fileId?: string }) | undefined)?.fileId;
  const thumbnail = id ? selectors.getVantorelFileStub(id)?.thumbnailUrl : undefined;

  useEffect(() => {
    if (!thumbnail) return;
    let cancelled = false;
    const image = new Image();
    image.onload = () => {
      const target = canvas.current;
      const context = target?.getContext('2d', { willReadFrequently: true });
      if (cancelled || !target || !context) return;
      target.width = image.naturalWidth;
      target.height = image.naturalHeight;
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, target.width, target.height);
      adjustPixels(pixels.data, parameters);
      context.putImageData(pixels, 0, 0);
    };
    image.src = thumbnail;
    return () => {
      cancelled = true;
    };
  }, [thumbnail, parameters]);

  if (!file || !thumbnail) {
    return <div className="tool-preview tool-preview--empty">{t('adjustContrast.noPreview', 'Select a PDF to preview')}</div>;
  }
  return (
    <div className="tool-preview" data-testid="adjust-contrast-preview">
      <canvas ref={canvas} className="tool-preview__image" />
      {files.length > 1 && (
        <div className="tool-preview__nav">
          <button type="button" className="tool-link" onClick={() => setIndex((i) => (i - 1 + files.length) % files.length)}>
            {t('adjustContrast.preview.previous', 'Previous')}
          </button>
          <span className="ph-no-capture">{file.name}</span>
          <button type="button" className="tool-link" onClick={() => setIndex((i) => (i + 1) % files.length)}>
            {t('adjustContrast.preview.next', 'Next')}
          </button>
        </div>
      )}
    </div>
  );
}
