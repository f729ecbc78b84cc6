// The detection report shown with the results of Auto Rotate.
import { useTranslation } from 'react-i18next';
import type { NamedRotateReport } from './autoRotateOperation';
import { pageLine, reportSummary } from './rotateReport';

export function RotateReportView({ reports }: { reports: NamedRotateReport[] }) {
  const { t } = useTranslation();
  if (reports.length === 0) return null;
  return (
    <section className="rotate-report" data-testid="auto-rotate-report">
      <strong>{t('autoRotate.report.title', 'Detection report')}</strong>
      {reports.map(({ fileName, report }, index) => (
        <div key={`${fileName}-${index}`} data-testid="auto-rotate-report-file">
          {reports.length > 1 && <div className="ph-no-capture">{fileName}</div>}
          <div data-testid="auto-rotate-summary">{reportSummary(report, t)}</div>
          <ul className="rotate-report__pages">
            {report.pages.map((page) => {
              const line = pageLine(page, t);
              return (
                <li key={page.pageNumber} className="rotate-report__page" data-testid="auto-rotate-page" data-turned={line.turned}>
                  <span>{line.page}</span>
                  <span>{line.turn}</span>
                  {line.confidence && <span>{line.confidence}</span>}
                  {line.note && <span>{line.note}</span>}
                  <span className="rotate-report__badge">{line.badge}</span>
                </li>
              );
            })}
          </ul>
        </div>
      ))}
    </section>
  );
}
