import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { EmptyState } from '../../app/kit';
import { openExternalTab } from '../../desktop/openExternalTab';
import { MANUAL } from './manualDocument';
import { activePageId, extractHeadings, holdsActive, navTree, type ManualDocument, type NavNode } from './manualModel';
import { renderManualPage } from './renderMarkdown';
import './manual.css';

const COPIED_MS = 1_500;
/** A heading counts as current while it lies in the top 30 % of the content. */
const HEADING_ZONE = '0px 0px -70% 0px';

function NavSection({ node, activeSection, activeId, toggled, onToggle, onChoose }: {
  node: NavNode;
  activeSection: string | undefined;
  activeId: string;
  toggled: Record<string, boolean>;
  onToggle: (id: string, open: boolean) => void;
  onChoose: (id: string) => void;
}) {
  const { section } = node;
  const always = section.id === 'overview';
  const open = always || (toggled[section.id] ?? holdsActive(section.id, activeSection));
  return (
    <div className="manual-nav__section" data-testid={`manual-section-${section.id}`} data-open={open}>
      {always ? (
        <h2 className="manual-nav__heading">{section.label}</h2>
      ) : (
        <button type="button" className="manual-nav__toggle" aria-expanded={open} onClick={() => onToggle(section.id, !open)}>
          <span className="manual-nav__marker" aria-hidden="true">▸</span>
          <span>{section.label}</span>
          <span className="manual-nav__count">{section.items.length}</span>
        </button>
      )}
      {open && (
        <>
          <ul className="manual-nav__items">
            {section.items.map((item) => (
              <li key={item.id}>
                <a
                  href={`#${item.id}`}
                  className="manual-nav__item"
                  aria-current={item.id === activeId ? 'page' : undefined}
                  ref={item.id === activeId ? (el) => el?.scrollIntoView?.({ block: 'nearest' }) : undefined}
                  onClick={(e) => {
                    e.preventDefault();
                    onChoose(item.id);
                  }}
                >
                  {item.label}
                  {item.badge && <span className={`manual-badge manual-badge--${item.badge === 'New' ? 'success' : 'info'}`}>{item.badge}</span>}
                </a>
              </li>
            ))}
          </ul>
          {node.children.map((child) => (
            <NavSection key={child.section.id} node={child} activeSection={activeSection} activeId={activeId} toggled={toggled} onToggle={onToggle} onChoose={onChoose} />
          ))}
        </>
      )}
    </div>
  );
}

/** The user manual: a navigation column, the page, and the page's headings. */
export default function DeveloperDocs({ manual = MANUAL }: { manual?: ManualDocument }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { hash } = useLocation();
  const activeId = activePageId(manual, hash);
  const page = activeId ? manual.docs[activeId] : undefined;
  const [toggled, setToggled] = useState<Record<string, boolean>>({});
  const [navOpen, setNavOpen] = useState(false);
  const [activeHeading, setActiveHeading] = useState<string | null>(null);
  const content = useRef<HTMLDivElement | null>(null);
  const tree = useMemo(() => navTree(manual.nav), [manual]);
  const headings = useMemo(() => (page ? extractHeadings(page.markdown) : []), [page]);
  const copyLabel = t('viewer.preview.copy', 'Copy');
  const html = useMemo(() => (page ? renderManualPage(page.markdown, copyLabel) : ''), [page, copyLabel]);

  const choose = (id: string) => {
    navigate({ hash: `#${id}` });
    setNavOpen(false);
    content.current?.scrollTo?.({ top: 0 });
  };

  useEffect(() => {
    setActiveHeading(headings[0]?.slug ?? null);
    const root = content.current;
    if (!root || headings.length === 0 || typeof IntersectionObserver === 'undefined') return;
    const seen = new Set<string>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) (e.isIntersecting ? seen.add(e.target.id) : seen.delete(e.target.id));
        const first = headings.find((h) => seen.has(h.slug));
        if (first) setActiveHeading(first.slug);
      },
      { root, rootMargin: HEADING_ZONE },
    );
    for (const h of headings) {
      const el = root.querySelector(`[id="${CSS.escape(h.slug)}"]`);
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, [headings, html]);

  if (!page || manual.nav.length === 0) {
    return (
      <div className="manual" data-testid="manual">
        <EmptyState title={t('manual.unavailable', 'Docs unavailable')} description={t('manual.unavailableText', 'The documentation index could not be loaded.')} />
      </div>
    );
  }
  const section = manual.nav.find((s) => s.id === page.section);

  const onContentClick = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    const copy = target.closest<HTMLButtonElement>('[data-copy-code]');
    if (copy) {
      const code = (copy.parentElement?.querySelector('code')?.textContent ?? '').replace(/\n$/, '');
      navigator.clipboard?.writeText(code).then(
        () => {
          copy.textContent = `✓ ${t('common.copied', 'Copied!')}`;
          setTimeout(() => (copy.textContent = copyLabel), COPIED_MS);
        },
        () => undefined,
      );
      return;
    }
    const link = target.closest<HTMLAnchorElement>('a');
    if (!link) return;
    const docId = link.dataset.docLink;
    if (docId !== undefined) {
      event.preventDefault();
      choose(docId);
    } else if (link.target === '_blank') {
      event.preventDefault();
      openExternalTab(link.href);
    }
  };

  const scrollToHeading = (slug: string) => {
    const root = content.current;
    const el = root?.querySelector<HTMLElement>(`[id="${CSS.escape(slug)}"]`);
    if (!root || !el) return;
    root.scrollTo?.({ top: el.getBoundingClientRect().top - root.getBoundingClientRect().top + root.scrollTop, behavior: 'smooth' });
    setActiveHeading(slug);
  };

  return (
    <div className="manual" data-testid="manual">
      <button type="button" className="manual__browse" aria-expanded={navOpen} onClick={() => setNavOpen(!navOpen)}>
        ☰ {t('manual.browse', 'Browse docs')}
      </button>
      <nav className="manual-nav" data-open={navOpen} aria-label={t('manual.navigation', 'Manual')} data-testid="manual-nav">
        {tree.map((node) => (
          <NavSection
            key={node.section.id}
            node={node}
            activeSection={page.section}
            activeId={page.id}
            toggled={toggled}
            onToggle={(id, open) => setToggled((m) => ({ ...m, [id]: open }))}
            onChoose={choose}
          />
        ))}
      </nav>
      <div className="manual-content" ref={content} onClick={onContentClick}>
        <section id={page.id} className="manual-page-body" data-testid="manual-page-body">
          {section && <p className="manual-page-body__eyebrow">{section.label}</p>}
          <h1 className="manual-page-body__title">{page.title}</h1>
          {page.description && <p className="manual-page-body__lead">{page.description}</p>}
          <div className="manual-markdown" dangerouslySetInnerHTML={{ __html: html }} />
          {page.editUrl && (
            <a href={page.editUrl} target="_blank" rel="noopener noreferrer">
              {t('manual.viewSource', 'View source on GitHub')}
            </a>
          )}
        </section>
      </div>
      {headings.length > 0 && (
        <aside className="manual-toc" data-testid="manual-toc">
          <h2 className="manual-toc__title">{t('manual.onThisPage', 'On this page')}</h2>
          <ul>
            {headings.map((h) => (
              <li key={h.slug} className={`manual-toc__item manual-toc__item--h${h.level}`}>
                <button type="button" aria-current={h.slug === activeHeading ? 'location' : undefined} onClick={() => scrollToHeading(h.slug)}>
                  {h.text}
                </button>
              </li>
            ))}
          </ul>
        </aside>
      )}
    </div>
  );
}
