import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Modal } from '../../app/kit';
import { isVantorelFile } from '../../documents';
import { readFileBytes, thumbnailService } from '../../documents/thumbnails';
import { isImageName } from './pdfExport';
import type { PageTrack } from './pageTracksModel';

/** One page of a track shown large, with previous and next. */
export function PageViewDialog({
  track,
  pageId,
  fileOf,
  onMove,
  onClose,
}: {
  track: PageTrack;
  pageId: string;
  fileOf: (id: string) => File | undefined;
  onMove: (pageId: string) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const index = track.pages.findIndex((p) => p.id === pageId);
  const page = track.pages[index];
  const [image, setImage] = useState<{ src: string | null; failed: boolean }>({ src: null, failed: false });

  useEffect(() => {
    setImage({ src: null, failed: false });
    if (!page || page.kind !== 'source') return;
    const file = fileOf(page.sourceFileId);
    let revoke: string | null = null;
    let live = true;
    void (async () => {
      if (!file) throw new Error('the source file is gone');
      if (isImageName(file.name)) {
        revoke = URL.createObjectURL(file);
        return revoke;
      }
      const key = isVantorelFile(file) ? file.quickKey : file.name;
      const [result] = await thumbnailService.generateThumbnails(key, await readFileBytes(file), [page.sourcePageNumber], {
        scale: 2,
        quality: 0.92,
      });
      if (!result?.success) throw new Error(result?.error ?? 'render failed');
      return result.thumbnail;
    })().then(
      (src) => live && setImage({ src, failed: false }),
      () => live && setImage({ src: null, failed: true }),
    );
    return () => {
      live = false;
      if (revoke) URL.revokeObjectURL(revoke);
    };
  }, [page, fileOf]);

  const go = (by: number) => {
    const next = track.pages[index + by];
    if (next) onMove(next.id);
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'ArrowLeft') go(-1);
      if (e.key === 'ArrowRight') go(1);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });
  if (!page) return null;

  return (
    <Modal
      open
      onClose={onClose}
      width="lg"
      title={t('pageTracks.pageOf', 'Page {{number}} of {{total}}', { number: index + 1, total: track.pages.length })}
      footer={
        <div className="pe-dialog__buttons">
          <button type="button" disabled={index <= 0} onClick={() => go(-1)}>
            {t('pageTracks.previousPage', 'Previous page')}
          </button>
          <button type="button" disabled={index >= track.pages.length - 1} onClick={() => go(1)}>
            {t('pageTracks.nextPage', 'Next page')}
          </button>
        </div>
      }
    >
      <div className="pe-view" data-testid="page-view">
        {page.kind === 'blank' ? (
          <div className="pe-blank" style={{ aspectRatio: `${page.width} / ${page.height}` }}>
            {t('pageTracks.blankPage', 'Blank page')}
          </div>
        ) : image.failed ? (
          <p>{t('pageTracks.renderFailed', "Couldn't render this page")}</p>
        ) : image.src ? (
          <img
            src={image.src}
            alt=""
            // A quarter-turned page is fitted into the swapped box so that it stays within the dialog.
            style={{ transform: `rotate(${page.rotation}deg)`, ...(page.rotation % 180 === 90 ? { maxWidth: '70vh', maxHeight: 'min(60vw, 40rem)' } : {}) }}
          />
        ) : null}
      </div>
    </Modal>
  );
}
