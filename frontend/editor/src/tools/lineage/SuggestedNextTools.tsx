import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSuggestedTools, type SuggestionRegistry } from './suggestedTools';

export interface SuggestedToolsRegistry extends SuggestionRegistry {
  toolName(toolId: string): string;
  toolIcon(toolId: string): ReactNode;
}

/** The end of every tool's review step: up to four tools to go on with. */
export function SuggestedNextTools({
  selectedToolId,
  registry,
  onSelect,
}: {
  selectedToolId: string | null;
  registry: SuggestedToolsRegistry;
  onSelect: (toolId: string) => void;
}) {
  const { t } = useTranslation();
  const suggestions = useSuggestedTools(selectedToolId, registry);
  if (suggestions.length === 0) return null;
  return (
    <section className="kra-suggested-tools" data-testid="tool-suggestions">
      <h4>{t('editYourNewFiles', 'Edit your new file(s)')}</h4>
      {suggestions.map((toolId) => (
        <button key={toolId} type="button" className="kra-suggested-tool" data-tool-id={toolId} onClick={() => onSelect(toolId)}>
          {registry.toolIcon(toolId)}
          <span>{registry.toolName(toolId)}</span>
        </button>
      ))}
    </section>
  );
}
