/** The tools whose name, description or id contains the text, ignoring case; all of them for an empty text. */
export function filterTools<T extends { id: string; name: string; description: string }>(tools: readonly T[], text: string): T[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...tools];
  return tools.filter((tool) => [tool.name, tool.description, tool.id].some((s) => (s ?? '').toLowerCase().includes(needle)));
}
