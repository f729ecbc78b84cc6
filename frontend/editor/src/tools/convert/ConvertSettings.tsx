// The convert tool's format pickers and the options of the chosen pair of formats.
import type { ComboboxData } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { Banner, Select, TextInput } from '../../app/kit';
import { ButtonSelector, NumberInputWithUnit, SliderWithInput, ToggleSwitch } from '../shared/widgets/settingWidgets';
import type { ConvertParameters } from './convertParameters';
import { isOfficeConversion } from './convertParameters';
import PdfUaImageDescriptions from './PdfUaImageDescriptions';
import {
  EBOOK_EXTENSIONS,
  FROM_FORMAT_GROUPS,
  IMAGE_EXTENSIONS,
  TO_FORMAT_GROUPS,
  getAvailableToExtensions,
  getEndpointName,
  isFileSource,
} from './convertTable';

export interface ConvertSettingsProps {
  parameters: ConvertParameters;
  onChange: (next: ConvertParameters) => void;
  onSourceChange: (from: string) => void;
  onTargetChange: (to: string) => void;
  /** Whether an endpoint name is enabled on the server (unknown names count as enabled). */
  isEnabled: (endpointName: string) => boolean;
  hideUnavailable: boolean;
  /** The server's default for the built-in office converter. */
  officeDefault: boolean;
  signatureWarning: 'pdfa' | 'pdfua' | null;
  /** The selected files, whose pictures the PDF/UA options can list for descriptions. */
  selectedFiles?: readonly File[];
  disabled?: boolean;
}

