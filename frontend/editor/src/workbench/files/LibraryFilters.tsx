import { useTranslation } from 'react-i18next';
import { ActionIcon, Icon } from '../../app/kit';
import type { OriginFilter, TabViewState, ViewMode } from './filesModel';

interface LibraryFiltersProps {
  view: Pick<TabViewState, 'originFilter' | 'typeFilter'>;
  /** The types the type filter offers. */
  types: readonly string[];
  /** Left out when the source is fixed. */
  onOriginFilter?: (filter: OriginFilter) => void;
  onTypeFilter: (types: string[]) => void;
  viewMode: ViewMode;
  onViewMode: (mode: ViewMode) => void;
}

/** The source and type filters and the grid or list switch of a library listing (the Files page and the chooser). */
export function LibraryFilters({ view, types, onOriginFilter, onTypeFilter, viewMode, onViewMode }: LibraryFiltersProps) {
  const { t } = useTranslation();
  return (
    <>
      {onOriginFilter && (
        <select aria-label={t('filesPage.originFilter', 'Source')} value={view.originFilter} onChange={(e) => onOriginFilter(e.target.value as OriginFilter)}>
          <option value="all">{t('filesPage.origin.all', 'All sources')}</option>
          <option value="local">{t('filesPage.origin.local', 'Local')}</option>
          <option value="cloud">{t('filesPage.origin.cloud', 'Cloud')}</option>
          <option value="shared-with-me">{t('filesPage.origin.shared', 'Shared')}</option>
        </select>
      )}
      <select aria-label={t('filesPage.typeFilter', 'File type')} value={view.typeFilter[0] ?? ''} onChange={(e) => onTypeFilter(e.target.value ? [e.target.value] : [])}>
        <option value="">{t('filesPage.allTypes', 'All types')}</option>
        {types.map((type) => (
          <option key={type} value={type}>
            {type}
          </option>
        ))}
      </select>
      <ActionIcon
        variant="quiet"
        aria-label={viewMode === 'list' ? t('filesPage.gridView', 'Grid view') : t('filesPage.listView', 'List view')}
        onClick={() => onViewMode(viewMode === 'list' ? 'grid' : 'list')}
      >
        <Icon name={viewMode === 'list' ? 'layout-grid' : 'layout-list'} size={16} />
      </ActionIcon>
    </>
  );
}
