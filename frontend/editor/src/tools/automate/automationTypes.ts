// A saved automation: a named chain of tool steps with their panel-shaped settings.

export interface AutomationOperation {
  /** The tool id. */
  operation: string;
  /** The tool's parameters as its panel holds them. */
  parameters: Record<string, unknown>;
  /**
   * Settings that held a secret (a password, a PIN, a keystore): their values are never stored or
   * exported; the run asks for them.
   */
  secretParameters?: string[];
}

export interface AutomationConfig {
  id: string;
  name: string;
  description: string;
  icon?: string;
  operations: AutomationOperation[];
  createdAt: string;
  updatedAt: string;
}

export type NewAutomation = Omit<AutomationConfig, 'id' | 'createdAt' | 'updatedAt'>;

export const DEFAULT_TOOL_COUNT = 2;
export const MIN_TOOL_COUNT = 2;
export const FILE_PREFIX = 'automated_';
export const RESPONSE_ZIP_PREFIX = 'response_';
export const RESULT_FILE_PREFIX = 'result_';
export const PROCESSED_FILE_PREFIX = 'processed_';
export const CONVERT_OPERATION_TYPE = 'convert';

/** The icon keys an automation may carry, with the kit icon and label shown for each. */
export const AUTOMATION_ICONS: readonly { key: string; icon: string; label: string }[] = [
  { key: 'SettingsIcon', icon: 'settings', label: 'Settings' },
  { key: 'CompressIcon', icon: 'arrows-minimize', label: 'Compress' },
  { key: 'SwapHorizIcon', icon: 'arrows-horizontal', label: 'Convert' },
  { key: 'CleaningServicesIcon', icon: 'brush', label: 'Clean' },
  { key: 'CropIcon', icon: 'crop', label: 'Crop' },
  { key: 'TextFieldsIcon', icon: 'typography', label: 'Text' },
  { key: 'PictureAsPdfIcon', icon: 'file-text', label: 'PDF' },
  { key: 'EditIcon', icon: 'pencil', label: 'Edit' },
  { key: 'DeleteIcon', icon: 'trash', label: 'Delete' },
  { key: 'FolderIcon', icon: 'folder', label: 'Folder' },
  { key: 'CloudIcon', icon: 'cloud', label: 'Cloud' },
  { key: 'StorageIcon', icon: 'server', label: 'Storage' },
  { key: 'SearchIcon', icon: 'search', label: 'Search' },
  { key: 'DownloadIcon', icon: 'download', label: 'Download' },
  { key: 'UploadIcon', icon: 'upload', label: 'Upload' },
  { key: 'PlayArrowIcon', icon: 'player-play', label: 'Play' },
  { key: 'RotateLeftIcon', icon: 'rotate', label: 'Rotate Left' },
  { key: 'RotateRightIcon', icon: 'rotate-clockwise', label: 'Rotate Right' },
  { key: 'VisibilityIcon', icon: 'eye', label: 'View' },
  { key: 'ContentCutIcon', icon: 'scissors', label: 'Cut' },
  { key: 'ContentCopyIcon', icon: 'copy', label: 'Copy' },
  { key: 'WorkIcon', icon: 'package', label: 'Work' },
  { key: 'BuildIcon', icon: 'settings', label: 'Build' },
  { key: 'AutoAwesomeIcon', icon: 'sparkles', label: 'Magic' },
  { key: 'SmartToyIcon', icon: 'robot', label: 'Robot' },
  { key: 'CheckIcon', icon: 'check', label: 'Check' },
  { key: 'SecurityIcon', icon: 'shield-check', label: 'Security' },
  { key: 'StarIcon', icon: 'star', label: 'Star' },
];

export const DEFAULT_ICON_KEY = 'SettingsIcon';

/** The kit icon of an icon key; an unknown key shows the settings icon. */
export function iconForKey(key: string | undefined): string {
  return AUTOMATION_ICONS.find((entry) => entry.key === key)?.icon ?? 'settings';
}

export function newAutomationId(now = Date.now()): string {
  return `automation-${now}-${Math.random().toString(36).slice(2, 11).padEnd(9, '0')}`;
}
