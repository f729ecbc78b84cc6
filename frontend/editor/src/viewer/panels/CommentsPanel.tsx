import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { useViewer } from '../context';
import { commentThreads, shownAuthor, threadMatches, type AnnotationInfo, type CommentThread } from './panelsModel';
import { PanelMessage, SidePanelFrame } from './SidePanelFrame';

type Loaded = { status: 'loading' } | { status: 'ready'; annotations: AnnotationInfo[] } | { status: 'error' };

interface RawAnnotation {
  id?: string;
  subtype?: string;
  contentsObj?: { str?: string };
  titleObj?: { str?: string };
  inReplyTo?: string;
  modificationDate?: string;
}

/** The annotations of the saved document, page by page, read with the browser PDF parser. */
async function readAnnotations(file: File): Promise<AnnotationInfo[]> {
  const doc = await pdfDocumentService.createDocument(new Uint8Array(await file.arrayBuffer()));
  try {
    const out: AnnotationInfo[] = [];
    for (let pageIndex = 0; pageIndex < doc.numPages; pageIndex += 1) {
      const page = await doc.getPage(pageIndex + 1);
      for (const a of (await page.getAnnotations()) as RawAnnotation[]) {
        out.push({
          id: a.id ?? `${pageIndex}-${out.length}`,
          pageIndex,
          subtype: a.subtype ?? '',
          contents: a.contentsObj?.str ?? '',
          author: a.titleObj?.str ?? '',
          inReplyTo: a.inReplyTo ?? null,
          modified: null,
        });
      }
    }
    return out;
  } finally {
    void pdfDocumentService.destroyDocument(doc);
  }
}

/** The comments of the shown document by page, with their replies; "Locate in document" goes to the page. */
export function CommentsPanel({ file, documentKey, right }: { file: File | null; documentKey: string | null; right: number }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { displayName } = useAccountSession();
  const [loaded, setLoaded] = useState<Loaded>({ status: 'loading' });
  const [query, setQuery] = useState('');
  useEffect(() => {
    if (!file || !documentKey) return;
    let cancelled = false;
    setLoaded({ status: 'loading' });
    readAnnotations(file).then(
      (annotations) => !cancelled && setLoaded({ status: 'ready', annotations }),
      (error: unknown) => {
        console.error('[CommentsSidebar] Failed to read comments:', error);
        if (!cancelled) setLoaded({ status: 'error' });
      },
    );
    return () => {
      cancelled = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [documentKey]);
  const pages = useMemo(() => (loaded.status === 'ready' ? commentThreads(loaded.annotations) : new Map<number, CommentThread[]>()), [loaded]);

  let body;
  if (loaded.status === 'loading') body = <PanelMessage role="status">{t('viewer.panels.commentsLoading', 'Loading comments...')}</PanelMessage>;
  else if (loaded.status === 'error') body = <PanelMessage role="alert">{t('viewer.panels.commentsFailed', 'Failed to load comments')}</PanelMessage>;
  else if (pages.size === 0)
    body = <PanelMessage>{t('viewer.panels.noComments', 'Place comments with the Comment, Insert Text, or Replace Text tools. They will appear here by page.')}</PanelMessage>;
  else
    body = [...pages.entries()].map(([pageIndex, threads]) => {
      const shown = threads.filter((thread) => threadMatches(thread, query));
      if (shown.length === 0) return null;
      return (
        <section key={pageIndex} className="viewer-comments__page">
          <h3>
            {t('viewer.panels.pageNumber', 'Page {{page}}', { page: pageIndex + 1 })} · {t('viewer.panels.commentCount', '{{count}} comments', { count: shown.length })}
          </h3>
          {shown.map(({ comment, replies }) => (
            <article key={comment.id} className="viewer-comments__item" data-testid="viewer-comment">
              <header>
                <strong>{shownAuthor(comment.author, displayName)}</strong>
              </header>
              <p>{comment.contents || replies[0]?.contents}</p>
              {replies.map((reply) => (
                <p key={reply.id} className="viewer-comments__reply">
                  <strong>{shownAuthor(reply.author, displayName)}</strong> {reply.contents}
                </p>
              ))}
              <button type="button" className="viewer-panel__link" onClick={() => viewer.scrollActions.scrollToPage(pageIndex + 1)}>
                {t('viewer.panels.locateComment', 'Locate in document')}
              </button>
            </article>
          ))}
        </section>
      );
    });

  return (
    <SidePanelFrame id="comments" icon="message" title={t('viewer.panels.comments', 'Comments')} right={right} onClose={viewer.toggleCommentsSidebar} onSearch={setQuery}>
      {body}
    </SidePanelFrame>
  );
}
