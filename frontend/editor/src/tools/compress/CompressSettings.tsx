// The compression settings: by quality level or by a target size, plus grayscale, line art and web view.
import { useTranslation } from 'react-i18next';
import { TextInput } from '../../app/kit';
import { ButtonSelector, InfoTooltip, SliderWithInput, ToggleSwitch } from '../shared/widgets/settingWidgets';
import type { CompressParameters } from './compressOperation';

export interface CompressSettingsProps {
  parameters: CompressParameters;
  onParameterChange: <K extends keyof CompressParameters>(key: K, value: CompressParameters[K]) => void;
  disabled?: boolean;
}

export default function CompressSettings({ parameters, onParameterChange, disabled = false }: CompressSettingsProps) {
  const { t } = useTranslation();
  const p = parameters;
  return (
    <div className="tool-step__content" data-testid="compress-settings">
      <ButtonSelector<CompressParameters['compressionMethod']>
        label={t('compress.method.title', 'Compression method')}
        value={p.compressionMethod}
        onChange={(value) => onParameterChange('compressionMethod', value)}
        disabled={disabled}
        testId="compress-method"
        options={[
          { value: 'quality', label: t('compress.method.quality', 'Quality') },
          { value: 'filesize', label: t('compress.method.filesize', 'File size') },
        ]}
      />
      {p.compressionMethod === 'quality' ? (
        <SliderWithInput
          label={t('compress.level', 'Compression level')}
          value={p.compressionLevel}
          onChange={(value) => onParameterChange('compressionLevel', value)}
          min={1}
          max={9}
          suffix=""
          disabled={disabled}
          testId="compress-level"
        />
      ) : (
        <div className="tool-setting">
          <span className="tool-setting__label">{t('compress.desiredSize', 'Desired file size')}</span>
          <div className="tool-size-field">
            <TextInput
              inputMode="decimal"
              value={p.fileSizeValue}
              disabled={disabled}
              aria-label={t('compress.desiredSize', 'Desired file size')}
              data-testid="compress-size-value"
              onChange={(event) => onParameterChange('fileSizeValue', event.target.value)}
            />
            <ButtonSelector<CompressParameters['fileSizeUnit']>
              value={p.fileSizeUnit}
              onChange={(value) => onParameterChange('fileSizeUnit', value)}
              disabled={disabled}
              options={[
                { value: 'MB', label: 'MB' },
                { value: 'KB', label: 'KB' },
              ]}
            />
          </div>
        </div>
      )}
      <ToggleSwitch
        checked={p.grayscale}
        onChange={(value) => onParameterChange('grayscale', value)}
        disabled={disabled}
        label={t('compress.grayscale.label', 'Convert images to grayscale')}
        testId="compress-grayscale"
      />
      <ToggleSwitch
        checked={p.linearize}
        onChange={(value) => onParameterChange('linearize', value)}
        disabled={disabled}
        label={t('compress.linearize.label', 'Optimise for fast web view')}
        description={t('compress.linearize.desc', 'Lets the first page show before the whole file has loaded.')}
        testId="compress-linearize"
      />
      <ToggleSwitch
        checked={p.lineArt}
        onChange={(value) => onParameterChange('lineArt', value)}
        disabled={disabled}
        label={
          <>
            {t('compress.lineArt.label', 'Convert images to line art')} <InfoTooltip content={t('compress.lineArt.tooltip', 'Turns images into black-and-white drawings; good for scanned text and sketches.')} />
          </>
        }
        testId="compress-line-art"
      />
      {p.lineArt && (
        <>
          <SliderWithInput
            label={t('compress.lineArt.threshold', 'Line art threshold')}
            value={p.lineArtThreshold}
            onChange={(value) => onParameterChange('lineArtThreshold', value)}
            min={0}
            max={100}
            disabled={disabled}
          />
          <SliderWithInput
            label={t('compress.lineArt.edgeLevel', 'Edge detection strength')}
            value={p.lineArtEdgeLevel}
            onChange={(value) => onParameterChange('lineArtEdgeLevel', value)}
            min={1}
            max={5}
            suffix=""
            disabled={disabled}
          />
        </>
      )}
    </div>
  );
}
