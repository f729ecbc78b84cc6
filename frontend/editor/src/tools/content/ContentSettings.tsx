// The settings of the sanitise, watermark, colour and flatten tools, and the pieces they share with stamps.
import { useTranslation } from 'react-i18next';
import { Select, TextInput } from '../../app/kit';
import { ButtonSelector, NumberInputWithUnit, SliderWithInput, ToggleSwitch } from '../shared/widgets/settingWidgets';
import {
  ALPHABETS,
  type Alphabet,
  type FlattenParameters,
  type HighContrast,
  type ReplaceColorParameters,
  type ReplaceOption,
  type SanitizeParameters,
  type WatermarkParameters,
} from './contentOperations';
import type { ToolSettingsProps } from './SettingsToolPanel';

export function ColorField({ label, value, onChange, disabled, testId }: { label: string; value: string; onChange: (v: string) => void; disabled: boolean; testId?: string }) {
  return (
    <label className="content-row">
      <input type="color" className="content-color" value={value} disabled={disabled} data-testid={testId} onChange={(e) => onChange(e.target.value)} />
      <span className="tool-setting__label">{label}</span>
    </label>
  );
}

export function AlphabetSelect({ value, onChange, disabled }: { value: Alphabet; onChange: (v: Alphabet) => void; disabled: boolean }) {
  const { t } = useTranslation();
  const names: Record<Alphabet, string> = {
    roman: t('alphabet.roman', 'Latin (Roman)'),
    arabic: t('alphabet.arabic', 'Arabic'),
    japanese: t('alphabet.japanese', 'Japanese'),
    korean: t('alphabet.korean', 'Korean'),
    chinese: t('alphabet.chinese', 'Chinese'),
    thai: t('alphabet.thai', 'Thai'),
  };
  return (
    <label className="tool-setting">
      <span className="tool-setting__label">{t('alphabet.label', 'Alphabet')}</span>
      <Select value={value} disabled={disabled} options={ALPHABETS.map((a) => ({ value: a, label: names[a] }))} onChange={(v) => v && onChange(v as Alphabet)} />
    </label>
  );
}

/** A text or image choice with the text field or image picker that goes with it. */
export function TextOrImage({
  type,
  onType,
  text,
  onText,
  image,
  onImage,
  disabled,
  testId,
  allowNone = false,
}: {
  type: '' | 'text' | 'image';
  onType: (v: 'text' | 'image') => void;
  text: string;
  onText: (v: string) => void;
  image: File | null;
  onImage: (f: File | null) => void;
  disabled: boolean;
  testId: string;
  allowNone?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <>
      <ButtonSelector<'' | 'text' | 'image'>
        label={t('textOrImage.type', 'Type')}
        value={type}
        onChange={(v) => v && onType(v)}
        disabled={disabled}
        testId={`${testId}-type`}
        options={[
          { value: 'text', label: t('textOrImage.text', 'Text') },
          { value: 'image', label: t('textOrImage.image', 'Image') },
        ]}
      />
      {allowNone && type === '' && <span className="content-hint">{t('textOrImage.choose', 'Choose text or image to begin.')}</span>}
      {type === 'text' && (
        <label className="tool-setting">
          <span className="tool-setting__label">{t('textOrImage.text', 'Text')}</span>
          <TextInput value={text} disabled={disabled} data-testid={`${testId}-text`} onChange={(e) => onText(e.target.value)} />
        </label>
      )}
      {type === 'image' && (
        <label className="tool-setting">
          <span className="tool-setting__label">{t('textOrImage.image', 'Image')}</span>
          <input type="file" accept="image/*" disabled={disabled} data-testid={`${testId}-image`} onChange={(e) => onImage(e.target.files?.[0] ?? null)} />
          {image && <span className="content-hint">{image.name}</span>}
        </label>
      )}
    </>
  );
}

