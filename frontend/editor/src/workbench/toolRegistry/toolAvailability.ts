// Which tools can run on this server, from the server's endpoint-availability answer, and how a tool is
// marked in lists.
import type { TFunction } from 'i18next';

export interface EndpointStatus {
  enabled?: boolean;
  reason?: string | null;
}

/** The server's answer: endpoint name to its status. */
export type EndpointAvailabilityAnswer = Record<string, EndpointStatus | undefined>;

export type ToolUnavailableReason = 'missingDependency' | 'disabledByAdmin' | 'unknown';

export type ToolAvailability = { available: true } | { available: false; reason: ToolUnavailableReason };

export type ToolAvailabilityMap = Record<string, ToolAvailability>;

export type ToolDisplayState = null | 'comingSoon' | 'missingDependency' | 'disabledByAdmin' | 'unknownUnavailable';

/** What availability and display need of a registry entry. */
export interface AvailabilitySubject {
  endpoints: readonly string[];
  component: unknown;
  link?: string;
  unavailableMessage?: string;
}

const isDisabled = (status: EndpointStatus | undefined) => status !== undefined && status.enabled === false;

/** A tool is available when it needs no endpoint or at least one of its endpoints is not reported disabled. */
export function availabilityOf(endpoints: readonly string[], answer: EndpointAvailabilityAnswer): ToolAvailability {
  if (endpoints.length === 0) return { available: true };
  const disabled = endpoints.filter((name) => isDisabled(answer[name]));
  if (disabled.length < endpoints.length) return { available: true };
  const reasons = disabled.map((name) => answer[name]?.reason ?? 'CONFIG');
  if (reasons.includes('DEPENDENCY')) return { available: false, reason: 'missingDependency' };
  if (reasons.includes('CONFIG')) return { available: false, reason: 'disabledByAdmin' };
  return { available: false, reason: 'unknown' };
}

/** Availability of every tool; an empty map while the answer is missing (every tool then counts as available). */
export function computeToolAvailability(
  tools: Record<string, Pick<AvailabilitySubject, 'endpoints'>>,
  answer: EndpointAvailabilityAnswer | null | undefined,
): ToolAvailabilityMap {
  if (!answer) return {};
  const out: ToolAvailabilityMap = {};
  for (const [id, tool] of Object.entries(tools)) out[id] = availabilityOf(tool.endpoints, answer);
  return out;
}

export const isToolAvailable = (map: ToolAvailabilityMap, id: string) => map[id]?.available !== false;

/** Tools with neither panel nor link, other than the view-driven `read` and `multiTool`. */
export function isComingSoon(id: string, tool: AvailabilitySubject): boolean {
  return !tool.component && !tool.link && id !== 'read' && id !== 'multiTool';
}

export function toolDisplayState(id: string, tool: AvailabilitySubject, availability: ToolAvailability | undefined): ToolDisplayState {
  if (availability && !availability.available) {
    if (availability.reason === 'missingDependency') return 'missingDependency';
    if (availability.reason === 'disabledByAdmin') return 'disabledByAdmin';
    return 'unknownUnavailable';
  }
  return isComingSoon(id, tool) ? 'comingSoon' : null;
}

/** The bold label put before a tool's description in lists, or null for a usable tool. */
export function displayStateLabel(state: ToolDisplayState, tool: AvailabilitySubject, t: TFunction): string | null {
  if (state === null) return null;
  if (state === 'comingSoon') return t('toolPanel.fullscreen.comingSoon', 'Coming soon:');
  if (tool.unavailableMessage) return tool.unavailableMessage;
  if (state === 'missingDependency') return t('toolPanel.fullscreen.unavailableDependency', 'Unavailable - required tool missing on server:');
  if (state === 'disabledByAdmin') return t('toolPanel.fullscreen.unavailable', 'Disabled by server administrator:');
  // Neither switched off nor missing a program: a reason this interface does not know. Blaming an
  // administrator would be false on a personal desktop.
  return t('toolPanel.fullscreen.notInThisVersion', 'Not available in this version:');
}

/** The registry as the user sees it: all tools, or, with `hideUnavailableTools`, the usable ones. */
export function shownRegistry<T extends AvailabilitySubject>(
  allTools: Record<string, T>,
  availability: ToolAvailabilityMap,
  hideUnavailableTools: boolean,
): Record<string, T> {
  if (!hideUnavailableTools) return allTools;
  const out: Record<string, T> = {};
  for (const [id, tool] of Object.entries(allTools)) {
    if (!isToolAvailable(availability, id) || isComingSoon(id, tool)) continue;
    out[id] = tool;
  }
  return out;
}
