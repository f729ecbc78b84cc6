import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon, Modal } from '../../app/kit';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { useViewer } from '../context';
import { commentsStore, type EngineComments } from './commentsStore';
import { canEditComment, commentThreads, commentTypeOf, pagePointOf, shownAuthor, threadMatches, type AnnotationInfo, type CommentThread } from './panelsModel';
import { PanelMessage, SidePanelFrame } from './SidePanelFrame';

const FLASH_MS = 1600;

/** Flashes a yellow box over an annotation on its drawn page. */
function flashAnnotation(engine: EngineComments, annotation: AnnotationInfo) {
  const rect = engine.rectOf(annotation.id);
  const size = engine.pageSizes[annotation.pageIndex];
  const frame = document.querySelector<HTMLElement>(`[data-page-index="${annotation.pageIndex}"]`);
  if (!rect || !size || !frame) return;
  const scale = frame.clientWidth / size.width;
  const box = document.createElement('div');
  box.className = 'viewer-comment-flash';
  box.dataset.testid = 'viewer-comment-flash';
  Object.assign(box.style, {
    left: `${rect.x * scale}px`,
    top: `${rect.y * scale}px`,
    width: `${rect.width * scale}px`,
    height: `${rect.height * scale}px`,
  });
  frame.appendChild(box);
  setTimeout(() => box.remove(), FLASH_MS);
}

type Pending = { kind: 'delete'; annotation: AnnotationInfo } | { kind: 'clearAll' } | null;

function CommentCard({
  thread,
  engine,
  user,
  onLocate,
  onDelete,
  highlighted,
  startEditing = false,
}: {
  thread: CommentThread;
  engine: EngineComments;
  user: string | null;
  onLocate: () => void;
  onDelete: () => void;
  highlighted: boolean;
  startEditing?: boolean;
}) {
  const { t } = useTranslation();
  const { comment, replies } = thread;
  const [editing, setEditing] = useState(startEditing);
  const kind = commentTypeOf(comment);
  const [text, setText] = useState(comment.contents);
  const [reply, setReply] = useState('');
  const author = user || 'Guest';
  return (
    <article className={`viewer-comments__item${highlighted ? ' viewer-comments__item--highlighted' : ''}`} data-testid="viewer-comment" data-annotation-id={comment.id}>
      <header>
        <span className="viewer-comments__type" data-testid="viewer-comment-type" data-icon={kind.icon}>
          <Icon name={kind.icon} size={14} /> {kind.label(t)}
        </span>{' '}
        <strong>{shownAuthor(comment.author, user)}</strong>
        {comment.modified && <small> · {comment.modified.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' })}</small>}
      </header>
      {editing ? (
        <form
          className="viewer-panel__form"
          onSubmit={(e) => {
            e.preventDefault();
            engine.setContents(comment.pageIndex, comment.id, text, author);
            setEditing(false);
          }}
        >
          <textarea value={text} onChange={(e) => setText(e.target.value)} aria-label={t('viewer.panels.editComment', 'Edit')} />
          <div>
            <button type="submit">{t('viewer.panels.saveBookmark', 'Save')}</button>
            <button type="button" onClick={() => setEditing(false)}>{t('viewer.panels.cancel', 'Cancel')}</button>
          </div>
        </form>
      ) : (
        <p>{comment.contents || replies[0]?.contents}</p>
      )}
      {replies.map((r) => (
        <p key={r.id} className="viewer-comments__reply">
          <strong>{shownAuthor(r.author, user)}</strong> {r.contents}
        </p>
      ))}
      <form
        className="viewer-comments__reply-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (!reply.trim()) return;
          engine.reply(comment, reply.trim(), author);
          setReply('');
        }}
      >
        <input value={reply} onChange={(e) => setReply(e.target.value)} placeholder={t('viewer.panels.reply', 'Reply')} aria-label={t('viewer.panels.reply', 'Reply')} />
      </form>
      <div className="viewer-comments__actions">
        <button type="button" className="viewer-panel__link" onClick={onLocate}>
          {t('viewer.panels.locateComment', 'Locate in document')}
        </button>
        {canEditComment(comment.author, user) && !editing && (
          <button type="button" className="viewer-panel__link" onClick={() => setEditing(true)}>
            {t('viewer.panels.editComment', 'Edit')}
          </button>
        )}
        <button type="button" className="viewer-panel__link" onClick={onDelete}>
          {t('viewer.panels.deleteComment', 'Delete')}
        </button>
      </div>
    </article>
  );
}

