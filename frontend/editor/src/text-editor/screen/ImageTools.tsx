import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { heapU8 } from '../../documents/engine/pdfiumMemory';
import { editImageExternally, externalEditAvailable, type ExternalEdit } from '../commands/externalImageEdit';
import { ReplaceImageCommand, TransformImageCommand, type ImageTurn } from '../commands/objectCommands';
import type { EditorDocument } from '../model/editorDocument';
import type { ImageObject } from '../model/types';
import type { EditorStore } from '../store/editorStore';
import { ImageFileInput } from './fields';
import { ImageDecodeError, imageSourceFromFile } from './imageFile';

// Tools for one selected image: turn, mirror, replace in place and edit in another program.

/** The image's own pixels as RGBA, or null when the engine cannot give them. */
export function imagePixels(doc: EditorDocument, ptr: number): { data: Uint8ClampedArray; width: number; height: number } | null {
  const m = doc.module;
  const bitmap = m.FPDFImageObj_GetBitmap(ptr);
  if (!bitmap) return null;
  try {
    const width = m.FPDFBitmap_GetWidth(bitmap);
    const height = m.FPDFBitmap_GetHeight(bitmap);
    const stride = m.FPDFBitmap_GetStride(bitmap);
    // 1 grey, 2 BGR, 3 BGRx, 4 BGRA
    const format = m.FPDFBitmap_GetFormat(bitmap);
    const per = [0, 1, 3, 4, 4][format] ?? 0;
    if (!per || width <= 0 || height <= 0) return null;
    const start = m.FPDFBitmap_GetBuffer(bitmap);
    const src = heapU8(m).slice(start, start + stride * height);
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        const s = y * stride + x * per;
        const d = (y * width + x) * 4;
        if (per === 1) data.fill(src[s], d, d + 3);
        else [data[d], data[d + 1], data[d + 2]] = [src[s + 2], src[s + 1], src[s]];
        data[d + 3] = format === 4 ? src[s + 3] : 255;
      }
    }
    return { data, width, height };
  } finally {
    m.FPDFBitmap_Destroy(bitmap);
  }
}

export function ImageTools({ store, image }: { store: EditorStore; image: ImageObject }) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const watching = useRef<ExternalEdit | null>(null);
  const [externalOn, setExternalOn] = useState(false);
  // Watching the saved file ends with the image's tools.
  useEffect(
    () => () => {
      watching.current?.stop();
      watching.current = null;
    },
    [image.id],
  );
  const turns: [ImageTurn, string][] = [
    ['rotate-ccw', t('pdfTextEditor.imageTools.rotateLeft', 'Rotate 90° left')],
    ['rotate-cw', t('pdfTextEditor.imageTools.rotateRight', 'Rotate 90° right')],
    ['flip-h', t('pdfTextEditor.imageTools.flipHorizontal', 'Flip horizontal')],
    ['flip-v', t('pdfTextEditor.imageTools.flipVertical', 'Flip vertical')],
  ];
  const replaceWith = async (file: File) => {
    try {
      const { source } = await imageSourceFromFile(file);
      store.setError(null);
      store.dispatch(new ReplaceImageCommand(image.pageIndex, image.id, source));
    } catch (error) {
      if (!(error instanceof ImageDecodeError)) console.warn('[text-editor] image decode failed', error);
      store.setError(t('pdfTextEditor.image.decodeFailed', 'Could not decode the selected image.'));
    }
  };
  const editElsewhere = async () => {
    const doc = store.document;
    const pixels = doc ? imagePixels(doc, image.pdfiumObjPtr) : null;
    if (!pixels) {
      store.setError(t('pdfTextEditor.image.decodeFailed', 'Could not decode the selected image.'));
      return;
    }
    watching.current?.stop();
    watching.current = await editImageExternally(pixels, (file) => void replaceWith(file));
    setExternalOn(!!watching.current);
  };
  return (
    <section className="pte-section" data-testid="text-editor-image-tools">
      <div className="pte-grid">
        {turns.map(([mode, label]) => (
          <Button
            key={mode}
            variant="quiet"
            size="sm"
            disabled={image.locked}
            data-testid={`text-editor-image-${mode}`}
            onClick={() => store.dispatch(new TransformImageCommand(image.pageIndex, image.id, mode))}
          >
            {label}
          </Button>
        ))}
      </div>
      <Button variant="quiet" size="sm" disabled={image.locked} onClick={() => input.current?.click()} data-testid="text-editor-image-replace">
        {t('pdfTextEditor.imageTools.replace', 'Replace, keeping placement')}
      </Button>
      <ImageFileInput inputRef={input} testId="text-editor-image-replace-input" onFile={(file) => void replaceWith(file)} />
      {externalEditAvailable() && (
        <Button variant="quiet" size="sm" disabled={image.locked} onClick={() => void editElsewhere()} data-testid="text-editor-image-external">
          {t('pdfTextEditor.imageTools.editElsewhere', 'Edit in another app')}
        </Button>
      )}
      {externalOn && <p className="pte-note">{t('pdfTextEditor.imageTools.watching', 'Save the image in the other app: each saved version replaces it here.')}</p>}
    </section>
  );
}
