import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useViewer } from '../context';
import { SidePanelFrame } from './SidePanelFrame';
import { thumbnailRenderOrder } from './panelsModel';

const RENDERERS = 3;

type Thumb = { status: 'pending' } | { status: 'done'; url: string } | { status: 'failed' };

/** The current page and page count, following the viewer. */
export function useCurrentPage(): { page: number; total: number } {
  const viewer = useViewer();
  const [state, setState] = useState(() => {
    const s = viewer.getScrollState();
    return { page: s.currentPage, total: s.totalPages };
  });
  useEffect(() => {
    const set = (page: number, total: number) => setState((old) => (old.page === page && old.total === total ? old : { page, total }));
    const off = viewer.registerImmediateScrollUpdate(set);
    const timer = setInterval(() => {
      const s = viewer.getScrollState();
      set(s.currentPage, s.totalPages);
    }, 300);
    return () => {
      off();
      clearInterval(timer);
    };
  }, [viewer]);
  return state;
}

/** Page thumbnails of the shown document; a click scrolls the viewer to the page. */
export function ThumbnailsPanel({ documentKey, right }: { documentKey: string; right: number }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { page, total } = useCurrentPage();
  const [thumbs, setThumbs] = useState<Record<number, Thumb>>({});
  const list = useRef<HTMLOListElement>(null);

  // The list follows the page shown, scrolling only as far as brings its thumbnail into view.
  useEffect(() => {
    const item = list.current?.querySelector<HTMLElement>(`[data-page="${page}"]`);
    item?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [page, total]);

  // Rendered once per document: the current page first, then its neighbours, then the rest, by three renderers.
  useEffect(() => {
    if (total <= 0) return;
    let stopped = false;
    const urls: string[] = [];
    const queue = thumbnailRenderOrder(total, viewer.getScrollState().currentPage - 1);
    const work = async () => {
      for (let index = queue.shift(); index !== undefined && !stopped; index = queue.shift()) {
        const api = viewer.getThumbnailAPI() as { renderThumb?: (i: number, dpr: number) => { toPromise(): Promise<Blob> } } | null;
        try {
          if (!api?.renderThumb) throw new Error('Thumbnails are not available');
          const blob = await api.renderThumb(index, 1).toPromise();
          const url = URL.createObjectURL(blob);
          if (stopped) {
            URL.revokeObjectURL(url);
            return;
          }
          urls.push(url);
          setThumbs((old) => ({ ...old, [index]: { status: 'done', url } }));
        } catch (error) {
          console.error('Failed to generate thumbnail for page', index + 1, error);
          if (!stopped) setThumbs((old) => ({ ...old, [index]: { status: 'failed' } }));
        }
      }
    };
    for (let i = 0; i < RENDERERS; i += 1) void work();
    return () => {
      stopped = true;
      for (const url of urls) URL.revokeObjectURL(url);
      setThumbs({});
    };
    // The order starts from the page shown when the document's thumbnails are first asked for.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [documentKey, total, viewer]);

  return (
    <SidePanelFrame id="thumbnails" icon="layout-sidebar-right" title={t('viewer.panels.thumbnails', 'Pages')} right={right} onClose={viewer.toggleThumbnailSidebar}>
      <ol className="viewer-thumbs" ref={list}>
        {Array.from({ length: total }, (_, index) => {
          const thumb = thumbs[index] ?? { status: 'pending' };
          return (
            <li key={index}>
              <button
                type="button"
                className="viewer-thumbs__item"
                data-testid="viewer-thumbnail"
                data-page={index + 1}
                aria-current={page === index + 1 ? 'page' : undefined}
                onClick={() => viewer.scrollActions.scrollToPage(index + 1)}
              >
                {thumb.status === 'done' ? (
                  <img src={thumb.url} alt="" draggable={false} />
                ) : (
                  <span className="viewer-thumbs__placeholder">
                    {thumb.status === 'failed' ? t('viewer.panels.thumbnailFailed', 'Failed') : t('viewer.panels.thumbnailLoading', 'Loading...')}
                  </span>
                )}
                <span className="viewer-thumbs__label">{index + 1}</span>
              </button>
            </li>
          );
        })}
      </ol>
    </SidePanelFrame>
  );
}
