import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ChoiceField, ServerToolPanel, TextField, type ToolSettingsProps } from '../shared/serverTool';
import { reorganizePagesTool, type ReorganizeMode, type ReorganizePagesParameters } from './reorganizePagesTool';

export function ReorganizePagesSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<ReorganizePagesParameters>) {
  const { t } = useTranslation();
  const modes: { value: ReorganizeMode; label: string }[] = [
    { value: '', label: t('reorganizePages.mode.custom', 'Custom order') },
    { value: 'REVERSE_ORDER', label: t('reorganizePages.mode.reverse', 'Reverse order') },
    { value: 'DUPLEX_SORT', label: t('reorganizePages.mode.duplex', 'Duplex sort (fronts, then backs in reverse)') },
    { value: 'BOOKLET_SORT', label: t('reorganizePages.mode.booklet', 'Booklet sort') },
    { value: 'SIDE_STITCH_BOOKLET_SORT', label: t('reorganizePages.mode.sideStitch', 'Side-stitch booklet sort') },
    { value: 'ODD_EVEN_SPLIT', label: t('reorganizePages.mode.oddEvenSplit', 'Odd pages, then even pages') },
    { value: 'ODD_EVEN_MERGE', label: t('reorganizePages.mode.oddEvenMerge', 'Interleave the first and second half') },
    { value: 'DUPLICATE', label: t('reorganizePages.mode.duplicate', 'Duplicate every page') },
    { value: 'REMOVE_FIRST', label: t('reorganizePages.mode.removeFirst', 'Remove the first page') },
    { value: 'REMOVE_LAST', label: t('reorganizePages.mode.removeLast', 'Remove the last page') },
    { value: 'REMOVE_FIRST_AND_LAST', label: t('reorganizePages.mode.removeFirstAndLast', 'Remove the first and last page') },
  ];
  return (
    <>
      <ChoiceField label={t('reorganizePages.modeLabel', 'Order')} value={p.customMode} onChange={(v) => set('customMode', v)} options={modes} disabled={disabled} testId="reorganize-mode" />
      {(p.customMode === '' || p.customMode === 'DUPLICATE') && (
        <TextField
          label={p.customMode === 'DUPLICATE' ? t('reorganizePages.copies', 'Copies of each page') : t('reorganizePages.order', 'New page order')}
          value={p.pageNumbers}
          onChange={(v) => set('pageNumbers', v)}
          disabled={disabled}
          placeholder={p.customMode === 'DUPLICATE' ? '2' : '3,1,2,5-4'}
          testId="reorganize-pages"
        />
      )}
    </>
  );
}

export default function ReorganizePagesPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={reorganizePagesTool}
      panelProps={props}
      Settings={ReorganizePagesSettings}
      texts={{ submit: t('reorganizePages.submit', 'Reorganize'), results: t('reorganizePages.title', 'Reorganized Pages') }}
    />
  );
}
