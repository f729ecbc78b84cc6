// The result state of a tool panel's runner.

export interface ToolProgress {
  current: number;
  total: number;
  currentFileName: string;
}

export interface ToolResultState {
  files: File[];
  thumbnails: string[];
  isGeneratingThumbnails: boolean;
  downloadUrl: string | null;
  downloadFilename: string;
  downloadLocalPath: string | null;
  outputFileIds: string[] | null;
  isLoading: boolean;
  status: string;
  errorMessage: string | null;
  progress: ToolProgress | null;
  /** The value of the tool's report header of each reply that carried it, in the order of the inputs. */
  headerReports: string[];
}

export type ToolStateAction =
  | { type: 'SET_LOADING'; payload: boolean }
  | { type: 'SET_FILES'; payload: File[] }
  | { type: 'SET_THUMBNAILS'; payload: string[] }
  | { type: 'SET_GENERATING_THUMBNAILS'; payload: boolean }
  | {
      type: 'SET_DOWNLOAD_INFO';
      payload: { url: string | null; filename: string; localPath?: string | null; outputFileIds?: string[] | null };
    }
  | { type: 'SET_STATUS'; payload: string }
  | { type: 'SET_ERROR'; payload: string | null }
  | { type: 'SET_PROGRESS'; payload: ToolProgress | null }
  | { type: 'SET_REPORTS'; payload: string[] }
  | { type: 'RESET_RESULTS' }
  | { type: 'CLEAR_ERROR' };

export const initialToolState: ToolResultState = {
  files: [],
  thumbnails: [],
  isGeneratingThumbnails: false,
  downloadUrl: null,
  downloadFilename: '',
  downloadLocalPath: null,
  outputFileIds: null,
  isLoading: false,
  status: '',
  errorMessage: null,
  progress: null,
  headerReports: [],
};

export function toolStateReducer(state: ToolResultState, action: ToolStateAction): ToolResultState {
  switch (action.type) {
    case 'SET_LOADING':
      return { ...state, isLoading: action.payload };
    case 'SET_FILES':
      return { ...state, files: action.payload };
    case 'SET_THUMBNAILS':
      return { ...state, thumbnails: action.payload };
    case 'SET_GENERATING_THUMBNAILS':
      return { ...state, isGeneratingThumbnails: action.payload };
    case 'SET_DOWNLOAD_INFO':
      return {
        ...state,
        downloadUrl: action.payload.url,
        downloadFilename: action.payload.filename,
        downloadLocalPath: action.payload.localPath ?? null,
        outputFileIds: action.payload.outputFileIds ?? null,
      };
    case 'SET_STATUS':
      return { ...state, status: action.payload };
    case 'SET_ERROR':
      return { ...state, errorMessage: action.payload };
    case 'SET_PROGRESS':
      return { ...state, progress: action.payload };
    case 'SET_REPORTS':
      return { ...state, headerReports: action.payload };
    case 'RESET_RESULTS':
      return { ...initialToolState, isLoading: state.isLoading };
    case 'CLEAR_ERROR':
      return { ...state, errorMessage: null };
    default:
      return state;
  }
}
