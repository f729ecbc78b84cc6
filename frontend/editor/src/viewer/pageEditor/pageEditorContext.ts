import { createContext, useContext } from 'react';
import type { VantorelFile, VantorelFileStub } from '../../documents';
import type { PageTrack, PageTracksAction } from './pageTracksModel';
import type { TileThumbnails } from './tileThumbnails';

/** Where a dragged page would land: the track and the page to go before (null: the end). */
export interface DropHint {
  trackId: string;
  beforePageId: string | null;
}

/** What the tracks and tiles read from the workspace. */
export interface PageEditorValue {
  dispatch: (action: PageTracksAction) => void;
  selected: ReadonlySet<string>;
  clickPage: (track: PageTrack, pageId: string, shift: boolean) => void;
  togglePage: (track: PageTrack, pageId: string) => void;
  setTrackSelection: (track: PageTrack, pageIds: string[] | 'toggleAll') => void;
  thumbnails: TileThumbnails | null;
  fileOf: (id: string) => VantorelFile | undefined;
  stubOf: (id: string) => VantorelFileStub | undefined;
  changed: ReadonlySet<string>;
  zoom: number;
  wrap: boolean;
  /** Pixels of one rem. */
  remPx: number;
  scroller: HTMLElement | null;
  draggingIds: ReadonlySet<string>;
  dropHint: DropHint | null;
  /** The track dragged by its header and the slot it would go before. */
  trackDrag: { fileId: string; beforeId: string | null } | null;
  viewPage: (track: PageTrack, pageId: string) => void;
  openInViewer: (track: PageTrack) => void;
  closeFile: (fileId: string) => void;
  renameTrack: (track: PageTrack, typedBase: string) => void;
  alwaysShowMoveButtons: boolean;
}

export const PageEditorContext = createContext<PageEditorValue | null>(null);

export function usePageEditor(): PageEditorValue {
  const value = useContext(PageEditorContext);
  if (!value) throw new Error('usePageEditor must be used within the page editor');
  return value;
}
