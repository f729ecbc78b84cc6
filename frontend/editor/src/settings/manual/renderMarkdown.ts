import MarkdownIt from 'markdown-it';
import { slugCounter } from './manualModel';

const md = new MarkdownIt({ html: false, linkify: true, typographer: false });
const escape = md.utils.escapeHtml;
const standardValidate = md.validateLink.bind(md);
// "doc:" links name manual pages; every other address passes the renderer's own check.
md.validateLink = (url: string) => url.startsWith('doc:') || standardValidate(url);

md.renderer.rules.fence = (tokens, idx) =>
  `<div class="manual-code"><button type="button" class="manual-code__copy" data-copy-code>{{COPY}}</button><pre><code>${escape(tokens[idx].content)}</code></pre></div>`;
md.renderer.rules.table_open = () => '<div class="manual-table"><table>';
md.renderer.rules.table_close = () => '</table></div>';
md.renderer.rules.image = (tokens, idx, options, _env, self) => {
  tokens[idx].attrJoin('class', 'manual-image');
  return self.renderToken(tokens, idx, options);
};
md.renderer.rules.link_open = (tokens, idx, options, _env, self) => {
  const token = tokens[idx];
  const href = token.attrGet('href') ?? '';
  if (href.startsWith('doc:')) {
    token.attrSet('href', `#${href.slice(4)}`);
    token.attrSet('data-doc-link', href.slice(4));
  } else if (/^https?:/i.test(href)) {
    token.attrSet('target', '_blank');
    token.attrSet('rel', 'noopener noreferrer');
  }
  return self.renderToken(tokens, idx, options);
};

/**
 * Renders one manual page: raw HTML shows as text, level 2 and 3 headings carry their slugs as ids, code blocks get
 * a copy button labelled `copyLabel`.
 */
export function renderManualPage(markdown: string, copyLabel: string): string {
  const tokens = md.parse(markdown, {});
  const next = slugCounter();
  tokens.forEach((token, i) => {
    if (token.type !== 'heading_open' || (token.tag !== 'h2' && token.tag !== 'h3')) return;
    const text = (tokens[i + 1]?.children ?? []).filter((c) => c.type === 'text' || c.type === 'code_inline').map((c) => c.content).join('');
    const clean = text.replace(/[`*_]/g, '').trim();
    if (clean) token.attrSet('id', next(clean));
  });
  return md.renderer.render(tokens, md.options, {}).split('{{COPY}}').join(escape(copyLabel));
}
