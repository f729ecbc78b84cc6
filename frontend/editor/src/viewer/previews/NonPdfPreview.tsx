import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { formatFileSize } from '../../documents/intake/zipService';
import { isToolAvailable } from '../../workbench/toolRegistry/toolAvailability';
import { useMediaQuery } from '../../workbench/chrome/useNarrowScreen';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { MarkdownView } from './MarkdownView';
import { convertsToPdf, lineCount, parseDelimited, prettyJson, previewKind, sandboxedHtml, separatorFor, sortRows } from './previewModel';
import './previews.css';

/** The text of a file, read once per file. */
function useFileText(file: File): string | null {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    let cancelled = false;
    setText(null);
    file.text().then(
      (value) => !cancelled && setText(value),
      () => !cancelled && setText(''),
    );
    return () => {
      cancelled = true;
    };
  }, [file]);
  return text;
}

/** An object URL of the file, revoked when the file changes. */
function useObjectUrl(file: Blob | null): string | null {
  const url = useMemo(() => (file ? URL.createObjectURL(file) : null), [file]);
  useEffect(() => () => {
    if (url) URL.revokeObjectURL(url);
  }, [url]);
  return url;
}

function Frame({ stats, switches, action, children }: { stats?: ReactNode; switches?: ReactNode; action?: ReactNode; children: ReactNode }) {
  return (
    <div className="viewer-preview">
      <div className="viewer-preview__header">
        <span className="viewer-preview__stats" data-testid="viewer-preview-stats">{stats}</span>
        <span className="viewer-preview__switches">{switches}</span>
        {action}
      </div>
      <div className="viewer-preview__content">{children}</div>
    </div>
  );
}

