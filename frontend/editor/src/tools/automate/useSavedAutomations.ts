// The saved automations of the browser database, kept fresh for the panel.
import { useCallback, useEffect, useState } from 'react';
import { automationStorage } from './automationStorage';
import type { AutomationConfig, NewAutomation } from './automationTypes';
import type { SuggestedAutomation } from './suggestedAutomations';

export function useSavedAutomations() {
  const [savedAutomations, setSaved] = useState<AutomationConfig[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const refreshAutomations = useCallback(async () => {
    setLoading(true);
    try {
      setSaved(await automationStorage.getAllAutomations());
      setError(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refreshAutomations();
  }, [refreshAutomations]);

  const deleteAutomation = useCallback(
    async (id: string) => {
      await automationStorage.deleteAutomation(id);
      await refreshAutomations();
    },
    [refreshAutomations],
  );

  const importAutomation = useCallback(
    async (automation: NewAutomation) => {
      const saved = await automationStorage.saveAutomation(automation);
      await refreshAutomations();
      return saved;
    },
    [refreshAutomations],
  );

  const copyFromSuggested = useCallback(
    (suggestion: SuggestedAutomation) =>
      importAutomation({
        name: suggestion.name,
        description: suggestion.description,
        icon: suggestion.iconKey,
        operations: suggestion.operations.map((op) => ({ ...op, parameters: { ...op.parameters } })),
      }),
    [importAutomation],
  );

  return { savedAutomations, loading, error, refreshAutomations, deleteAutomation, copyFromSuggested, importAutomation };
}
