// The workspace's document with the signature marks: pages drawn by the engine, marks placed by click, moved by drag,
// resized by the corner handle; read-only marks of other participants drawn in their colours.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { closeDocumentAsync, getPageCount, getPageInfo, openDocument, renderPage, runSerially } from '../../documents/engine/pdfiumEngine';
import { useSigningOverlay, type SignaturePreview } from './SigningOverlayProvider';

interface PageImage {
  url: string;
  width: number;
  height: number;
}

const SCALE = 1.5;

/** Renders every page of `file` (page sizes in points). */
function usePageImages(file: Blob | null): { pages: PageImage[]; failed: boolean } {
  const [state, setState] = useState<{ pages: PageImage[]; failed: boolean }>({ pages: [], failed: false });
  useEffect(() => {
    let live = true;
    setState({ pages: [], failed: false });
    if (!file) return;
    void (async () => {
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const pages = await runSerially(async () => {
          const doc = await openDocument(bytes);
          try {
            const out: PageImage[] = [];
            const count = await getPageCount(doc);
            for (let i = 0; i < count; i++) {
              const info = await getPageInfo(doc, i);
              const url = await renderPage(doc, i, SCALE);
              if (info && url) out.push({ url, width: info.width, height: info.height });
            }
            return out;
          } finally {
            await closeDocumentAsync(doc);
          }
        });
        if (live) setState({ pages, failed: false });
      } catch {
        if (live) setState({ pages: [], failed: true });
      }
    })();
    return () => {
      live = false;
    };
  }, [file]);
  return state;
}

let nextMarkId = 1;

