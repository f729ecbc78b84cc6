import { useEffect, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { PdfAnnotationSubtype } from '@embedpdf/models';
import { AnnotationLayer, useAnnotationCapability } from '@embedpdf/plugin-annotation/react';
import { AnnotationMenu } from './AnnotationMenu';
import { useHistoryCapability } from '@embedpdf/plugin-history/react';
import { RedactionLayer, useRedaction } from '@embedpdf/plugin-redaction/react';
import { useDocumentState } from '@embedpdf/core/react';
import { useViewer } from '../context';
import { linkDestination, linkLabel } from './links';
import { RulerLayer } from '../ruler/RulerLayer';
import { ReadAloudHighlight } from '../readAloud/ReadAloudControls';
import { useReadAloud, useSignaturePreviewStore } from './ViewerTools';
import { SignaturePreviewLayer } from './SignaturePreviewLayer';
import { SearchHighlights } from './SearchHighlights';
import { FormFieldOverlay } from '../forms/FormFieldOverlay';

/** "Annotation deleted" with Undo at the place of the last deleted annotation, until the next click elsewhere. */
function DeletedNotice({ documentId, pageIndex, scale }: { documentId: string; pageIndex: number; scale: number }) {
  const { t } = useTranslation();
  const { provides: annotation } = useAnnotationCapability();
  const { provides: history } = useHistoryCapability();
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  useEffect(() => {
    if (!annotation) return;
    return annotation.forDocument(documentId).onAnnotationEvent((event) => {
      if (event.type === 'delete' && event.pageIndex === pageIndex) setAt({ x: event.annotation.rect.origin.x, y: event.annotation.rect.origin.y });
    });
  }, [annotation, documentId, pageIndex]);
  useEffect(() => {
    if (!at) return;
    const dismiss = () => setAt(null);
    const timer = setTimeout(() => document.addEventListener('pointerdown', dismiss, { once: true }), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('pointerdown', dismiss);
    };
  }, [at]);
  if (!at) return null;
  return (
    <div className="viewer-floating-menu" role="status" style={{ left: at.x * scale, top: at.y * scale, pointerEvents: 'auto', zIndex: 40 }} onPointerDown={(e) => e.stopPropagation()}>
      <span>{t('viewer.annotationMenu.deleted', 'Annotation deleted')}</span>
      <button
        type="button"
        onClick={() => {
          history?.forDocument(documentId).undo();
          setAt(null);
        }}
      >
        {t('viewer.annotationTools.undo', 'Undo')}
      </button>
    </div>
  );
}

interface LinkItem {
  id: string;
  rect: { origin: { x: number; y: number }; size: { width: number; height: number } };
  target?: Parameters<typeof linkDestination>[0];
}

/** The links of a page as transparent anchors, with a small bar on hover. */
function LinkLayer({ documentId, pageIndex, scale }: { documentId: string; pageIndex: number; scale: number }) {
  const { t } = useTranslation();
  const { provides: annotation } = useAnnotationCapability();
  const { scrollActions } = useViewer();
  const [links, setLinks] = useState<LinkItem[]>([]);
  const [hovered, setHovered] = useState<string | null>(null);
  useEffect(() => {
    if (!annotation) return;
    const scope = annotation.forDocument(documentId);
    const read = () =>
      setLinks(
        scope
          .getAnnotations({ pageIndex })
          .map((a) => a.object as unknown as LinkItem & { type: number })
          .filter((a) => a.type === PdfAnnotationSubtype.LINK),
      );
    read();
    return scope.onAnnotationEvent(() => read());
  }, [annotation, documentId, pageIndex]);
  if (links.length === 0) return null;
  return (
    <div className="viewer-link-layer" style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }}>
      {links.map((link) => {
        const destination = linkDestination(link.target);
        const label = linkLabel(destination);
        const box: CSSProperties = {
          position: 'absolute',
          left: link.rect.origin.x * scale,
          top: link.rect.origin.y * scale,
          width: link.rect.size.width * scale,
          height: link.rect.size.height * scale,
          pointerEvents: 'auto',
        };
        const follow = (event: { preventDefault(): void }) => {
          if (destination.kind === 'page') {
            event.preventDefault();
            scrollActions.scrollToPage(destination.pageIndex + 1);
          } else if (destination.kind === 'blocked') {
            event.preventDefault();
            console.warn('[LinkLayer] Blocked unsafe URL:', destination.raw);
          }
        };
        return (
          <div key={link.id} onMouseEnter={() => setHovered(link.id)} onMouseLeave={() => setHovered((h) => (h === link.id ? null : h))}>
            <a
              className="viewer-link"
              data-testid="viewer-link"
              style={box}
              href={destination.kind === 'url' ? destination.url : '#'}
              target={destination.kind === 'url' ? '_blank' : undefined}
              rel={destination.kind === 'url' ? 'noopener noreferrer' : undefined}
              onClick={follow}
              aria-label={label.kind === 'page' ? t('viewer.link.goTo', 'Go to {{label}}', { label: label.page }) : label.kind === 'url' ? t('viewer.link.openLink', 'Open Link') : undefined}
            />
            {hovered === link.id && (
              <div className="viewer-floating-menu" style={{ left: box.left, top: `calc(${Number(box.top) + Number(box.height)}px + 4px)`, pointerEvents: 'auto', zIndex: 40 }}>
                <button type="button" onClick={() => annotation?.forDocument(documentId).deleteAnnotation(pageIndex, link.id)}>
                  {t('viewer.link.delete', 'Delete link')}
                </button>
                <button type="button" onClick={(e) => (destination.kind === 'url' ? window.open(destination.url, '_blank', 'noopener,noreferrer') : follow(e))}>
                  {label.kind === 'page' ? t('viewer.link.page', 'Page {{page}}', { page: label.page }) : label.kind === 'url' ? label.text : t('viewer.link.openLink', 'Open Link')}
                </button>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}

/** What the viewer lays over one page besides the engine's own layers. */
export function PageOverlays({ documentId, pageIndex }: { documentId: string; pageIndex: number }) {
  const { isAnnotationMode } = useViewer();
  const docState = useDocumentState(documentId);
  const scale = docState?.scale ?? 1;
  const pageSize = docState?.document?.pages[pageIndex]?.size;
  // The page's own turn and the view's, as the page is shown.
  const rotation = ((docState?.document?.pages[pageIndex]?.rotation ?? 0) + (docState?.rotation ?? 0)) % 4;
  const readAloud = useReadAloud();
  const previews = useSignaturePreviewStore();
  // Redaction marks are annotations of the engine: while marks are drawn or wait to be applied, the annotation layer
  // shows them even outside annotation mode.
  const { state: redaction } = useRedaction(documentId);
  const showMarks = isAnnotationMode || redaction.isRedacting || redaction.pendingCount > 0;
  return (
    <>
      <SearchHighlights documentId={documentId} pageIndex={pageIndex} scale={scale} />
      {/* The box or text being marked for redaction, before it becomes a mark. */}
      <RedactionLayer documentId={documentId} pageIndex={pageIndex} scale={scale} />
      {showMarks && (
        <AnnotationLayer
          documentId={documentId}
          pageIndex={pageIndex}
          selectionMenu={(props) => <AnnotationMenu {...props} documentId={documentId} />}
        />
      )}
      <LinkLayer documentId={documentId} pageIndex={pageIndex} scale={scale} />
      <DeletedNotice documentId={documentId} pageIndex={pageIndex} scale={scale} />
      {readAloud && <ReadAloudHighlight controller={readAloud} pageIndex={pageIndex} scale={scale} />}
      <RulerLayer pageIndex={pageIndex} scale={scale} />
      {pageSize && <FormFieldOverlay pageIndex={pageIndex} scale={scale} width={pageSize.width} height={pageSize.height} rotation={rotation} />}
      {previews && pageSize && <SignaturePreviewLayer store={previews} pageIndex={pageIndex} width={pageSize.width * scale} height={pageSize.height * scale} />}
    </>
  );
}
