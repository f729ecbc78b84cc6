// The document information tool: the panel with its index and downloads, and the report view in the workbench.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { Button, Icon } from '../../app/kit';
import { useViewScopedFiles } from '../../documents';
import { useOptionalNavigationActions } from '../../workbench/navigation/NavigationContext';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { useEndpointEnabled } from '../../workbench/toolRegistry/endpointQueries';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { createToolFlow } from '../shared/createToolFlow';
import {
  SECTIONS,
  buildSummary,
  section,
  valueText,
  type InfoData,
  type PdfInfoFileResult,
  type SectionId,
} from './pdfInfoReport';
import { useGetPdfInfoOperation } from './useGetPdfInfoOperation';
import '../content/contentTools.css';
import './pdfInfo.css';

export const INFO_VIEW_ID = 'getPdfInfoReport';
const INFO_WORKBENCH = `custom:${INFO_VIEW_ID}` as const;

export interface PdfInfoViewData {
  generatedAt: number;
  entries: PdfInfoFileResult[];
  scrollTo?: { anchor: string; at: number };
}

const sectionTitle = (id: SectionId | 'summary', t: TFunction): string =>
  ({
    summary: t('getPdfInfo.sections.summary', 'Summary'),
    metadata: t('getPdfInfo.sections.metadata', 'Metadata'),
    formFields: t('getPdfInfo.sections.formFields', 'Form Fields'),
    basicInfo: t('getPdfInfo.sections.basicInfo', 'Basic Info'),
    documentInfo: t('getPdfInfo.sections.documentInfo', 'Document Info'),
    compliance: t('getPdfInfo.sections.compliance', 'Compliance'),
    encryption: t('getPdfInfo.sections.encryption', 'Encryption'),
    permissions: t('getPdfInfo.sections.permissions', 'Permissions'),
    toc: t('getPdfInfo.sections.toc', 'Table of Contents'),
    other: t('getPdfInfo.sections.other', 'Other'),
    perPage: t('getPdfInfo.sections.perPage', 'Per Page Info'),
  })[id];

const anchorOf = (fileIndex: number, id: string) => `pdfinfo-${fileIndex}-${id}`;

function KeyValues({ value }: { value: unknown }) {
  const { t } = useTranslation();
  const entries = value && typeof value === 'object' && !Array.isArray(value) ? Object.entries(value as Record<string, unknown>) : [];
  if (entries.length === 0) return <p className="pdfinfo__none">{t('getPdfInfo.noneDetected', 'None detected')}</p>;
  return (
    <dl className="pdfinfo__kv">
      {entries.map(([k, v]) => (
        <div key={k} className="pdfinfo__kvrow">
          <dt>{k}</dt>
          <dd className="ph-no-capture">{valueText(v)}</dd>
        </div>
      ))}
    </dl>
  );
}

function TextList({ value, render }: { value: unknown; render?: (item: unknown) => ReactNode }) {
  const { t } = useTranslation();
  if (!Array.isArray(value) || value.length === 0) return <p className="pdfinfo__none">{t('getPdfInfo.noneDetected', 'None detected')}</p>;
  return (
    <ul className="pdfinfo__list">
      {value.map((item, i) => (
        <li key={i} className="ph-no-capture">
          {render ? render(item) : valueText(item)}
        </li>
      ))}
    </ul>
  );
}

const field = (item: unknown, key: string): unknown => (item && typeof item === 'object' ? (item as Record<string, unknown>)[key] : undefined);

function FileEntry({ item, unnamed }: { item: unknown; unnamed: string }) {
  const { t } = useTranslation();
  if (typeof item === 'string') return <>{item}</>;
  const name = field(item, 'Name');
  const created = field(item, 'CreationDate');
  const modified = field(item, 'ModificationDate');
  const size = field(item, 'FileSize');
  return (
    <>
      <strong>{name ? String(name) : unnamed}</strong>
      {created ? <span> {t('getPdfInfo.other.created', 'Created: {{date}}', { date: String(created) })}</span> : null}
      {modified ? <span> {t('getPdfInfo.other.modified', 'Modified: {{date}}', { date: String(modified) })}</span> : null}
      {size !== undefined && size !== null ? <span> {t('getPdfInfo.other.size', '({{size}} bytes)', { size: String(size) })}</span> : null}
    </>
  );
}

