/** What the viewer exposes of each engine capability, one slot per capability. */
export type ViewerSlot =
  | 'scroll'
  | 'zoom'
  | 'pan'
  | 'selection'
  | 'spread'
  | 'rotation'
  | 'search'
  | 'thumbnail'
  | 'export'
  | 'bookmark'
  | 'attachment'
  | 'print'
  | 'permissions';

export const VIEWER_SLOTS: readonly ViewerSlot[] = [
  'scroll',
  'zoom',
  'pan',
  'selection',
  'spread',
  'rotation',
  'search',
  'thumbnail',
  'export',
  'bookmark',
  'attachment',
  'print',
  'permissions',
];

// The capability objects belong to the viewer engine; the context only forwards calls to them.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Api = Record<string, any>;

/** A state snapshot of one capability and the object whose methods carry out its actions. */
export interface ViewerBridge<S = unknown, A extends Api = Api> {
  state: S;
  api: A;
}

export type SpreadMode = 'none' | 'odd' | 'even' | string;

export interface ScrollState {
  currentPage: number;
  totalPages: number;
}
export interface ZoomState {
  currentZoom: number;
  zoomPercent: number;
  level?: unknown;
}
export interface PanState {
  isPanning: boolean;
}
export interface SelectionState {
  hasSelection: boolean;
}
export interface SpreadState {
  spreadMode: SpreadMode;
  isDualPage: boolean;
}
export interface RotationState {
  /** Quarter turns. */
  rotation: number;
}
export interface SearchState {
  results: unknown[] | null;
  /** Position of the highlighted result, counted from 1; 0 while there is none. */
  activeIndex: number;
}
export interface ExportState {
  canExport: boolean;
}
export interface BookmarkState {
  bookmarks: unknown[] | null;
  isLoading: boolean;
  error: string | null;
}
export interface AttachmentState {
  attachments: unknown[] | null;
  isLoading: boolean;
  error: string | null;
}

/** Document permission bits as the engine reports them. */
export const PdfPermissionFlag = {
  Print: 4,
  ModifyContents: 8,
  CopyContents: 16,
  ModifyAnnotations: 32,
  FillForms: 256,
  ExtractForAccessibility: 512,
  AssembleDocument: 1024,
  PrintHighQuality: 2048,
  AllowAll: 3900,
} as const;
export type PdfPermissionFlag = (typeof PdfPermissionFlag)[keyof typeof PdfPermissionFlag];

export interface DocumentPermissions {
  isEncrypted: boolean;
  isOwnerUnlocked: boolean;
  permissions: number;
  canPrint: boolean;
  canModifyContents: boolean;
  canCopyContents: boolean;
  canModifyAnnotations: boolean;
  canFillForms: boolean;
  canExtractForAccessibility: boolean;
  canAssembleDocument: boolean;
  canPrintHighQuality: boolean;
}

export interface PermissionsState {
  isEncrypted: boolean;
  isOwnerUnlocked: boolean;
  permissions: number;
}

/** A word of 0 or exactly "allow all" grants everything; otherwise the flag's bit decides. */
export function isPermissionGranted(word: number, flag: number): boolean {
  if (word === 0 || word === PdfPermissionFlag.AllowAll) return true;
  return (word & flag) === flag;
}

export function describePermissions(state: PermissionsState): DocumentPermissions {
  const granted = (flag: number) => state.isOwnerUnlocked || isPermissionGranted(state.permissions, flag);
  return {
    isEncrypted: state.isEncrypted,
    isOwnerUnlocked: state.isOwnerUnlocked,
    permissions: state.permissions,
    canPrint: granted(PdfPermissionFlag.Print),
    canModifyContents: granted(PdfPermissionFlag.ModifyContents),
    canCopyContents: granted(PdfPermissionFlag.CopyContents),
    canModifyAnnotations: granted(PdfPermissionFlag.ModifyAnnotations),
    canFillForms: granted(PdfPermissionFlag.FillForms),
    canExtractForAccessibility: granted(PdfPermissionFlag.ExtractForAccessibility),
    canAssembleDocument: granted(PdfPermissionFlag.AssembleDocument),
    canPrintHighQuality: granted(PdfPermissionFlag.PrintHighQuality),
  };
}

export const DEFAULT_PERMISSIONS: DocumentPermissions = describePermissions({
  isEncrypted: false,
  isOwnerUnlocked: false,
  permissions: PdfPermissionFlag.AllowAll,
});

/** The mutable registry: one bridge or null per slot. Writing it re-renders nothing. */
export type BridgeRegistry = Record<ViewerSlot, ViewerBridge | null>;

export function createBridgeRegistry(): BridgeRegistry {
  return Object.fromEntries(VIEWER_SLOTS.map((slot) => [slot, null])) as BridgeRegistry;
}
