// The file editor's rules: card order after a drag, the selection limit of the selected tool, what a card shows.
import type { ToolHistoryEntry, VantorelFileStub } from '../../documents/fileIdentity';

export const DEFAULT_SUPPORTED_EXTENSIONS = ['pdf', 'png', 'jpg', 'jpeg', 'gif', 'bmp', 'svg', 'tiff', 'tif', 'webp', 'csv', 'tsv', 'json', 'txt', 'md', 'markdown', 'html', 'htm'];

/** Files under this size that are PDFs or images get a spinner while their thumbnail is made. */
export const THUMBNAIL_SPINNER_LIMIT = 100 * 1024 * 1024;

export const lowerExtension = (name: string) => (name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '');

/**
 * The order after dropping `source` on `target`: the dragged group is the selection (in order) when more than one
 * file is selected, else the source alone. Null when source or target is missing or they are the same file.
 */
export function reorderAfterDrop(order: readonly string[], selected: readonly string[], source: string, target: string): { order: string[]; moved: number } | null {
  if (!order.includes(source) || !order.includes(target) || source === target) return null;
  const chosen = order.filter((id) => selected.includes(id));
  const group = chosen.length > 1 ? chosen : [source];
  const rest = order.filter((id) => !group.includes(id));
  if (group.includes(target)) return { order: [...rest, ...group], moved: group.length };
  const at = rest.indexOf(target);
  const after = order.indexOf(source) < order.indexOf(target);
  rest.splice(after ? at + 1 : at, 0, ...group);
  return { order: rest, moved: group.length };
}

/** A tool's limit: absent, null or negative means none. */
export const selectionLimit = (maxFiles: number | null | undefined, toolMode: boolean): number | null =>
  toolMode && typeof maxFiles === 'number' && maxFiles >= 0 ? maxFiles : null;

/** Keeps only the newest `limit` selected ids when the selection is over the limit. */
export function trimSelection(selected: readonly string[], limit: number | null): string[] | null {
  return limit !== null && selected.length > limit ? selected.slice(selected.length - limit) : null;
}

/** The tool chain as text: two tools in full, longer chains as "first → +N → last". */
export function toolChainText(history: readonly ToolHistoryEntry[] | undefined, name: (id: string) => string): { text: string; full: string } | null {
  if (!history?.length) return null;
  const names = history.map((h) => name(h.toolId));
  const full = names.join(' → ');
  if (names.length <= 2) return { text: full, full };
  return { text: [names[0], `+${names.length - 2}`, names[names.length - 1]].join(' → '), full };
}

export const shortenName = (name: string, max = 40) => (name.length > max ? `${name.slice(0, max - 1)}…` : name);

type Remote = Pick<VantorelFileStub, 'remoteStorageId' | 'remoteStorageUpdatedAt' | 'remoteOwnedByCurrentUser' | 'remoteSharedViaLink' | 'createdAt' | 'lastModified'>;

export const isOwned = (stub: Remote) => stub.remoteOwnedByCurrentUser !== false;
export const isSharedToMe = (stub: Remote) => stub.remoteOwnedByCurrentUser === false || !!stub.remoteSharedViaLink;
export function isUpToDateOnServer(stub: Remote): boolean {
  if (stub.remoteStorageId === undefined || stub.remoteStorageId === null || stub.remoteStorageId === '') return false;
  return (stub.remoteStorageUpdatedAt ?? 0) >= (stub.createdAt || stub.lastModified || 0);
}

/** Unzip is offered for zip archives, not for comic-book archives. */
export const canUnzip = (name: string) => lowerExtension(name) === 'zip';

/** The card's aspect ratio: the first page's, else letter size turned with the page. */
export function cardAspect(stub: Pick<VantorelFileStub, 'processedFile'>): number {
  const first = stub.processedFile?.pages?.[0];
  if (first?.width && first?.height) {
    const turned = first.rotation % 180 !== 0;
    return turned ? first.height / first.width : first.width / first.height;
  }
  const rotation = first?.rotation ?? 0;
  return rotation % 180 !== 0 ? 11 / 8.5 : 8.5 / 11;
}

/** Whether a card waits for its thumbnail with a spinner (else it shows its extension badge). */
export function showsSpinner(stub: Pick<VantorelFileStub, 'name' | 'type' | 'size' | 'thumbnailUrl'>, generating: boolean): boolean {
  if (stub.thumbnailUrl) return false;
  if (stub.size >= THUMBNAIL_SPINNER_LIMIT) return false;
  const ext = lowerExtension(stub.name);
  return ext === 'pdf' || stub.type === 'application/pdf' || stub.type.startsWith('image/') || generating;
}
