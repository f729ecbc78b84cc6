// The signature validation panel, its summary and downloads, and the report view in the workbench.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { useViewScopedFiles } from '../../documents';
import { useOptionalNavigationActions } from '../../workbench/navigation/NavigationContext';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { useEndpointEnabled } from '../../workbench/toolRegistry/endpointQueries';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { createToolFlow } from '../shared/createToolFlow';
import { ButtonSelector } from '../shared/widgets/settingWidgets';
import { summaryFields } from './pdfReport';
import { classifySignature, fileVerdict, summarise, type FileValidationResult } from './signatureResults';
import { REPORT_NAMES, useValidateSignatureOperation, type ValidateSignatureParameters } from './useValidateSignatureOperation';
import '../content/contentTools.css';
import './validateSignature.css';

export const REPORT_VIEW_ID = 'validateSignatureReport';
const REPORT_WORKBENCH = `custom:${REPORT_VIEW_ID}` as const;

interface ReportData {
  results: FileValidationResult[];
  generatedAt: number;
}

function SignatureBlock({ s, index }: { s: FileValidationResult['signatures'][number]; index: number }) {
  const { t } = useTranslation();
  const verdict = classifySignature(s, t);
  const [open, setOpen] = useState(false);
  return (
    <div className="sigreport__signature" data-testid="signature-block">
      <div className="sigreport__row">
        <strong>{t('validateSignature.report.signature', 'Signature {{n}}', { n: index + 1 })}</strong>
        <button type="button" className={`sigreport__badge is-${verdict.kind}`} onClick={() => verdict.details.length && setOpen((o) => !o)}>
          {verdict.label}
        </button>
      </div>
      {open && (
        <ul className="sigreport__details">
          {verdict.details.map((d) => (
            <li key={d}>{d}</li>
          ))}
        </ul>
      )}
      <dl className="sigreport__fields ph-no-capture">
        <dt>{t('validateSignature.report.signer', 'Signer')}</dt>
        <dd>{s.signerName || '-'}</dd>
        <dt>{t('validateSignature.report.date', 'Date')}</dt>
        <dd>{s.signatureDate ? new Date(s.signatureDate).toLocaleString() : '--'}</dd>
        <dt>{t('validateSignature.report.issuer', 'Issuer')}</dt>
        <dd>{s.issuerDN || '-'}</dd>
      </dl>
    </div>
  );
}