function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange: (value: boolean) => void }) {
  return (
    <label className="viewer-preview__switch">
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}

function Lines({ text, numbered }: { text: string; numbered: boolean }) {
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  return (
    <pre className="viewer-preview__lines" data-testid="viewer-preview-text">
      {lines.map((line, i) => (
        <div key={i}>
          {numbered && <span className="viewer-preview__line-number">{i + 1}</span>}
          <span>{line}</span>
        </div>
      ))}
    </pre>
  );
}

function CsvTable({ file, action }: { file: File; action: ReactNode }) {
  const { t, i18n } = useTranslation();
  const text = useFileText(file);
  const [sort, setSort] = useState<{ column: number; ascending: boolean } | null>(null);
  const rows = useMemo(() => (text === null ? [] : parseDelimited(text, separatorFor(file.name))), [text, file.name]);
  const [header, ...body] = rows;
  const columns = Math.max(0, ...rows.map((r) => r.length));
  const sorted = useMemo(() => (sort ? sortRows(body, sort.column, sort.ascending) : body), [body, sort]);
  if (text === null) return <Frame action={action}>{t('viewer.preview.loading', 'Loading...')}</Frame>;
  if (rows.length === 0) return <Frame action={action}>{t('viewer.preview.empty', 'Empty file')}</Frame>;
  const name = (i: number) => header?.[i] || t('viewer.preview.column', 'Column {{index}}', { index: i + 1 });
  const stats = t('viewer.preview.tableStats', '{{rows}} rows · {{columns}} columns · {{size}}', {
    rows: body.length.toLocaleString(i18n.language),
    columns,
    size: formatFileSize(file.size),
  });
  return (
    <Frame
      stats={stats}
      action={action}
      switches={
        sort && (
          <button type="button" className="viewer-preview__badge" onClick={() => setSort(null)}>
            {t('viewer.preview.sortedBy', 'Sorted by: {{column}}', { column: name(sort.column) })} {sort.ascending ? '↑' : '↓'}
          </button>
        )
      }
    >
      <table className="viewer-preview__table" data-testid="viewer-preview-table">
        <thead>
          <tr>
            <th>#</th>
            {Array.from({ length: columns }, (_, i) => (
              <th key={i} title={name(i)}>
                <button type="button" onClick={() => setSort((s) => ({ column: i, ascending: s?.column === i ? !s.ascending : true }))}>
                  {name(i)}
                </button>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {sorted.map((row, r) => (
            <tr key={r}>
              <td>{r + 1}</td>
              {Array.from({ length: columns }, (_, i) => (
                <td key={i} title={row[i] ?? ''}>
                  {row[i] ?? ''}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </Frame>
  );
}

function JsonView({ file, action }: { file: File; action: ReactNode }) {
  const { t } = useTranslation();
  const text = useFileText(file);
  if (text === null) return <Frame action={action}>{t('viewer.preview.loading', 'Loading...')}</Frame>;
  const pretty = prettyJson(text);
  return (
    <Frame action={action} stats={formatFileSize(file.size)}>
      {pretty === null && (
        <div className="viewer-preview__warning" role="alert">
          {t('viewer.preview.invalidJson', 'Invalid JSON - showing raw content')}
        </div>
      )}
      <pre className="viewer-preview__code" data-testid="viewer-preview-json">{pretty ?? text}</pre>
    </Frame>
  );
}

function TextView({ file, markdown, action }: { file: File; markdown: boolean; action: ReactNode }) {
  const { t } = useTranslation();
  const text = useFileText(file);
  const [numbered, setNumbered] = useState(true);
  const [rendered, setRendered] = useState(true);
  if (text === null) return <Frame action={action}>{t('viewer.preview.loading', 'Loading...')}</Frame>;
  const stats = t('viewer.preview.textStats', '{{lines}} lines · {{size}}', { lines: lineCount(text), size: formatFileSize(file.size) });
  const raw = <Lines text={text} numbered={!markdown && numbered} />;
  return (
    <Frame
      stats={stats}
      action={action}
      switches={
        markdown ? (
          <Switch label={t('viewer.preview.renderMarkdown', 'Render markdown')} checked={rendered} onChange={setRendered} />
        ) : (
          <Switch label={t('viewer.preview.lineNumbers', 'Line numbers')} checked={numbered} onChange={setNumbered} />
        )
      }
    >
      {markdown && rendered ? <MarkdownView text={text} raw={raw} /> : raw}
    </Frame>
  );
}

const NARROW_HTML_QUERY = '(max-width: 1024px)';

function HtmlView({ file, action }: { file: File; action: ReactNode }) {
  const { t } = useTranslation();
  const text = useFileText(file);
  const narrow = useMediaQuery(NARROW_HTML_QUERY);
  const [shownAnyway, setShownAnyway] = useState(false);
  const page = useMemo(() => (text === null ? null : new Blob([sandboxedHtml(text)], { type: 'text/html' })), [text]);
  const url = useObjectUrl(page);
  const stats = t('viewer.preview.htmlStats', 'HTML preview - external resources may not load · {{size}}', { size: formatFileSize(file.size) });
  const show = !narrow || shownAnyway;
  return (
    <Frame
      stats={stats}
      action={action}
      switches={
        narrow &&
        shownAnyway && (
          <button type="button" onClick={() => setShownAnyway(false)}>
            {t('viewer.preview.hidePreview', 'Hide preview')}
          </button>
        )
      }
    >
      {!show ? (
        <div className="viewer-message">
          <p>{t('viewer.preview.htmlNarrow', 'HTML pages are laid out for desktop widths, so the preview is off by default here.')}</p>
          <button type="button" onClick={() => setShownAnyway(true)}>
            {t('viewer.preview.showAnyway', 'Show preview anyway')}
          </button>
        </div>
      ) : url ? (
        // No allow-* tokens: the page runs no script, opens no window, submits no form and stays in its own origin.
        <iframe className="viewer-preview__html" data-testid="viewer-preview-html" title={file.name} src={url} sandbox="" referrerPolicy="no-referrer" />
      ) : (
        t('viewer.preview.loading', 'Loading...')
      )}
    </Frame>
  );
}

function ImageView({ file, action }: { file: File; action: ReactNode }) {
  const url = useObjectUrl(file);
  return (
    <Frame action={action} stats={formatFileSize(file.size)}>
      {url && <img className="viewer-preview__image" data-testid="viewer-preview-image" src={url} alt={file.name} draggable={false} />}
    </Frame>
  );
}

/** A read-only preview of a file that is not a PDF, with a way to convert it when the conversion tool can. */
export function NonPdfPreview({ file }: { file: File }) {
  const { t } = useTranslation();
  const { toolAvailability, handleToolSelect } = useToolWorkflow();
  const kind = previewKind(file.name, file.type);
  const action =
    isToolAvailable(toolAvailability, 'convert') && convertsToPdf(file.name) ? (
      <button type="button" className="viewer-preview__convert" data-testid="viewer-preview-convert" onClick={() => handleToolSelect('convert')}>
        {t('viewer.preview.convert', 'Convert to PDF')}
      </button>
    ) : null;
  return (
    <div className="viewer-preview-host" data-testid="viewer-preview" data-kind={kind}>
      {kind === 'image' && <ImageView file={file} action={action} />}
      {kind === 'csv' && <CsvTable file={file} action={action} />}
      {kind === 'json' && <JsonView file={file} action={action} />}
      {(kind === 'text' || kind === 'markdown') && <TextView file={file} markdown={kind === 'markdown'} action={action} />}
      {kind === 'html' && <HtmlView file={file} action={action} />}
      {kind === 'unknown' && (
        <div className="viewer-message">
          <Icon name="file" size={32} />
          <p>{t('viewer.preview.unsupported', 'Preview not available for this file type')}</p>
          {action}
        </div>
      )}
    </div>
  );
}
