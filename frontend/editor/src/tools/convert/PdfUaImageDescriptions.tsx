// The PDF/UA options' image descriptions: the server lists the pictures of the one selected PDF, the user describes them.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Banner, Button, TextInput } from '../../app/kit';
import { apiClient } from '../../services/http';
import { figuresOfReport, parseDescriptions, withDescription, type FigureNeedingDescription } from './pdfUaDescriptions';

export interface PdfUaImageDescriptionsProps {
  files: readonly File[];
  profile: string;
  altText: string;
  onAltTextChange: (altText: string) => void;
  disabled?: boolean;
}

type ScanState = { state: 'idle' } | { state: 'loading' } | { state: 'failed' } | { state: 'done'; figures: FigureNeedingDescription[] };

export default function PdfUaImageDescriptions({ files, profile, altText, onAltTextChange, disabled = false }: PdfUaImageDescriptionsProps) {
  const { t } = useTranslation();
  const [scan, setScan] = useState<ScanState>({ state: 'idle' });
  const file = files.length === 1 ? files[0] : null;
  // A list belongs to the file it was made for.
  useEffect(() => setScan({ state: 'idle' }), [file]);

  if (files.length > 1) {
    return <p className="tool-setting__hint">{t('convert.pdfUaAltTextSingleFileOnly', 'Image descriptions can be added when a single file is selected.')}</p>;
  }
  if (!file) return null;

  const find = async () => {
    setScan({ state: 'loading' });
    try {
      const form = new FormData();
      form.append('fileInput', file, file.name);
      form.append('profile', profile);
      const response = await apiClient.post<unknown>('/api/v1/security/accessibility-report', form, { suppressErrorToast: true });
      const figures = figuresOfReport(response.data);
      setScan(figures ? { state: 'done', figures } : { state: 'failed' });
    } catch {
      setScan({ state: 'failed' });
    }
  };
  const descriptions = parseDescriptions(altText);

  return (
    <div className="tool-setting" data-testid="pdfua-image-descriptions">
      <Button variant="secondary" loading={scan.state === 'loading'} disabled={disabled} onClick={() => void find()} data-testid="pdfua-find-images">
        {t('convert.pdfUaFindImages', 'Find images needing a description')}
      </Button>
      {scan.state === 'failed' && (
        <Banner tone="warning" description={t('convert.pdfUaScanFailed', 'The images could not be listed. Convert anyway and the response reports what is missing.')} />
      )}
      {scan.state === 'done' && scan.figures.length === 0 && (
        <p className="tool-setting__hint">{t('convert.pdfUaNoImagesMissing', 'No image is missing a description.')}</p>
      )}
      {scan.state === 'done' &&
        scan.figures.map((figure) => (
          <label className="tool-setting" key={figure.key}>
            <span className="tool-setting__label">{t('convert.pdfUaFigure', 'Page {{page}} {{kind}}', { page: figure.page, kind: figure.kind })}</span>
            <TextInput value={descriptions.get(figure.key) ?? ''} disabled={disabled} data-testid={`pdfua-description-${figure.key}`}
              onChange={(e) => onAltTextChange(withDescription(altText, figure.key, e.target.value))} />
          </label>
        ))}
    </div>
  );
}
