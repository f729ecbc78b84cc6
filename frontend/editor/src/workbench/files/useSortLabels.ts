import { useTranslation } from 'react-i18next';
import type { SortMode } from './filesModel';

/** The sort modes' labels in the user's language. */
export function useSortLabels() {
  const { t } = useTranslation();
  const labels: Record<SortMode, string> = {
    'modified-desc': t('filesPage.sort.modifiedDesc', 'Recent first'),
    'modified-asc': t('filesPage.sort.modifiedAsc', 'Oldest first'),
    'name-asc': t('filesPage.sort.nameAsc', 'Name A→Z'),
    'name-desc': t('filesPage.sort.nameDesc', 'Name Z→A'),
    'size-desc': t('filesPage.sort.sizeDesc', 'Largest first'),
    'size-asc': t('filesPage.sort.sizeAsc', 'Smallest first'),
  };
  return labels;
}