/** The head of a file's first report page: its thumbnail (or a "PDF" box) and the summary boxes. */
function FileSummary({ file, pageNumber }: { file: FileValidationResult; pageNumber: number }) {
  const { t } = useTranslation();
  const [broken, setBroken] = useState(false);
  const labels = {
    fileSize: t('validateSignature.report.fileSize', 'File Size'),
    created: t('validateSignature.report.created', 'Created'),
    signatureDate: t('validateSignature.report.signatureDate', 'Signature Date'),
    totalSignatures: t('validateSignature.report.totalSignatures', 'Total Signatures'),
  };
  return (
    <div className="sigreport__summary">
      <div className="sigreport__thumb" data-testid="report-thumbnail">
        {file.thumbnailUrl && !broken ? <img src={file.thumbnailUrl} alt="" onError={() => setBroken(true)} /> : <span>PDF</span>}
      </div>
      <div>
        <p className="content-hint">
          {t('validateSignature.report.summary', 'Signature Summary')} · {t('validateSignature.report.pageNumber', 'Page {{n}}', { n: pageNumber })}
        </p>
        <div className="sigreport__boxes">
          {summaryFields(file).map((box) => (
            <div key={box.key} className="sigreport__box" data-testid="report-summary-box" data-field={box.key}>
              <span className="sigreport__box-label">{labels[box.key]}</span>
              <span className="sigreport__box-value ph-no-capture">{box.value}</span>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

/** The report view: simulated pages, one per file with its first signature, one per further signature. */
export function SignatureReportView({ data }: { data: ReportData | null }) {
  const { t } = useTranslation();
  if (!data) return null;
  const pages: { file: FileValidationResult; signature: number | null; first: boolean }[] = [];
  for (const f of data.results) {
    if (f.signatures.length === 0) pages.push({ file: f, signature: null, first: true });
    f.signatures.forEach((_, i) => pages.push({ file: f, signature: i, first: i === 0 }));
  }
  return (
    <div className="sigreport" data-testid="signature-report">
      <h2>{t('validateSignature.report.title', 'Signature Validation Report')}</h2>
      <p className="content-hint">{t('validateSignature.report.generated', 'Generated {{time}}', { time: new Date(data.generatedAt).toLocaleString() })}</p>
      {pages.map((p, i) => (
        <section className="sigreport__page" key={`${p.file.fileId}-${i}`} data-testid="report-page">
          <h3 className="ph-no-capture">
            {p.file.fileName}
            {!p.first && ` - ${t('validateSignature.report.continued', 'Continued')}`}
          </h3>
          {p.first && <FileSummary file={p.file} pageNumber={i + 1} />}
          {p.signature !== null ? (
            <SignatureBlock s={p.file.signatures[p.signature]} index={p.signature} />
          ) : (
            <p>{p.file.error ?? t('validateSignature.noSignaturesFound', 'No digital signatures found in this document')}</p>
          )}
          <footer className="sigreport__footer">
            <span>Validated via Ludrin Rivor</span>
            <span>{t('validateSignature.report.page', 'Page {{n}} / {{total}}', { n: i + 1, total: pages.length })}</span>
          </footer>
        </section>
      ))}
    </div>
  );
}

function Results({ op }: { op: ReturnType<typeof useValidateSignatureOperation> }) {
  const { t } = useTranslation();
  const [format, setFormat] = useState<'pdf' | 'csv' | 'json'>('pdf');
  const summary = summarise(op.results);
  const file = op.files.find((f) => f.name === REPORT_NAMES[format]) ?? null;
  const download = () => {
    if (!file) return;
    const url = URL.createObjectURL(file);
    const a = document.createElement('a');
    a.href = url;
    a.download = file.name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  };
  return (
    <div className="tool-step__content" data-testid="validateSignature-results">
      {op.isLoading && (
        <div className="sigreport__row">
          <span className="content-hint">{op.status}</span>
          <Button size="sm" variant="secondary" onClick={op.cancelOperation} data-testid="validateSignature-cancel">
            {t('validateSignature.cancel', 'Cancel')}
          </Button>
        </div>
      )}
      {!op.isLoading && op.status && op.results.length === 0 && !op.errorMessage && <span className="content-hint" data-testid="validateSignature-status">{op.status}</span>}
      {op.errorMessage && <div className="content-error" role="alert">{op.errorMessage}</div>}
      {op.results.length > 0 && (
        <>
          <div className="sigreport__chips">
            <span>{t('validateSignature.summary.files', '{{count}} files evaluated', { count: summary.files })}</span>
            <span>{t('validateSignature.summary.signatures', '{{count}} signatures detected', { count: summary.signatures })}</span>
            {summary.valid > 0 && <span className="is-valid">{t('validateSignature.summary.valid', '{{count}} fully valid', { count: summary.valid })}</span>}
            {summary.warning > 0 && <span className="is-warning">{t('validateSignature.summary.warning', '{{count}} need review', { count: summary.warning })}</span>}
            {summary.invalid > 0 && <span className="is-invalid">{t('validateSignature.summary.invalid', '{{count}} invalid', { count: summary.invalid })}</span>}
          </div>
          <ul className="sigreport__files">
            {op.results.map((f) => {
              const kind = fileVerdict(f);
              return (
                <li key={f.fileId} data-testid="validated-file" data-verdict={kind}>
                  <span className="ph-no-capture">{f.fileName}</span>{' '}
                  <span className={`sigreport__badge is-${kind}`}>
                    {kind === 'neutral'
                      ? t('validateSignature.status.noSignatures', 'No signatures')
                      : kind === 'warning'
                        ? t('validateSignature.status.unverifiedFile', 'Unverified')
                        : kind === 'valid'
                          ? t('validateSignature.status.valid', 'Valid')
                          : t('validateSignature.status.invalid', 'Invalid')}
                  </span>
                  <div className="content-hint">
                    {f.signatures.length > 0
                      ? t('validateSignature.signatureCount', '{{count}} signatures', { count: f.signatures.length })
                      : f.error ?? t('validateSignature.noSignaturesFound', 'No digital signatures found in this document')}
                  </div>
                </li>
              );
            })}
          </ul>
          <ButtonSelector<'pdf' | 'csv' | 'json'>
            label={t('validateSignature.downloads', 'Downloads')}
            value={format}
            onChange={setFormat}
            options={[
              { value: 'pdf', label: 'PDF' },
              { value: 'csv', label: 'CSV' },
              { value: 'json', label: 'JSON' },
            ]}
          />
          {format === 'pdf' && !file && !op.isLoading && (
            <span className="content-hint">{t('validateSignature.pdfPending', 'PDF report will be available after a successful validation.')}</span>
          )}
          <Button size="sm" disabled={!file} onClick={download} data-testid="validateSignature-download">
            {t('validateSignature.download', 'Download')}
          </Button>
        </>
      )}
    </div>
  );
}

export default function ValidateSignaturePanel(_props: ToolPanelProps) {
  const { t } = useTranslation();
  const op = useValidateSignatureOperation();
  const [params, setParams] = useState<ValidateSignatureParameters>({ certFile: null });
  const files = useViewScopedFiles();
  const { enabled } = useEndpointEnabled('validate-signature');
  const workflow = useToolWorkflow();
  const nav = useOptionalNavigationActions();
  const { registerCustomWorkbenchView, unregisterCustomWorkbenchView, setCustomWorkbenchViewData } = workflow;
  const label = t('validateSignature.report.shortTitle', 'Signature Report');

  useEffect(() => {
    registerCustomWorkbenchView({ id: REPORT_VIEW_ID, workbenchId: REPORT_WORKBENCH, label, component: SignatureReportView as never });
    return () => unregisterCustomWorkbenchView(REPORT_VIEW_ID);
  }, [label, registerCustomWorkbenchView, unregisterCustomWorkbenchView]);

  const generatedAt = op.results[0]?.summaryGeneratedAt ?? null;
  const shown = useRef<number | null>(null);
  useEffect(() => {
    setCustomWorkbenchViewData(REPORT_VIEW_ID, generatedAt === null ? null : { results: op.results, generatedAt });
    // New results switch the workbench to the report while this tool is selected.
    if (generatedAt !== null && shown.current !== generatedAt && workflow.selectedToolKey === 'validateSignature') {
      shown.current = generatedAt;
      nav?.setWorkbench(REPORT_WORKBENCH);
    }
  }, [generatedAt, op.results, setCustomWorkbenchViewData, workflow.selectedToolKey, nav]);

  const showResults = op.isLoading || op.results.length > 0 || !!op.errorMessage || !!op.status;
  const certSize = useMemo(() => (params.certFile ? Math.round(params.certFile.size / 1024) : 0), [params.certFile]);
  return createToolFlow({
    files: { selectedFiles: files, isCollapsed: false },
    steps: [
      {
        title: t('validateSignature.settings.title', 'Validation Settings'),
        content: (
          <div className="tool-step__content">
            <label className="tool-setting">
              <span className="tool-setting__label">{t('validateSignature.certFile', 'Custom Certificate File X.509 (Optional)')}</span>
              <input
                type="file"
                accept=".cer,.crt,.pem,.der"
                data-testid="validateSignature-cert"
                disabled={op.isLoading}
                onChange={(e) => setParams({ certFile: e.target.files?.[0] ?? null })}
              />
            </label>
            {params.certFile && (
              <span className="content-hint ph-no-capture">
                {params.certFile.name} ({certSize} KB){' '}
                <Button size="sm" variant="secondary" onClick={() => setParams({ certFile: null })}>
                  {t('validateSignature.clear', 'Clear')}
                </Button>
              </span>
            )}
          </div>
        ),
      },
      {
        title: t('validateSignature.results.title', 'Validation Results'),
        isVisible: showResults,
        content: <Results op={op} />,
      },
    ],
    executeButton: {
      text: t('validateSignature.submit', 'Validate Signatures'),
      loadingText: t('validateSignature.status.running', 'Validating signatures...'),
      onClick: () => void op.executeOperation(params, files),
      isVisible: true,
      endpointEnabled: enabled,
      paramsValid: files.length > 0,
      disabled: op.isLoading,
      testId: 'validateSignature-run',
    },
    review: { isVisible: false, operation: op as never, title: '', onFileClick: () => {}, onUndo: () => {}, toolId: 'validateSignature' },
  });
}