function OtherSection({ value }: { value: unknown }) {
  const { t } = useTranslation();
  const get = (k: string) => field(value, k);
  const xmp = get('XMPMetadata');
  return (
    <div className="pdfinfo__other">
      <h4>{t('getPdfInfo.other.attachments', 'Attachments')}</h4>
      <TextList value={get('Attachments')} render={(i) => <FileEntry item={i} unnamed={t('getPdfInfo.other.unnamedAttachment', 'Unnamed attachment')} />} />
      <h4>{t('getPdfInfo.other.embeddedFiles', 'Embedded Files')}</h4>
      <TextList value={get('EmbeddedFiles')} render={(i) => <FileEntry item={i} unnamed={t('getPdfInfo.other.unnamedFile', 'Unnamed file')} />} />
      <h4>{t('getPdfInfo.other.javaScript', 'JavaScript')}</h4>
      <TextList value={get('JavaScript')} />
      <h4>{t('getPdfInfo.other.layers', 'Layers')}</h4>
      <TextList value={get('Layers')} />
      <h4>{t('getPdfInfo.other.structureTree', 'Structure Tree')}</h4>
      {get('StructureTree') === undefined || get('StructureTree') === null ? (
        <p className="pdfinfo__none">{t('getPdfInfo.noneDetected', 'None detected')}</p>
      ) : (
        <p>{valueText(get('StructureTree'))}</p>
      )}
      <h4>{t('getPdfInfo.other.xmp', 'XMP Metadata')}</h4>
      {xmp ? <pre className="pdfinfo__pre ph-no-capture">{String(xmp)}</pre> : <p className="pdfinfo__none">{t('getPdfInfo.noneDetected', 'None detected')}</p>}
    </div>
  );
}

const fontText = (f: unknown, t: TFunction) => {
  const name = field(f, 'Name') ? String(field(f, 'Name')) : t('getPdfInfo.unknown', 'Unknown');
  return field(f, 'IsEmbedded') === true ? `${name} ${t('getPdfInfo.embedded', '(embedded)')}` : name;
};

function PerPageSection({ value }: { value: unknown }) {
  const { t } = useTranslation();
  const pages = value && typeof value === 'object' ? Object.entries(value as Record<string, unknown>) : [];
  if (pages.length === 0) return <p className="pdfinfo__none">{t('getPdfInfo.noneDetected', 'None detected')}</p>;
  return (
    <div className="pdfinfo__pages">
      {pages.map(([name, page]) => {
        const facts: Record<string, unknown> = {};
        for (const k of ['Size', 'Rotation', 'Page Orientation', 'MediaBox', 'CropBox', 'BleedBox', 'TrimBox', 'ArtBox', 'Text Characters Count', 'Links', 'Annotations', 'Multimedia', 'XObjectCounts']) {
          const v = field(page, k);
          if (v !== undefined) facts[k] = v;
        }
        const images = field(page, 'Images');
        return (
          <details key={name} className="pdfinfo__page" data-testid="pdfinfo-page">
            <summary>{name}</summary>
            <KeyValues value={facts} />
            <h5>{t('getPdfInfo.perPage.fonts', 'Fonts')}</h5>
            <TextList value={field(page, 'Fonts')} render={(f) => fontText(f, t)} />
            <h5>{t('getPdfInfo.perPage.images', 'Images')}</h5>
            {typeof images === 'number' ? (
              <p>{images}</p>
            ) : (
              <TextList
                value={images}
                render={(img) => {
                  const n = field(img, 'Name');
                  const w = field(img, 'Width');
                  const h = field(img, 'Height');
                  return `${n ? String(n) : t('getPdfInfo.perPage.image', 'Image')}${w && h ? ` (${String(w)}×${String(h)})` : ''}`;
                }}
              />
            )}
          </details>
        );
      })}
    </div>
  );
}