export function SigningDocument() {
  const { t } = useTranslation();
  const { overlay, apiRef } = useSigningOverlay();
  const file = overlay?.file ?? null;
  const { pages, failed } = usePageImages(file);
  const [marks, setMarks] = useState<SignaturePreview[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const history = useRef<{ undo: SignaturePreview[][]; redo: SignaturePreview[][] }>({ undo: [], redo: [] });
  const marksRef = useRef(marks);
  marksRef.current = marks;
  const selectedRef = useRef(selected);
  selectedRef.current = selected;

  // The workspace hands over the marks it wants shown (and takes them back through the api).
  const given = overlay?.signaturePreviews;
  useEffect(() => {
    setMarks(given ?? []);
    history.current = { undo: [], redo: [] };
  }, [given]);

  const commit = (next: SignaturePreview[]) => {
    history.current.undo.push(marksRef.current);
    history.current.redo = [];
    setMarks(next);
  };

  useEffect(() => {
    apiRef.current = {
      getSignaturePreviews: () => marksRef.current,
      clearPreviews: () => {
        history.current = { undo: [], redo: [] };
        setMarks([]);
        setSelected(null);
      },
      hasSelected: () => selectedRef.current !== null && marksRef.current.some((m) => m.id === selectedRef.current),
      deleteSelected: () => {
        if (selectedRef.current === null) return;
        commit(marksRef.current.filter((m) => m.id !== selectedRef.current));
        setSelected(null);
      },
      canUndo: () => history.current.undo.length > 0,
      canRedo: () => history.current.redo.length > 0,
      undo: () => {
        const previous = history.current.undo.pop();
        if (!previous) return;
        history.current.redo.push(marksRef.current);
        setMarks(previous);
      },
      redo: () => {
        const next = history.current.redo.pop();
        if (!next) return;
        history.current.undo.push(marksRef.current);
        setMarks(next);
      },
    };
    return () => {
      apiRef.current = null;
    };
  }, [apiRef]);

  const place = (page: number, event: ReactPointerEvent<HTMLDivElement>, size: PageImage) => {
    const mark = overlay?.currentMark;
    if (overlay?.mode !== 'place' || !mark) return;
    const box = event.currentTarget.getBoundingClientRect();
    const zoom = box.width / size.width;
    const width = Math.min(mark.width, size.width);
    const height = Math.min(mark.height, size.height);
    const x = Math.max(0, Math.min(size.width - width, (event.clientX - box.left) / zoom - width / 2));
    const y = Math.max(0, Math.min(size.height - height, (event.clientY - box.top) / zoom - height / 2));
    commit([...marksRef.current, { id: `mark-${nextMarkId++}`, type: mark.type, data: mark.data, page, x, y, width, height }]);
  };

  // Moving or resizing a mark: pointer deltas turned into page points.
  const drag = (event: ReactPointerEvent, mark: SignaturePreview, size: PageImage, resize: boolean) => {
    if (overlay?.mode !== 'move') return;
    event.stopPropagation();
    event.preventDefault();
    setSelected(mark.id);
    const pageBox = (event.currentTarget as HTMLElement).closest('[data-signing-page]')!.getBoundingClientRect();
    const zoom = pageBox.width / size.width;
    const startX = event.clientX;
    const startY = event.clientY;
    const before = marksRef.current;
    let moved = false;
    const onMove = (e: PointerEvent) => {
      const dx = (e.clientX - startX) / zoom;
      const dy = (e.clientY - startY) / zoom;
      if (!moved && Math.abs(dx) + Math.abs(dy) < 1) return;
      moved = true;
      setMarks(
        before.map((m) => {
          if (m.id !== mark.id) return m;
          if (resize) {
            const width = Math.max(10, Math.min(size.width - m.x, m.width + dx));
            return { ...m, width, height: (width / m.width) * m.height };
          }
          return { ...m, x: Math.max(0, Math.min(size.width - m.width, m.x + dx)), y: Math.max(0, Math.min(size.height - m.height, m.y + dy)) };
        }),
      );
    };
    const onUp = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      if (moved) {
        history.current.undo.push(before);
        history.current.redo = [];
      }
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
  };

  if (!file) return <div className="shared-sign__preview-empty">{t('sharedSign.previewUnavailable', 'Document preview unavailable')}</div>;
  if (failed) return <div className="shared-sign__preview-empty">{t('sharedSign.previewUnavailable', 'Document preview unavailable')}</div>;
  const readOnly = overlay?.readOnlySignaturePreviews ?? [];
  return (
    <div className="shared-sign__document" data-testid="signing-document" data-mode={overlay?.mode ?? 'view'} data-pages={pages.length}>
      {pages.map((size, page) => (
        <div
          key={page}
          className="shared-sign__page"
          data-signing-page={page}
          style={{ width: size.width * 1.2, aspectRatio: `${size.width} / ${size.height}` }}
          onPointerDown={(e) => (overlay?.mode === 'move' ? setSelected(null) : place(page, e, size))}
        >
          <img src={size.url} alt="" draggable={false} />
          {[...readOnly, ...marks]
            .filter((m) => m.page === page)
            .map((m) => {
              const own = !readOnly.includes(m);
              return (
                <div
                  key={m.id}
                  className="shared-sign__mark"
                  data-testid={own ? 'signing-mark' : 'signing-mark-readonly'}
                  data-mark-id={m.id}
                  aria-selected={own && selected === m.id}
                  title={m.label}
                  style={{
                    left: `${(m.x / size.width) * 100}%`,
                    top: `${(m.y / size.height) * 100}%`,
                    width: `${(m.width / size.width) * 100}%`,
                    height: `${(m.height / size.height) * 100}%`,
                    borderColor: m.colour,
                  }}
                  onPointerDown={own ? (e) => drag(e, m, size, false) : undefined}
                >
                  <img src={m.data} alt={m.label ?? ''} draggable={false} />
                  {m.label && <span className="shared-sign__mark-label" style={{ background: m.colour }}>{m.label}</span>}
                  {own && overlay?.mode === 'move' && selected === m.id && (
                    <span className="shared-sign__mark-resize" onPointerDown={(e) => drag(e, m, size, true)} />
                  )}
                </div>
              );
            })}
        </div>
      ))}
    </div>
  );
}
