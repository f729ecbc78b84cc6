import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ButtonSelector, ToggleSwitch } from '../shared/widgets/settingWidgets';
import { ChoiceField, ServerToolPanel, TextField, type ToolSettingsProps } from '../shared/serverTool';
import { splitTool, type PosterPageSize, type SectionSplitMode, type SplitMethod, type SplitParameters } from './splitTool';

export function SplitMethodChoice({ parameters: p, onParameterChange, disabled }: ToolSettingsProps<SplitParameters>) {
  const { t } = useTranslation();
  const methods: { value: Exclude<SplitMethod, ''>; label: string }[] = [
    { value: 'byPages', label: t('split.method.byPages', 'By page numbers') },
    { value: 'bySections', label: t('split.method.bySections', 'By sections of each page') },
    { value: 'bySize', label: t('split.method.bySize', 'By file size') },
    { value: 'byPageCount', label: t('split.method.byPageCount', 'By page count') },
    { value: 'byDocCount', label: t('split.method.byDocCount', 'By number of documents') },
    { value: 'byChapters', label: t('split.method.byChapters', 'By chapters (bookmarks)') },
    { value: 'byPageDivider', label: t('split.method.byPageDivider', 'By divider pages') },
    { value: 'byPoster', label: t('split.method.byPoster', 'For poster printing') },
  ];
  return (
    <div className="tool-method-list" data-testid="split-method">
      <ButtonSelector<SplitMethod> value={p.method} onChange={(v) => onParameterChange('method', v)} disabled={disabled} options={methods} />
    </div>
  );
}

export function SplitSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<SplitParameters>) {
  const { t } = useTranslation();
  switch (p.method) {
    case '':
      return <span className="tool-setting__hint">{t('split.settings.selectMethodFirst', 'Please select a split method first')}</span>;
    case 'byPages':
      return (
        <TextField
          label={t('split.pages', 'Split after pages')}
          value={p.pages}
          onChange={(v) => set('pages', v)}
          disabled={disabled}
          placeholder="1,3,5-8"
          testId="split-pages"
        />
      );
    case 'bySections': {
      const modes: { value: SectionSplitMode; label: string }[] = [
        { value: 'SPLIT_ALL', label: t('split.sections.all', 'Every page') },
        { value: 'SPLIT_ALL_EXCEPT_FIRST', label: t('split.sections.exceptFirst', 'All but the first page') },
        { value: 'SPLIT_ALL_EXCEPT_LAST', label: t('split.sections.exceptLast', 'All but the last page') },
        { value: 'SPLIT_ALL_EXCEPT_FIRST_AND_LAST', label: t('split.sections.exceptFirstAndLast', 'All but the first and last page') },
        { value: 'CUSTOM', label: t('split.sections.custom', 'Chosen pages') },
      ];
      return (
        <>
          <TextField label={t('split.sections.horizontal', 'Horizontal cuts')} value={p.hDiv} onChange={(v) => set('hDiv', v)} disabled={disabled} testId="split-hdiv" />
          <TextField label={t('split.sections.vertical', 'Vertical cuts')} value={p.vDiv} onChange={(v) => set('vDiv', v)} disabled={disabled} testId="split-vdiv" />
          <ChoiceField label={t('split.sections.which', 'Pages to cut')} value={p.splitMode} onChange={(v) => set('splitMode', v)} options={modes} disabled={disabled} />
          {p.splitMode === 'CUSTOM' && (
            <TextField label={t('pageTools.pages', 'Pages')} value={p.customPages} onChange={(v) => set('customPages', v)} disabled={disabled} placeholder="1,3-5" />
          )}
          <ToggleSwitch checked={p.merge} onChange={(v) => set('merge', v)} disabled={disabled} label={t('split.sections.merge', 'Keep all pieces in one PDF')} />
        </>
      );
    }
    case 'bySize':
      return (
        <div className="tool-size-field">
          <TextField label={t('split.size', 'Largest part size')} value={p.splitValue} onChange={(v) => set('splitValue', v)} disabled={disabled} testId="split-value" />
          <ButtonSelector<'MB' | 'KB'>
            value={p.sizeUnit}
            onChange={(v) => set('sizeUnit', v)}
            disabled={disabled}
            options={[
              { value: 'MB', label: 'MB' },
              { value: 'KB', label: 'KB' },
            ]}
          />
        </div>
      );
    case 'byPageCount':
      return <TextField label={t('split.pageCount', 'Pages in each part')} value={p.splitValue} onChange={(v) => set('splitValue', v)} disabled={disabled} testId="split-value" />;
    case 'byDocCount':
      return <TextField label={t('split.docCount', 'Number of parts')} value={p.splitValue} onChange={(v) => set('splitValue', v)} disabled={disabled} testId="split-value" />;
    case 'byChapters':
      return (
        <>
          <TextField label={t('split.chapters.level', 'Bookmark level')} value={p.bookmarkLevel} onChange={(v) => set('bookmarkLevel', v)} disabled={disabled} />
          <ToggleSwitch checked={p.includeMetadata} onChange={(v) => set('includeMetadata', v)} disabled={disabled} label={t('split.chapters.metadata', 'Keep the document information')} />
          <ToggleSwitch checked={p.allowDuplicates} onChange={(v) => set('allowDuplicates', v)} disabled={disabled} label={t('split.chapters.duplicates', 'One part per bookmark, even on the same page')} />
        </>
      );
    case 'byPageDivider':
      return (
        <>
          <span className="tool-run__hint">
            {t('split.divider.hint', 'A page that carries a QR code and nothing else starts a new document; the divider pages are left out.')}
          </span>
          <ToggleSwitch checked={p.duplexMode} onChange={(v) => set('duplexMode', v)} disabled={disabled} label={t('split.divider.duplex', 'Double-sided scan (drop the back of each divider)')} />
        </>
      );
    case 'byPoster': {
      const sizes: PosterPageSize[] = ['A4', 'Letter', 'A3', 'A5', 'Legal', 'Tabloid'];
      return (
        <>
          <ChoiceField label={t('pageTools.paperSize', 'Paper size')} value={p.pageSize} onChange={(v) => set('pageSize', v)} options={sizes.map((s) => ({ value: s, label: s }))} disabled={disabled} />
          <TextField label={t('split.poster.across', 'Sheets across')} value={p.xFactor} onChange={(v) => set('xFactor', v)} disabled={disabled} />
          <TextField label={t('split.poster.down', 'Sheets down')} value={p.yFactor} onChange={(v) => set('yFactor', v)} disabled={disabled} />
          <ToggleSwitch checked={p.rightToLeft} onChange={(v) => set('rightToLeft', v)} disabled={disabled} label={t('pageLayout.rtl', 'Right to left')} />
        </>
      );
    }
  }
}

/** Method and settings together, as Automate shows them. */
export function SplitAutomationSettings(props: ToolSettingsProps<SplitParameters>) {
  return (
    <>
      <SplitMethodChoice {...props} />
      <SplitSettings {...props} />
    </>
  );
}

export default function SplitPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={splitTool}
      panelProps={props}
      Settings={SplitSettings}
      texts={{ submit: t('split.submit', 'Split'), results: t('split.title', 'Split Results') }}
      stepsBefore={(base) => [
        {
          title: t('split.methodTitle', 'Method'),
          isCollapsed: base.settingsCollapsed,
          onCollapsedClick: base.hasResults ? base.handleSettingsReset : undefined,
          content: <SplitMethodChoice parameters={base.params.parameters} onParameterChange={base.params.updateParameter} disabled={base.operation.isLoading} />,
        },
      ]}
    />
  );
}