function SummaryBlock({ data }: { data: InfoData }) {
  const { t } = useTranslation();
  const s = buildSummary(data);
  const none = t('getPdfInfo.none', 'None');
  const row = (label: string, value: ReactNode) => (
    <div className="pdfinfo__kvrow">
      <dt>{label}</dt>
      <dd className="ph-no-capture">{value ?? '-'}</dd>
    </div>
  );
  const title = s.title ? `"${s.title}"` : t('getPdfInfo.summary.untitled', 'an untitled document');
  const permissions =
    s.permissions.kind === 'all'
      ? t('getPdfInfo.summary.permissions.all', 'All Permissions Allowed')
      : s.permissions.kind === 'count'
        ? t('getPdfInfo.summary.permissions.count', '{{count}} restrictions', { count: s.permissions.count })
        : t('getPdfInfo.summary.permissions.some', 'Some permissions restricted');
  const compliance =
    s.compliance.kind === 'none'
      ? t('getPdfInfo.summary.compliance.none', 'No Compliance Standards')
      : s.compliance.kind === 'passed'
        ? t('getPdfInfo.summary.compliance.passed', '{{standards}} compliant', { standards: s.compliance.standards.join(', ') })
        : t('getPdfInfo.summary.compliance.failed', 'Standards verified ({{failed}} failed)', { failed: s.compliance.failed });
  const count = (n: number | null) => (n && n > 0 ? n : none);
  return (
    <div className="pdfinfo__summary" data-testid="pdfinfo-summary">
      <h4>{t('getPdfInfo.summary.basic', 'Basic Information')}</h4>
      <dl className="pdfinfo__kv">
        {row(t('getPdfInfo.summary.pages', 'Pages'), s.pages)}
        {row(t('getPdfInfo.summary.fileSize', 'File Size'), s.fileSize)}
        {row(t('getPdfInfo.summary.version', 'PDF Version'), s.version)}
        {row(t('getPdfInfo.summary.language', 'Language'), s.language)}
      </dl>
      <h4>{t('getPdfInfo.summary.document', 'Document Information')}</h4>
      <dl className="pdfinfo__kv">
        {row(t('getPdfInfo.summary.title', 'Title'), s.title)}
        {row(t('getPdfInfo.summary.author', 'Author'), s.author)}
        {row(t('getPdfInfo.summary.created', 'Created'), s.created)}
        {row(t('getPdfInfo.summary.modified', 'Modified'), s.modified)}
      </dl>
      <p className="pdfinfo__overview ph-no-capture" data-testid="pdfinfo-overview">
        {t('getPdfInfo.summary.overview.text', 'This is a {{pages}}-page PDF titled {{title}} created by {{author}} (PDF version {{version}}).', {
          pages: s.pages ?? '?',
          title,
          author: s.author ?? t('getPdfInfo.summary.unknownAuthor', 'Unknown Author'),
          version: s.version ?? '?',
          interpolation: { escapeValue: false },
        })}
      </p>
      <dl className="pdfinfo__kv">
        {row(
          t('getPdfInfo.summary.security', 'Security Status'),
          s.encrypted
            ? t('getPdfInfo.summary.encrypted', 'Encrypted PDF - Password protection present')
            : t('getPdfInfo.summary.unencrypted', 'Unencrypted PDF - No password protection'),
        )}
        {row(t('getPdfInfo.sections.permissions', 'Permissions'), permissions)}
        {row(t('getPdfInfo.sections.compliance', 'Compliance'), <span data-testid="pdfinfo-compliance">{compliance}</span>)}
      </dl>
      <h4>{t('getPdfInfo.summary.technical', 'Technical')}</h4>
      <dl className="pdfinfo__kv">
        {row(t('getPdfInfo.perPage.images', 'Images'), count(s.images))}
        {row(
          t('getPdfInfo.perPage.fonts', 'Fonts'),
          s.fonts ? t('getPdfInfo.summary.fontsCount', '{{total}} ({{embedded}} embedded)', { total: s.fonts.total, embedded: s.fonts.embedded }) : none,
        )}
        {row(t('getPdfInfo.sections.formFields', 'Form Fields'), count(s.formFields))}
        {row(t('getPdfInfo.other.embeddedFiles', 'Embedded Files'), count(s.embeddedFiles))}
        {row(t('getPdfInfo.other.javaScript', 'JavaScript'), count(s.javaScript))}
        {row(t('getPdfInfo.other.layers', 'Layers'), count(s.layers))}
        {row(t('getPdfInfo.summary.bookmarks', 'Bookmarks'), count(s.bookmarks))}
        {row(t('getPdfInfo.summary.multimedia', 'Multimedia'), count(s.multimedia))}
      </dl>
    </div>
  );
}

