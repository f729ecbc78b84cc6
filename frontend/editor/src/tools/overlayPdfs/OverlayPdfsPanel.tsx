import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ButtonSelector } from '../shared/widgets/settingWidgets';
import { ChoiceField, ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { overlayPdfsTool, type OverlayMode, type OverlayPdfsParameters } from './overlayPdfsTool';

export function OverlayPdfsSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<OverlayPdfsParameters>) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const setFiles = (files: File[], counts: number[]) => {
    set('overlayFiles', files);
    set('counts', counts);
  };
  return (
    <>
      <div className="tool-setting" data-testid="overlay-files">
        <span className="tool-setting__label">{t('overlay-pdfs.files', 'Overlay PDFs')}</span>
        {p.overlayFiles.map((file, i) => (
          <div key={`${file.name}-${i}`} className="overlay-file">
            <span className="ph-no-capture">{file.name}</span>
            {p.overlayMode === 'FixedRepeatOverlay' && (
              <input
                type="number"
                className="tool-number"
                min={1}
                value={p.counts[i] ?? 1}
                disabled={disabled}
                aria-label={t('overlay-pdfs.count', 'Pages in a row')}
                onChange={(e) => set('counts', p.counts.map((c, k) => (k === i ? Number(e.target.value) : c)))}
              />
            )}
            <Button variant="quiet" size="sm" disabled={disabled} onClick={() => setFiles(p.overlayFiles.filter((_, k) => k !== i), p.counts.filter((_, k) => k !== i))}>
              {t('overlay-pdfs.remove', 'Remove')}
            </Button>
          </div>
        ))}
        <Button variant="secondary" size="sm" disabled={disabled} onClick={() => input.current?.click()}>
          {t('overlay-pdfs.add', 'Add overlay PDFs')}
        </Button>
        <input
          ref={input}
          type="file"
          accept=".pdf,application/pdf"
          multiple
          hidden
          data-testid="overlay-input"
          onChange={(e) => {
            const chosen = [...(e.target.files ?? [])];
            e.target.value = '';
            if (chosen.length > 0) setFiles([...p.overlayFiles, ...chosen], [...p.counts, ...chosen.map(() => 1)]);
          }}
        />
      </div>
      <ChoiceField<OverlayMode>
        label={t('overlay-pdfs.mode', 'Which overlay page goes on which page')}
        value={p.overlayMode}
        onChange={(v) => set('overlayMode', v)}
        disabled={disabled}
        options={[
          { value: 'SequentialOverlay', label: t('overlay-pdfs.sequential', 'In sequence: the overlay pages one after another') },
          { value: 'InterleavedOverlay', label: t('overlay-pdfs.interleaved', 'Interleaved: the overlay files take turns') },
          { value: 'FixedRepeatOverlay', label: t('overlay-pdfs.fixedRepeat', 'Repeated: each file for a number of pages') },
        ]}
      />
      <ButtonSelector<0 | 1>
        label={t('overlay-pdfs.position', 'Place')}
        value={p.overlayPosition}
        onChange={(v) => set('overlayPosition', v)}
        disabled={disabled}
        options={[
          { value: 0, label: t('overlay-pdfs.foreground', 'In front') },
          { value: 1, label: t('overlay-pdfs.background', 'Behind') },
        ]}
      />
    </>
  );
}

export default function OverlayPdfsPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={overlayPdfsTool}
      panelProps={props}
      Settings={OverlayPdfsSettings}
      texts={{ submit: t('overlay-pdfs.submit', 'Overlay'), results: t('overlay-pdfs.title', 'Overlay Results') }}
    />
  );
}