export function SanitizeSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<SanitizeParameters>) {
  const { t } = useTranslation();
  const rows: [keyof SanitizeParameters, string, string][] = [
    ['removeJavaScript', t('sanitize.options.javascript', 'Remove JavaScript'), t('sanitize.options.javascriptDesc', 'Scripts and actions that run when the document is opened or used.')],
    ['removeEmbeddedFiles', t('sanitize.options.embeddedFiles', 'Remove embedded files'), t('sanitize.options.embeddedFilesDesc', 'Files attached inside the PDF.')],
    ['removeXMPMetadata', t('sanitize.options.xmpMetadata', 'Remove XMP metadata'), t('sanitize.options.xmpMetadataDesc', 'The XML description stored with the document.')],
    ['removeMetadata', t('sanitize.options.metadata', 'Remove document information'), t('sanitize.options.metadataDesc', 'Title, author, dates and the other document properties.')],
    ['removeLinks', t('sanitize.options.links', 'Remove links'), t('sanitize.options.linksDesc', 'Links to web pages, other files and programs.')],
    ['removeFonts', t('sanitize.options.fonts', 'Remove fonts'), t('sanitize.options.fontsDesc', 'The embedded fonts; text may no longer show.')],
  ];
  return (
    <div className="tool-step__content" data-testid="sanitize-settings">
      {rows.map(([key, label, description]) => (
        <ToggleSwitch key={key} checked={p[key]} onChange={(v) => onParameterChange(key, v)} disabled={disabled} label={label} description={description} testId={`sanitize-${key}`} />
      ))}
      {!Object.values(p).some(Boolean) && <span className="content-hint">{t('sanitize.chooseOne', 'Choose at least one thing to remove.')}</span>}
    </div>
  );
}

export function WatermarkSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<WatermarkParameters>) {
  const { t } = useTranslation();
  return (
    <div className="tool-step__content" data-testid="watermark-settings">
      <TextOrImage
        type={p.watermarkType}
        onType={(v) => onParameterChange('watermarkType', v)}
        text={p.watermarkText}
        onText={(v) => onParameterChange('watermarkText', v)}
        image={p.watermarkImage}
        onImage={(f) => onParameterChange('watermarkImage', f)}
        disabled={disabled}
        testId="watermark"
        allowNone
      />
      {p.watermarkType === 'text' && (
        <>
          <AlphabetSelect value={p.alphabet} onChange={(v) => onParameterChange('alphabet', v)} disabled={disabled} />
          <ColorField label={t('watermark.color', 'Colour')} value={p.customColor} onChange={(v) => onParameterChange('customColor', v)} disabled={disabled} />
        </>
      )}
      {p.watermarkType !== '' && (
        <>
          <NumberInputWithUnit label={t('watermark.fontSize', 'Size')} value={p.fontSize} unit="pt" min={1} onChange={(v) => onParameterChange('fontSize', Number(v) || 12)} disabled={disabled} />
          <SliderWithInput label={t('watermark.rotation', 'Rotation')} value={p.rotation} onChange={(v) => onParameterChange('rotation', v)} min={-180} max={180} suffix="°" disabled={disabled} />
          <SliderWithInput label={t('watermark.opacity', 'Opacity')} value={p.opacity} onChange={(v) => onParameterChange('opacity', v)} min={0} max={100} disabled={disabled} />
          <NumberInputWithUnit label={t('watermark.widthSpacer', 'Horizontal spacing')} value={p.widthSpacer} unit="pt" min={0} onChange={(v) => onParameterChange('widthSpacer', Math.max(0, Number(v) || 0))} disabled={disabled} />
          <NumberInputWithUnit label={t('watermark.heightSpacer', 'Vertical spacing')} value={p.heightSpacer} unit="pt" min={0} onChange={(v) => onParameterChange('heightSpacer', Math.max(0, Number(v) || 0))} disabled={disabled} />
          <ToggleSwitch
            checked={p.convertPDFToImage}
            onChange={(v) => onParameterChange('convertPDFToImage', v)}
            disabled={disabled}
            label={t('watermark.convertToImage', 'Flatten pages into images')}
            description={t('watermark.convertToImageDesc', 'The watermark can no longer be removed; the text can no longer be selected either.')}
          />
        </>
      )}
    </div>
  );
}