function SectionBody({ id, data }: { id: SectionId; data: InfoData }) {
  const { t } = useTranslation();
  const value = section(data, id);
  if (id === 'other') return <OtherSection value={value} />;
  if (id === 'perPage') return <PerPageSection value={value} />;
  if (id === 'toc') {
    const walk = (nodes: unknown): ReactNode =>
      Array.isArray(nodes) && nodes.length > 0 ? (
        <ul className="pdfinfo__list">
          {nodes.map((n, i) => (
            <li key={i} className="ph-no-capture">
              {valueText(field(n, 'Title'))}
              {field(n, 'PageNumber') != null ? ` (${String(field(n, 'PageNumber'))})` : ''}
              {walk(field(n, 'Children'))}
            </li>
          ))}
        </ul>
      ) : null;
    return Array.isArray(value) && value.length > 0 ? <>{walk(value)}</> : <p className="pdfinfo__none">{t('getPdfInfo.noneDetected', 'None detected')}</p>;
  }
  if (Array.isArray(value)) return <TextList value={value} />;
  return <KeyValues value={value} />;
}

/** The report: per file its summary and every section, each with an anchor the index jumps to. */
export function PdfInfoReportView({ data }: { data: PdfInfoViewData | null }) {
  const { t } = useTranslation();
  const root = useRef<HTMLDivElement>(null);
  const [flash, setFlash] = useState<string | null>(null);
  const scrollTo = data?.scrollTo;
  useEffect(() => {
    if (!scrollTo) return;
    const el = root.current?.querySelector<HTMLElement>(`#${CSS.escape(scrollTo.anchor)}`);
    if (!el) return;
    const container = root.current!;
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    const top = el.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop - 4 * rem;
    container.scrollTo?.({ top: Math.max(0, top), behavior: 'smooth' });
    setFlash(scrollTo.anchor);
    const timer = setTimeout(() => setFlash(null), 1500);
    return () => clearTimeout(timer);
  }, [scrollTo]);
  if (!data) return null;
  return (
    <div className="pdfinfo" ref={root} data-testid="pdfinfo-report">
      <h2>{t('getPdfInfo.report.shortTitle', 'PDF Information')}</h2>
      {data.entries.map((entry, fi) => (
        <article key={`${entry.fileId}-${fi}`} className="pdfinfo__file">
          <header className="pdfinfo__filehead">
            {entry.thumbnailUrl && <img src={entry.thumbnailUrl} alt="" className="pdfinfo__thumb" />}
            <h3 className="ph-no-capture">{entry.fileName}</h3>
          </header>
          {entry.error ? (
            <div className="content-error" role="alert">{entry.error}</div>
          ) : (
            <>
              <section id={anchorOf(fi, 'summary')} className={`pdfinfo__section${flash === anchorOf(fi, 'summary') ? ' is-flash' : ''}`}>
                <h3>{sectionTitle('summary', t)}</h3>
                <SummaryBlock data={entry.data} />
              </section>
              {SECTIONS.map((s) => (
                <section
                  key={s.id}
                  id={anchorOf(fi, s.id)}
                  data-testid={`pdfinfo-section-${s.id}`}
                  className={`pdfinfo__section${flash === anchorOf(fi, s.id) ? ' is-flash' : ''}`}
                >
                  <h3>{sectionTitle(s.id, t)}</h3>
                  <SectionBody id={s.id} data={entry.data} />
                </section>
              ))}
            </>
          )}
        </article>
      ))}
    </div>
  );
}

