// The page expression of Extract Pages, with its syntax hint and tips.
import { useTranslation } from 'react-i18next';
import { TextInput } from '../../app/kit';
import { PageSelectionTips } from '../pageSelection/PageSelectionTips';
import { usePageSelectionHint } from '../pageSelection/usePageSelectionHint';
import type { ExtractPagesParameters } from './extractPagesOperation';

export interface ExtractPagesSettingsProps {
  parameters: ExtractPagesParameters;
  onParameterChange: <K extends keyof ExtractPagesParameters>(key: K, value: ExtractPagesParameters[K]) => void;
  disabled?: boolean;
  /** The page count of the document the hint checks against, when known. */
  pageCount?: number | null;
}

export default function ExtractPagesSettings({ parameters, onParameterChange, disabled = false, pageCount }: ExtractPagesSettingsProps) {
  const { t } = useTranslation();
  const hint = usePageSelectionHint(parameters.pageNumbers, pageCount);
  const label = t('extractPages.pageNumbers.label', 'Pages to Extract');
  return (
    <div className="tool-step__content" data-testid="extract-pages-settings">
      <label className="tool-setting">
        <span className="tool-setting__label">{label}</span>
        <TextInput
          value={parameters.pageNumbers}
          placeholder={t('extractPages.pageNumbers.placeholder', 'e.g., 1,3,5-8 or odd & 1-10')}
          disabled={disabled}
          aria-label={label}
          invalid={hint !== null}
          data-testid="extract-pages-input"
          onChange={(event) => onParameterChange('pageNumbers', event.target.value)}
        />
      </label>
      {hint && (
        <span className="tool-run__hint" role="status" data-testid="extract-pages-hint">
          {hint}
        </span>
      )}
      <PageSelectionTips />
    </div>
  );
}
