import { useTranslation } from 'react-i18next';

export const PAGE_SELECTION_EXAMPLES = ['1-50', '451-500', '3n', '1-20 & odd & !5-7', '1-50, 451-500'] as const;

/** The guide next to page-selection fields. */
export function PageSelectionTips() {
  const { t } = useTranslation();
  return (
    <div className="kra-page-selection-tips">
      <strong>{t('bulkSelection.guideTitle', 'Page Selection Guide')}</strong>
      <p>
        {t(
          'bulkSelection.syntaxTip',
          'Use numbers, ranges, keywords, and progressions (n starts at 0). Parentheses are supported.',
        )}
      </p>
      <p>{t('bulkSelection.precedenceTip', 'AND has higher precedence than comma. NOT applies within the document range.')}</p>
      <ul>
        {PAGE_SELECTION_EXAMPLES.map((example) => (
          <li key={example}>
            <code>{example}</code>
          </li>
        ))}
      </ul>
    </div>
  );
}