export default function GetPdfInfoPanel(_props: ToolPanelProps) {
  const { t } = useTranslation();
  const op = useGetPdfInfoOperation();
  const files = useViewScopedFiles();
  const { enabled } = useEndpointEnabled('get-info-on-pdf');
  const workflow = useToolWorkflow();
  const nav = useOptionalNavigationActions();
  const { registerCustomWorkbenchView, unregisterCustomWorkbenchView, setCustomWorkbenchViewData } = workflow;
  const label = t('getPdfInfo.report.shortTitle', 'PDF Information');

  useEffect(() => {
    registerCustomWorkbenchView({ id: INFO_VIEW_ID, workbenchId: INFO_WORKBENCH, label, icon: <Icon name="file-pdf" />, component: PdfInfoReportView as never });
    return () => unregisterCustomWorkbenchView(INFO_VIEW_ID);
  }, [label, registerCustomWorkbenchView, unregisterCustomWorkbenchView]);

  const generatedAt = op.results[0]?.summaryGeneratedAt ?? null;
  const shown = useRef<number | null>(null);
  useEffect(() => {
    setCustomWorkbenchViewData(INFO_VIEW_ID, generatedAt === null ? null : { generatedAt, entries: op.results });
    // New results switch the workbench to the report while this tool is selected.
    if (generatedAt !== null && shown.current !== generatedAt && workflow.selectedToolKey === 'getPdfInfo') {
      shown.current = generatedAt;
      nav?.setWorkbench(INFO_WORKBENCH);
    }
  }, [generatedAt, op.results, setCustomWorkbenchViewData, workflow.selectedToolKey, nav]);

  const jump = (anchor: string) => {
    setCustomWorkbenchViewData(INFO_VIEW_ID, (current: unknown) => (current ? { ...(current as PdfInfoViewData), scrollTo: { anchor, at: Date.now() } } : current));
    nav?.setWorkbench(INFO_WORKBENCH);
  };
  const download = () => {
    if (!op.downloadUrl) return;
    const a = document.createElement('a');
    a.href = op.downloadUrl;
    a.download = op.downloadFilename;
    a.click();
  };
  const hasResults = op.results.length > 0;
  return createToolFlow({
    files: { selectedFiles: files, isCollapsed: false },
    steps: [
      {
        title: t('getPdfInfo.index', 'Index'),
        isVisible: hasResults,
        content: (
          <ul className="pdfinfo__index" data-testid="pdfinfo-index">
            {op.results.map((r, fi) =>
              r.error ? null : (
                <li key={`${r.fileId}-${fi}`}>
                  {op.results.length > 1 && <span className="content-hint ph-no-capture">{r.fileName}</span>}
                  {(['summary', ...SECTIONS.map((s) => s.id)] as const).map((id) => (
                    <button key={id} type="button" className="tool-link" onClick={() => jump(anchorOf(fi, id))}>
                      {sectionTitle(id, t)}
                    </button>
                  ))}
                </li>
              ),
            )}
          </ul>
        ),
      },
      {
        title: t('getPdfInfo.results', 'Results'),
        content: (
          <div className="tool-step__content" data-testid="pdfinfo-results">
            {op.isLoading ? (
              <span className="content-hint">
                <span className="pdfinfo__spinner" aria-hidden="true" /> {t('getPdfInfo.status.extracting', 'Extracting information...')}
              </span>
            ) : (
              !hasResults && !op.errorMessage && <span className="content-hint">{t('getPdfInfo.noResults', 'Run the tool to generate a report.')}</span>
            )}
            {op.errorMessage && <div className="content-error" role="alert">{op.errorMessage}</div>}
            {op.downloadUrl && (
              <>
                <span className="tool-setting__label">{t('getPdfInfo.downloads', 'Downloads')}</span>
                <Button size="sm" onClick={download} data-testid="pdfinfo-download">
                  {t('getPdfInfo.downloadJson', 'Download JSON')}
                </Button>
              </>
            )}
          </div>
        ),
      },
    ],
    executeButton: {
      text: t('getPdfInfo.submit', 'Generate'),
      loadingText: t('getPdfInfo.status.extracting', 'Extracting information...'),
      onClick: () => void op.executeOperation(files),
      isVisible: true,
      endpointEnabled: enabled,
      paramsValid: files.length > 0,
      disabled: op.isLoading,
      testId: 'pdfinfo-run',
    },
    review: { isVisible: false, operation: op as never, title: '', onFileClick: () => {}, onUndo: () => {}, toolId: 'getPdfInfo' },
  });
}

export const getDefaultParameters = () => ({});