/** The comments of the shown document by page, with replies; they can be located, edited, answered and removed. */
export function CommentsPanel({ right }: { right: number }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { displayName } = useAccountSession();
  const engine = useSyncExternalStore(commentsStore.subscribe, commentsStore.get, commentsStore.get);
  const [query, setQuery] = useState('');
  const [pending, setPending] = useState<Pending>(null);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const [placing, setPlacing] = useState(false);
  const [placed, setPlaced] = useState<string | null>(null);
  const { readerMode } = useToolWorkflow();
  const pages = useMemo(() => commentThreads(engine?.annotations ?? []), [engine]);

  const locate = (annotation: AnnotationInfo) => {
    viewer.scrollActions.scrollToPage(annotation.pageIndex + 1);
    if (engine) setTimeout(() => flashAnnotation(engine, annotation), 400);
  };

  // A request from elsewhere (an annotation tool) to show a comment: scroll to it, highlight or focus it, then clear it.
  const request = viewer.highlightCommentRequest;
  const { clearHighlightCommentRequest } = viewer;
  useEffect(() => {
    if (!request || !engine) return;
    const target = engine.annotations.find((a) => a.id === request.annotationId);
    if (target) {
      if (request.action === 'highlight') locate(target);
      else viewer.scrollActions.scrollToPage(target.pageIndex + 1);
      setHighlighted(target.id);
      document.querySelector<HTMLElement>(`[data-annotation-id="${CSS.escape(target.id)}"]`)?.scrollIntoView({ block: 'nearest' });
    }
    clearHighlightCommentRequest();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request, engine, clearHighlightCommentRequest]);

  // Placing a new comment: the next click on a page puts an empty note there and opens it for typing; Escape cancels.
  useEffect(() => {
    if (!placing || !engine) return;
    const onClick = (e: MouseEvent) => {
      const frame = (e.target as Element | null)?.closest<HTMLElement>('[data-page-index]');
      const pageIndex = Number(frame?.dataset.pageIndex);
      const size = engine.pageSizes[pageIndex];
      if (!frame || !size) return;
      e.preventDefault();
      e.stopPropagation();
      const box = frame.getBoundingClientRect();
      const id = engine.addComment(pageIndex, pagePointOf(e.clientX - box.left, e.clientY - box.top, box.width, size.width), displayName || 'Guest');
      setPlacing(false);
      setPlaced(id);
      setHighlighted(id);
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && setPlacing(false);
    document.addEventListener('click', onClick, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('click', onClick, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [placing, engine, displayName]);

  const confirmDelete = (annotation: AnnotationInfo, commentOnly: boolean) => {
    if (!engine) return;
    if (commentOnly) engine.removeComment(annotation.pageIndex, annotation.id);
    else engine.remove(annotation.pageIndex, annotation.id);
    setPending(null);
  };
  const clearAll = () => {
    if (!engine) return;
    for (const threads of pages.values())
      for (const { comment, replies } of threads) {
        for (const r of replies) engine.remove(r.pageIndex, r.id);
        engine.removeComment(comment.pageIndex, comment.id);
      }
    setPending(null);
  };

  let body;
  if (!engine) body = <PanelMessage role="status">{t('viewer.panels.commentsLoading', 'Loading comments...')}</PanelMessage>;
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
          {shown.map((thread) => (
            <CommentCard
              key={thread.comment.id}
              thread={thread}
              engine={engine}
              user={displayName}
              highlighted={highlighted === thread.comment.id}
              startEditing={placed === thread.comment.id}
              onLocate={() => locate(thread.comment)}
              onDelete={() => {
                const a = thread.comment;
                // An annotation that only exists as a comment goes at once; one with a mark asks what to remove.
                if (a.subtype === 'TEXT' || a.subtype === 'FREETEXT') engine.remove(a.pageIndex, a.id);
                else setPending({ kind: 'delete', annotation: a });
              }}
            />
          ))}
        </section>
      );
    });

  return (
    <SidePanelFrame
      id="comments"
      icon="message"
      title={t('viewer.panels.comments', 'Comments')}
      right={right}
      onClose={viewer.toggleCommentsSidebar}
      onSearch={setQuery}
      actions={
        <>
          {!readerMode && engine && !placing && (
            <button type="button" className="viewer-panel__link" data-testid="viewer-comment-add" onClick={() => setPlacing(true)}>
              {t('viewer.panels.addComment', 'Add comment')}
            </button>
          )}
          {pages.size > 0 && (
            <button type="button" className="viewer-panel__link" onClick={() => setPending({ kind: 'clearAll' })}>
              {t('viewer.panels.clearComments', 'Clear all comments')}
            </button>
          )}
        </>
      }
    >
      {placing && (
        <p className="viewer-comments__placing" role="status" data-testid="viewer-comment-placing">
          {t('viewer.panels.placeComment', 'Click a page to place…')}{' '}
          <button type="button" className="viewer-panel__link" onClick={() => setPlacing(false)}>
            ({t('viewer.panels.cancelPlacing', 'cancel')})
          </button>
        </p>
      )}
      {body}
      <Modal
        open={pending?.kind === 'delete'}
        onClose={() => setPending(null)}
        title={t('viewer.panels.removeCommentTitle', 'Remove annotation from comments?')}
        footer={
          pending?.kind === 'delete' && (
            <>
              <button type="button" onClick={() => confirmDelete(pending.annotation, true)}>
                {t('viewer.panels.removeCommentOnly', 'Remove comment only')}
              </button>
              <button type="button" onClick={() => confirmDelete(pending.annotation, false)}>
                {t('viewer.panels.deleteAnnotationAndComment', 'Delete annotation & comment')}
              </button>
            </>
          )
        }
      >
        {t('viewer.panels.removeCommentBody', 'This annotation has a comment attached. You can remove just the comment from the sidebar while keeping the annotation, or delete everything.')}
      </Modal>
      <Modal
        open={pending?.kind === 'clearAll'}
        onClose={() => setPending(null)}
        title={t('viewer.panels.clearCommentsTitle', 'Clear all comments?')}
        footer={
          <>
            <button type="button" onClick={() => setPending(null)}>{t('viewer.panels.cancel', 'Cancel')}</button>
            <button type="button" onClick={clearAll}>{t('viewer.panels.clearComments', 'Clear all comments')}</button>
          </>
        }
      >
        {t('viewer.panels.clearCommentsBody', 'This removes comments and replies from the sidebar while keeping any attached annotations in the document.')}
      </Modal>
    </SidePanelFrame>
  );
}