export function ReplaceColorSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<ReplaceColorParameters>) {
  const { t } = useTranslation();
  const options: { value: ReplaceOption; label: string }[] = [
    { value: 'HIGH_CONTRAST_COLOR', label: t('replaceColor.options.highContrast', 'High contrast') },
    { value: 'CUSTOM_COLOR', label: t('replaceColor.options.custom', 'Custom colours') },
    { value: 'FULL_INVERSION', label: t('replaceColor.options.fullInversion', 'Invert all colours') },
    { value: 'COLOR_SPACE_CONVERSION', label: t('replaceColor.options.greyscale', 'Convert to greyscale') },
  ];
  const combos: { value: HighContrast; label: string }[] = [
    { value: 'WHITE_TEXT_ON_BLACK', label: t('replaceColor.combo.whiteOnBlack', 'White text on black') },
    { value: 'BLACK_TEXT_ON_WHITE', label: t('replaceColor.combo.blackOnWhite', 'Black text on white') },
    { value: 'YELLOW_TEXT_ON_BLACK', label: t('replaceColor.combo.yellowOnBlack', 'Yellow text on black') },
    { value: 'GREEN_TEXT_ON_BLACK', label: t('replaceColor.combo.greenOnBlack', 'Green text on black') },
  ];
  return (
    <div className="tool-step__content" data-testid="replaceColor-settings">
      <label className="tool-setting">
        <span className="tool-setting__label">{t('replaceColor.option', 'Colour change')}</span>
        <Select value={p.replaceAndInvertOption} disabled={disabled} options={options} onChange={(v) => v && onParameterChange('replaceAndInvertOption', v as ReplaceOption)} />
      </label>
      {p.replaceAndInvertOption === 'HIGH_CONTRAST_COLOR' && (
        <label className="tool-setting">
          <span className="tool-setting__label">{t('replaceColor.combination', 'Colour combination')}</span>
          <Select value={p.highContrastColorCombination} disabled={disabled} options={combos} onChange={(v) => v && onParameterChange('highContrastColorCombination', v as HighContrast)} />
        </label>
      )}
      {p.replaceAndInvertOption === 'CUSTOM_COLOR' && (
        <>
          <ColorField label={t('replaceColor.textColor', 'Text colour')} value={p.textColor} onChange={(v) => onParameterChange('textColor', v)} disabled={disabled} />
          <ColorField label={t('replaceColor.backgroundColor', 'Background colour')} value={p.backGroundColor} onChange={(v) => onParameterChange('backGroundColor', v)} disabled={disabled} />
        </>
      )}
    </div>
  );
}

export function FlattenSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<FlattenParameters>) {
  const { t } = useTranslation();
  return (
    <div className="tool-step__content" data-testid="flatten-settings">
      <ToggleSwitch
        checked={p.flattenOnlyForms}
        onChange={(v) => onParameterChange('flattenOnlyForms', v)}
        disabled={disabled}
        label={t('flatten.onlyForms', 'Flatten only forms')}
        description={t('flatten.onlyFormsDesc', 'Form fields become part of the page; everything else stays as it is. Off: every page becomes an image.')}
        testId="flatten-only-forms"
      />
      {!p.flattenOnlyForms && (
        <NumberInputWithUnit
          label={t('flatten.renderDpi', 'Image resolution')}
          value={p.renderDpi ?? ''}
          unit="dpi"
          min={36}
          max={600}
          onChange={(v) => onParameterChange('renderDpi', v.trim() === '' || Number.isNaN(Number(v)) ? null : Math.round(Number(v)))}
          disabled={disabled}
        />
      )}
    </div>
  );
}
