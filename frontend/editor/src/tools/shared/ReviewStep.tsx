// The step after a run: the error of the last run, the results one at a time, Undo, Download and the
// suggested next tools.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { clickDownloadLink } from '../../app/download';
import { Button, Icon } from '../../app/kit';
import { showToast } from '../../app/toast';
import { formatBytes, formatLastModified } from '../../documents/fileNames';
import type { ToolOperationHook } from '../operation/useToolOperation';
import { SuggestedNextTools, type SuggestedToolsRegistry } from '../lineage/SuggestedNextTools';
import { useOptionalToolAvailability } from '../../workbench/toolRegistry/toolOffering';

export interface ReviewStepProps {
  isVisible: boolean;
  operation: ToolOperationHook<any>; // eslint-disable-line @typescript-eslint/no-explicit-any
  title?: ReactNode;
  onFileClick?: (file: File) => void;
  onUndo: () => void | Promise<void>;
  notice?: ReactNode;
  /** The tool whose results these are (for the suggestions). */
  toolId?: string;
}

export const SCROLL_INTO_VIEW_DELAY_MS = 100;

/** Starts the browser download of a result. */
export const downloadResult = clickDownloadLink;

/** The suggested next tools, when the workbench offers its tool registry. */
function Suggestions({ toolId }: { toolId?: string }) {
  const availability = useOptionalToolAvailability();
  const registry = useMemo<SuggestedToolsRegistry | null>(
    () =>
      availability && {
        isKnownTool: (id) => !!availability.allTools[id],
        isOffered: (id) => availability.isOffered(id),
        toolName: (id) => availability.allTools[id]?.name ?? id,
        toolIcon: (id) => <Icon name={availability.allTools[id]?.icon ?? ''} size={18} />,
      },
    [availability],
  );
  if (!availability || !registry) return null;
  return <SuggestedNextTools selectedToolId={toolId ?? null} registry={registry} onSelect={(id) => availability.selectTool?.(id)} />;
}

const NO_FILES: File[] = [];

export function ReviewStep({ isVisible, operation, title, onFileClick, onUndo, notice, toolId }: ReviewStepProps) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const root = useRef<HTMLElement>(null);
  // A report tool's operation has neither files nor thumbnails; its failed run still shows its error here.
  const files = operation.files ?? NO_FILES;
  const error = operation.errorMessage;
  // The name of the last result handed to the download, shown as done until the results change.
  const [downloaded, setDownloaded] = useState<string | null>(null);
  useEffect(() => {
    setIndex(0);
    setDownloaded(null);
  }, [files]);
  useEffect(() => {
    if (!(isVisible || error || operation.downloadUrl)) return;
    const timer = setTimeout(() => root.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' }), SCROLL_INTO_VIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isVisible, error, operation.downloadUrl]);

  if (!isVisible && !error) return null;
  const file = files[Math.min(index, files.length - 1)];
  const thumbnail = operation.thumbnails?.[Math.min(index, files.length - 1)];

  const download = () => {
    if (!operation.downloadUrl) return;
    try {
      downloadResult(operation.downloadUrl, operation.downloadFilename);
      // The result is already in memory: handing it to the download completes it.
      setDownloaded(operation.downloadFilename);
    } catch (failure) {
      console.error('[ReviewToolStep] Failed to download file:', failure);
      showToast({
        alertType: 'error',
        title: `${t('review.downloadFailed', 'Failed to download file: ')}${failure instanceof Error ? failure.message : String(failure)}`,
      });
    }
  };

  return (
    <section className="tool-step tool-review" ref={root} data-testid="tool-review">
      <div className="tool-step__header">{title ?? t('review.title', 'Review')}</div>
      <div className="tool-step__content">
        {error && (
          <div className="tool-review__error" role="alert" data-testid="tool-error">
            <span>
              <strong>{t('review.error', 'Error')}: </strong>
              {error}
            </span>
            <button type="button" aria-label={t('common.close', 'Close')} onClick={operation.clearError}>
              ×
            </button>
          </div>
        )}
        {isVisible && notice}
        {isVisible && file && (
          <div className="tool-review__file" data-testid="tool-review-file">
            {thumbnail ? <img className="tool-review__thumb" src={thumbnail} alt="" onClick={() => onFileClick?.(file)} /> : <div className="tool-review__thumb" />}
            <div>
              <div className="ph-no-capture" data-testid="tool-review-name">
                {file.name}
              </div>
              <div className="tool-run__hint" data-testid="tool-review-size">
                {formatBytes(file.size)} · {formatLastModified(file)}
              </div>
              {files.length > 1 && (
                <div className="tool-review__pager">
                  <button type="button" aria-label={t('review.previous', 'Previous')} disabled={index === 0} onClick={() => setIndex(index - 1)}>
                    ‹
                  </button>
                  <span>{t('review.position', '{{current}} of {{total}}', { current: index + 1, total: files.length })}</span>
                  <button type="button" aria-label={t('review.next', 'Next')} disabled={index >= files.length - 1} onClick={() => setIndex(index + 1)}>
                    ›
                  </button>
                </div>
              )}
            </div>
          </div>
        )}
        {isVisible && (
          <div className="tool-review__actions">
            <Button variant="secondary" onClick={() => void onUndo()} title={t('review.undoHint', 'Click to undo the last operation and restore the original files')} data-testid="tool-undo">
              {t('review.undo', 'Undo')}
            </Button>
            {operation.downloadUrl && (
              <Button variant="primary" onClick={download} data-testid="tool-download">
                {t('review.download', 'Download')}
              </Button>
            )}
          </div>
        )}
        {isVisible && downloaded && (
          <div className="tool-review__downloaded" role="status" data-testid="tool-download-done">
            <Icon name="circle-check" size={16} />
            <span className="ph-no-capture">{t('review.downloaded', 'Downloaded {{name}}', { name: downloaded })}</span>
          </div>
        )}
        {isVisible && <Suggestions toolId={toolId} />}
      </div>
    </section>
  );
}