export default function ConvertSettings(props: ConvertSettingsProps) {
  const { parameters: p, onChange, onSourceChange, onTargetChange, isEnabled, hideUnavailable, officeDefault, signatureWarning, selectedFiles = [], disabled = false } = props;
  const { t } = useTranslation();
  const groupLabel = (group: string): string => {
    const labels: Record<string, string> = {
      'Multiple Files': t('convert.group.multipleFiles', 'Multiple Files'),
      Document: t('convert.group.document', 'Document'),
      Archive: t('convert.group.archive', 'Archive'),
      Spreadsheet: t('convert.group.spreadsheet', 'Spreadsheet'),
      Presentation: t('convert.group.presentation', 'Presentation'),
      Image: t('convert.group.image', 'Image'),
      Web: t('convert.group.web', 'Web'),
      Text: t('convert.group.text', 'Text'),
      Email: t('convert.group.email', 'Email'),
      eBook: t('convert.group.ebook', 'eBook'),
      File: t('convert.group.file', 'File'),
    };
    return labels[group] ?? group;
  };
  const formatLabel = (format: string): string => {
    switch (format) {
      case 'any': return t('convert.format.any', 'Any');
      case 'image': return t('convert.format.images', 'Images');
      case 'msg': return t('convert.format.msg', 'MSG (Outlook)');
      case 'pdfa': return 'PDF/A';
      case 'pdfx': return 'PDF/X';
      case 'pdfua': return 'PDF/UA';
      default: return isFileSource(format) ? format.slice(5).toUpperCase() : format.toUpperCase();
    }
  };

  const sourceEnabled = (from: string) => getAvailableToExtensions(from).some((to) => {
    const name = getEndpointName({ fromExtension: from, toExtension: to });
    return name !== null && isEnabled(name);
  });
  const targetEnabled = (to: string) => {
    const name = getEndpointName({ fromExtension: p.fromExtension, toExtension: to });
    return name !== null && isEnabled(name);
  };

  // Groups that repeat (two "Document" groups of sources) are merged, as the picker shows one heading each.
  const grouped = (groups: ReadonlyArray<readonly [string, readonly string[]]>, enabled: (f: string) => boolean, allowed?: string[]): ComboboxData => {
    const merged = new Map<string, string[]>();
    for (const [group, formats] of groups) {
      for (const f of formats) {
        if (allowed && !allowed.includes(f)) continue;
        if (hideUnavailable && !enabled(f)) continue;
        merged.set(group, [...(merged.get(group) ?? []), f]);
      }
    }
    return [...merged].map(([group, formats]) => ({
      group: groupLabel(group),
      items: formats.map((f) => ({ value: f, label: formatLabel(f), disabled: !enabled(f) })),
    }));
  };
  const sourceGroups: Array<readonly [string, readonly string[]]> = [...FROM_FORMAT_GROUPS];
  if (isFileSource(p.fromExtension)) sourceGroups.unshift(['File', [p.fromExtension]]);
  const sources = grouped(sourceGroups, sourceEnabled);
  const targets = p.fromExtension ? grouped(TO_FORMAT_GROUPS, targetEnabled, getAvailableToExtensions(p.fromExtension)) : [];

  const from = isFileSource(p.fromExtension) ? 'any' : p.fromExtension;
  const to = p.toExtension;
  const imageSource = from === 'image' || IMAGE_EXTENSIONS.includes(from) || (p.isSmartDetection && p.smartDetectionType === 'images');
  const webSource = from === 'html' || from === 'zip' || (p.isSmartDetection && p.smartDetectionType === 'web');
  const img = p.imageOptions;
  const set = <K extends keyof ConvertParameters>(key: K, value: ConvertParameters[K]) => onChange({ ...p, [key]: value });
  const setImage = (change: Partial<ConvertParameters['imageOptions']>) => set('imageOptions', { ...img, ...change });
  const dpiOf = (text: string, fallback: number) => {
    const n = Math.round(Number(text));
    return Number.isFinite(n) && n > 0 ? n : fallback;
  };

  return (
    <div className="tool-step__content" data-testid="convert-settings">
      <div className="tool-setting" data-testid="convert-from">
        <span className="tool-setting__label">{t('convert.convertFrom', 'Convert from')}</span>
        <Select
          options={sources}
          value={p.fromExtension || null}
          onChange={(value) => value && onSourceChange(value)}
          disabled={disabled}
          aria-label={t('convert.convertFrom', 'Convert from')}
        />
      </div>
      <div className="tool-setting" data-testid="convert-to">
        <span className="tool-setting__label">{t('convert.convertTo', 'Convert to')}</span>
        <Select
          options={targets}
          value={p.toExtension || null}
          onChange={(value) => value && onTargetChange(value)}
          disabled={disabled || !p.fromExtension}
          placeholder={p.fromExtension ? undefined : t('convert.selectSourceFirst', 'Choose the source format first')}
          aria-label={t('convert.convertTo', 'Convert to')}
        />
      </div>

      {IMAGE_EXTENSIONS.includes(to) && from === 'pdf' && (
        <fieldset className="tool-setting" data-testid="convert-image-options">
          <legend className="tool-setting__label">{t('convert.imageOptions', 'Image Options')}</legend>
          <ColorType value={img.colorType} onChange={(colorType) => setImage({ colorType })} disabled={disabled} />
          <NumberInputWithUnit label={t('convert.dpi', 'DPI')} unit="dpi" value={img.dpi} min={10} max={1200} disabled={disabled}
            onChange={(text) => setImage({ dpi: dpiOf(text, img.dpi) })} testId="convert-dpi" />
          <ButtonSelector<'multiple' | 'single'> label={t('convert.output', 'Output')} value={img.singleOrMultiple} disabled={disabled}
            onChange={(singleOrMultiple) => setImage({ singleOrMultiple })}
            options={[
              { value: 'multiple', label: t('convert.multiple', 'One image per page') },
              { value: 'single', label: t('convert.single', 'One tall image') },
            ]} />
        </fieldset>
      )}

      {imageSource && to === 'pdf' && (
        <fieldset className="tool-setting" data-testid="convert-image-options">
          <legend className="tool-setting__label">{t('convert.imageOptions', 'Image Options')}</legend>
          <ColorType value={img.colorType} onChange={(colorType) => setImage({ colorType })} disabled={disabled} />
          <ButtonSelector<ConvertParameters['imageOptions']['fitOption']> label={t('convert.fitOption', 'Fit option')} value={img.fitOption}
            disabled={disabled} onChange={(fitOption) => setImage({ fitOption })}
            options={[
              { value: 'maintainAspectRatio', label: t('convert.maintainAspectRatio', 'Keep aspect ratio') },
              { value: 'fitDocumentToPage', label: t('convert.fitDocumentToPage', 'Page fits the image') },
              { value: 'fillPage', label: t('convert.fillPage', 'Fill page') },
            ]} />
          <ToggleSwitch checked={img.autoRotate} onChange={(autoRotate) => setImage({ autoRotate })} disabled={disabled}
            label={t('convert.autoRotate', 'Rotate wide images to landscape pages')} />
          <ToggleSwitch checked={img.combineImages} onChange={(combineImages) => setImage({ combineImages })} disabled={disabled}
            label={t('convert.combineImages', 'Combine Images')} testId="convert-combine" />
        </fieldset>
      )}

      {from === 'svg' && to === 'pdf' && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.svgOptions', 'SVG to PDF Options')}</legend>
          <ToggleSwitch checked={img.combineImages} onChange={(combineImages) => setImage({ combineImages })} disabled={disabled}
            label={t('convert.combineImages', 'Combine Images')} />
        </fieldset>
      )}

      {webSource && to === 'pdf' && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.webOptions', 'Web to PDF Options')}</legend>
          <SliderWithInput label={t('convert.zoomLevel', 'Zoom level')} value={p.htmlOptions.zoomLevel} min={0.1} max={3} step={0.1}
            suffix="" disabled={disabled} onChange={(zoomLevel) => set('htmlOptions', { zoomLevel: Math.min(3, Math.max(0.1, zoomLevel)) })} />
        </fieldset>
      )}

      {(from === 'eml' || from === 'msg') && to === 'pdf' && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.emailOptions', 'Email to PDF Options')}</legend>
          <ToggleSwitch checked={p.emailOptions.includeAttachments} disabled={disabled} label={t('convert.includeAttachments', 'Include attachments')}
            onChange={(includeAttachments) => set('emailOptions', { ...p.emailOptions, includeAttachments })} />
          {p.emailOptions.includeAttachments && (
            <NumberInputWithUnit label={t('convert.maxAttachmentSize', 'Largest attachment to include')} unit="MB"
              value={p.emailOptions.maxAttachmentSizeMB} min={1} max={100} disabled={disabled}
              onChange={(text) => set('emailOptions', { ...p.emailOptions, maxAttachmentSizeMB: Math.min(100, Math.max(1, dpiOf(text, 10))) })} />
          )}
          <ToggleSwitch checked={p.emailOptions.includeAllRecipients} disabled={disabled}
            label={t('convert.includeAllRecipients', 'Include CC and BCC recipients')}
            onChange={(includeAllRecipients) => set('emailOptions', { ...p.emailOptions, includeAllRecipients })} />
          <ToggleSwitch checked={p.emailOptions.downloadHtml} disabled={disabled} label={t('convert.downloadHtml', 'Get the message as HTML instead of PDF')}
            onChange={(downloadHtml) => set('emailOptions', { ...p.emailOptions, downloadHtml })} />
        </fieldset>
      )}

      {(((from === 'cbz' || from === 'cbr') && to === 'pdf') || (from === 'pdf' && (to === 'cbz' || to === 'cbr'))) && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.comicOptions', 'Comic Book Options')}</legend>
          {to === 'pdf' ? (
            <ToggleSwitch checked={(from === 'cbz' ? p.cbzOptions : p.cbrOptions).optimizeForEbook} disabled={disabled}
              label={t('convert.optimizeForEbook', 'Optimise for e-book readers')}
              onChange={(optimizeForEbook) => set(from === 'cbz' ? 'cbzOptions' : 'cbrOptions', { optimizeForEbook })} />
          ) : (
            <NumberInputWithUnit label={t('convert.dpi', 'DPI')} unit="dpi" min={72} max={600} disabled={disabled}
              value={(to === 'cbz' ? p.cbzOutputOptions : p.pdfToCbrOptions).dpi}
              onChange={(text) => set(to === 'cbz' ? 'cbzOutputOptions' : 'pdfToCbrOptions', { dpi: Math.min(600, Math.max(72, dpiOf(text, 150))) })} />
          )}
        </fieldset>
      )}

      {from === 'pdf' && to === 'pdfa' && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.pdfaOptions', 'PDF/A Options')}</legend>
          <ButtonSelector<string> label={t('convert.outputFormat', 'Output format')} value={p.pdfaOptions.outputFormat} disabled={disabled}
            onChange={(outputFormat) => set('pdfaOptions', { ...p.pdfaOptions, outputFormat })}
            options={[
              { value: 'pdfa-1', label: 'PDF/A-1b' },
              { value: 'pdfa-2b', label: 'PDF/A-2b' },
              { value: 'pdfa-3b', label: 'PDF/A-3b' },
              ...(isEnabled('pdf-to-ua')
                ? ['pdfa-1a', 'pdfa-2a', 'pdfa-3a'].map((value) => ({
                    value,
                    label: t('convert.accessibleFormat', '{{format}} (accessible)', { format: `PDF/A-${value.slice(5)}` }),
                  }))
                : []),
            ]} />
          <ToggleSwitch checked={p.pdfaOptions.strict} disabled={disabled} onChange={(strict) => set('pdfaOptions', { ...p.pdfaOptions, strict })}
            label={t('convert.strict', 'Strict: fail rather than leave out what the level does not allow')} />
        </fieldset>
      )}

      {from === 'pdf' && to === 'pdfua' && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.pdfUaOptions', 'PDF/UA Options')}</legend>
          <ButtonSelector<'ua1' | 'ua2'> label={t('convert.profile', 'Profile')} value={p.pdfUaOptions.profile} disabled={disabled}
            onChange={(profile) => set('pdfUaOptions', { ...p.pdfUaOptions, profile })}
            options={[
              { value: 'ua1', label: 'PDF/UA-1' },
              { value: 'ua2', label: t('convert.ua2', 'PDF/UA-2 (PDF 2.0)') },
            ]} />
          <label className="tool-setting">
            <span className="tool-setting__label">{t('convert.language', 'Document language')}</span>
            <TextInput value={p.pdfUaOptions.language} disabled={disabled}
              onChange={(e) => set('pdfUaOptions', { ...p.pdfUaOptions, language: e.target.value })} />
          </label>
          <ToggleSwitch checked={p.pdfUaOptions.overrideLanguage} disabled={disabled} label={t('convert.overrideLanguage', "Replace the document's own language")}
            onChange={(overrideLanguage) => set('pdfUaOptions', { ...p.pdfUaOptions, overrideLanguage })} />
          <label className="tool-setting">
            <span className="tool-setting__label">{t('convert.documentTitle', 'Title')}</span>
            <TextInput value={p.pdfUaOptions.title} disabled={disabled}
              onChange={(e) => set('pdfUaOptions', { ...p.pdfUaOptions, title: e.target.value })} />
          </label>
          <ToggleSwitch checked={p.pdfUaOptions.embedFonts} disabled={disabled} label={t('convert.embedFonts', 'Embed fonts')}
            onChange={(embedFonts) => set('pdfUaOptions', { ...p.pdfUaOptions, embedFonts })} />
          <PdfUaImageDescriptions files={selectedFiles} profile={p.pdfUaOptions.profile} altText={p.pdfUaOptions.altText} disabled={disabled}
            onAltTextChange={(altText) => set('pdfUaOptions', { ...p.pdfUaOptions, altText })} />
        </fieldset>
      )}

      {signatureWarning && (
        <Banner tone="warning" description={signatureWarning === 'pdfa'
          ? t('convert.pdfaDigitalSignatureWarning', 'The PDF contains a digital signature. This will be removed in the next step.')
          : t('convert.pdfUaSignatureWarning', 'This PDF is digitally signed. Tagging rewrites the page content the signature covers, so the signature will stop verifying. Convert first, then re-sign.')} />
      )}

      {EBOOK_EXTENSIONS.includes(from) && to === 'pdf' && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.ebookOptions', 'eBook Options')}</legend>
          {(['embedAllFonts', 'includeTableOfContents', 'includePageNumbers', 'optimizeForEbook'] as const).map((key) => (
            <ToggleSwitch key={key} checked={p.ebookOptions[key]} disabled={disabled} onChange={(value) => set('ebookOptions', { ...p.ebookOptions, [key]: value })}
              label={{
                embedAllFonts: t('convert.embedAllFonts', 'Embed all fonts'),
                includeTableOfContents: t('convert.includeTableOfContents', 'Add a table of contents'),
                includePageNumbers: t('convert.includePageNumbers', 'Add page numbers'),
                optimizeForEbook: t('convert.optimizeForEbook', 'Optimise for e-book readers'),
              }[key]} />
          ))}
        </fieldset>
      )}

      {from === 'pdf' && (to === 'epub' || to === 'azw3') && (
        <fieldset className="tool-setting">
          <legend className="tool-setting__label">{t('convert.ebookOptions', 'eBook Options')}</legend>
          <ToggleSwitch checked={p.epubOptions.detectChapters} disabled={disabled} label={t('convert.detectChapters', 'Detect chapters')}
            onChange={(detectChapters) => set('epubOptions', { ...p.epubOptions, detectChapters })} />
          <ButtonSelector<ConvertParameters['epubOptions']['targetDevice']> label={t('convert.targetDevice', 'Target device')}
            value={p.epubOptions.targetDevice} disabled={disabled}
            onChange={(targetDevice) => set('epubOptions', { ...p.epubOptions, targetDevice })}
            options={[
              { value: 'TABLET_PHONE_IMAGES', label: t('convert.tabletPhone', 'Tablet or phone (with images)') },
              { value: 'KINDLE_EINK_TEXT', label: t('convert.eInk', 'E-ink reader (text only)') },
            ]} />
          <ButtonSelector<'EPUB' | 'AZW3'> label={t('convert.outputFormat', 'Output format')} value={p.epubOptions.outputFormat} disabled={disabled}
            onChange={(outputFormat) => set('epubOptions', { ...p.epubOptions, outputFormat })}
            options={[{ value: 'EPUB', label: 'EPUB' }, { value: 'AZW3', label: 'AZW3' }]} />
        </fieldset>
      )}

      {isOfficeConversion(p) && (
        <ToggleSwitch checked={p.useVantorelOfficeConvert ?? officeDefault} disabled={disabled}
          label={t('convert.useBuiltInOfficeConverter', 'Use the built-in Office converter (beta)')}
          onChange={(value) => set('useVantorelOfficeConvert', value)} />
      )}
    </div>
  );
}

function ColorType({ value, onChange, disabled }: { value: ConvertParameters['imageOptions']['colorType']; onChange: (v: ConvertParameters['imageOptions']['colorType']) => void; disabled: boolean }) {
  const { t } = useTranslation();
  return (
    <ButtonSelector<ConvertParameters['imageOptions']['colorType']> label={t('convert.colorType', 'Colour type')} value={value} disabled={disabled}
      onChange={onChange}
      options={[
        { value: 'color', label: t('convert.color', 'Colour') },
        { value: 'grayscale', label: t('convert.grayscale', 'Greyscale') },
        { value: 'blackwhite', label: t('convert.blackwhite', 'Black and white') },
      ]} />
  );
}
