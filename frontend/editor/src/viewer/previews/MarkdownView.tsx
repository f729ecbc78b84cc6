import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternalTab } from '../../desktop/openExternalTab';

type Renderer = (text: string, copyLabel: string) => string;

const LINK_SCHEMES = /^(https?|ircs?|mailto|xmpp):/i;

/** Loads the Markdown renderer: GitHub-style tables, strikethrough, task lists, autolinks and footnotes; raw HTML is
 *  shown as text and links keep to web, chat and mail addresses. */
async function loadRenderer(): Promise<Renderer> {
  const [{ default: MarkdownIt }, { default: footnote }, { default: taskLists }] = await Promise.all([
    import('markdown-it'),
    import('markdown-it-footnote'),
    import('markdown-it-task-lists'),
  ]);
  const md = new MarkdownIt({ html: false, linkify: true, typographer: false })// The plugins' own type packages describe an older renderer; they work on this one.
    .use(footnote as never)
    .use(taskLists as never);
  // In-page anchors (footnotes) stay; every other address must name one of the allowed schemes.
  md.validateLink = (url: string) => url.startsWith('#') || LINK_SCHEMES.test(url.trim());
  const escape = md.utils.escapeHtml;
  md.renderer.rules.fence = (tokens, idx) =>
    `<div class="viewer-markdown__code"><button type="button" data-copy-code>{{COPY}}</button><pre><code>${escape(tokens[idx].content)}</code></pre></div>`;
  md.renderer.rules.table_open = () => '<div class="viewer-markdown__table"><table>';
  md.renderer.rules.table_close = () => '</table></div>';
  return (text, copyLabel) => md.render(text).split('{{COPY}}').join(escape(copyLabel));
}

let renderer: Promise<Renderer> | null = null;

/** Markdown rendered on a white page; while the renderer loads, or when it fails, the raw text shows. */
export function MarkdownView({ text, raw }: { text: string; raw: React.ReactNode }) {
  const { t } = useTranslation();
  const [render, setRender] = useState<Renderer | null>(null);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const page = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    let cancelled = false;
    renderer ??= loadRenderer();
    renderer.then(
      (fn) => !cancelled && setRender(() => fn),
      (error: unknown) => {
        console.error('[MarkdownPreview] The renderer did not load:', error);
        renderer = null;
        if (!cancelled) setFailed(true);
      },
    );
    return () => {
      cancelled = true;
    };
  }, [attempt]);

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    const copy = target.closest('[data-copy-code]') as HTMLButtonElement | null;
    if (copy) {
      const code = copy.parentElement?.querySelector('code')?.textContent ?? '';
      void navigator.clipboard?.writeText(code).catch(() => undefined);
      copy.textContent = t('viewer.preview.copied', 'Copied');
      setTimeout(() => (copy.textContent = t('viewer.preview.copy', 'Copy')), 1500);
      return;
    }
    const link = target.closest('a');
    if (!link) return;
    event.preventDefault();
    const href = link.getAttribute('href') ?? '';
    if (href.startsWith('#')) page.current?.querySelector(`[id="${CSS.escape(decodeURIComponent(href.slice(1)))}"]`)?.scrollIntoView();
    else openExternalTab(href);
  };

  if (!render)
    return (
      <>
        {failed && (
          <div className="viewer-preview__warning" role="alert">
            <button
              type="button"
              onClick={() => {
                setFailed(false);
                setAttempt((n) => n + 1);
              }}
            >
              {t('viewer.preview.tryAgain', 'Try Again')}
            </button>
          </div>
        )}
        {raw}
      </>
    );
  return (
    <div
      ref={page}
      className="viewer-markdown"
      data-testid="viewer-markdown"
      onClick={onClick}
      // The renderer escapes raw HTML and refuses other link schemes, so its output carries no markup of the file.
      dangerouslySetInnerHTML={{ __html: render(text, t('viewer.preview.copy', 'Copy')) }}
    />
  );
}
