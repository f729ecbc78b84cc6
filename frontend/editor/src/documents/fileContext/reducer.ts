import type { VantorelFileStub } from '../fileIdentity';

export interface FileContextState {
  files: { ids: string[]; byId: Record<string, VantorelFileStub> };
  pinnedFiles: Set<string>;
  ui: {
    selectedFileIds: string[];
    selectedPageNumbers: number[];
    isProcessing: boolean;
    processingProgress: number;
    hasUnsavedChanges: boolean;
    errorFileIds: string[];
  };
}

export type FileContextAction =
  | { type: 'ADD_FILES'; payload: { vantorelFileStubs: VantorelFileStub[] } }
  | { type: 'REMOVE_FILES'; payload: { fileIds: string[] } }
  | { type: 'UPDATE_FILE_RECORD'; payload: { id: string; updates: Partial<VantorelFileStub> } }
  | { type: 'REORDER_FILES'; payload: { orderedFileIds: string[] } }
  | { type: 'SET_SELECTED_FILES'; payload: { fileIds: string[] } }
  | { type: 'SET_SELECTED_PAGES'; payload: { pageNumbers: number[] } }
  | { type: 'CLEAR_SELECTIONS' }
  | { type: 'SET_PROCESSING'; payload: { isProcessing: boolean; progress: number } }
  | { type: 'SET_UNSAVED_CHANGES'; payload: { hasChanges: boolean } }
  | { type: 'MARK_FILE_ERROR'; payload: { fileId: string } }
  | { type: 'CLEAR_FILE_ERROR'; payload: { fileId: string } }
  | { type: 'CLEAR_ALL_FILE_ERRORS' }
  | { type: 'PIN_FILE'; payload: { fileId: string } }
  | { type: 'UNPIN_FILE'; payload: { fileId: string } }
  | {
      type: 'CONSUME_FILES';
      payload: { inputFileIds: string[]; outputVantorelFileStubs: VantorelFileStub[]; silent?: boolean };
    }
  | { type: 'UNDO_CONSUME_FILES'; payload: { inputVantorelFileStubs: VantorelFileStub[]; outputFileIds: string[] } }
  | { type: 'RESET_CONTEXT' };

export function createInitialState(): FileContextState {
  return {
    files: { ids: [], byId: {} },
    pinnedFiles: new Set(),
    ui: {
      selectedFileIds: [],
      selectedPageNumbers: [],
      isProcessing: false,
      processingProgress: 0,
      hasUnsavedChanges: false,
      errorFileIds: [],
    },
  };
}

const withUi = (state: FileContextState, ui: Partial<FileContextState['ui']>): FileContextState => ({
  ...state,
  ui: { ...state.ui, ...ui },
});

/** Non-silent replacement: `removeIds` (unless pinned) leave, `added` stubs go first and are selected. */
function replaceOutputsFirst(state: FileContextState, removeIds: string[], added: VantorelFileStub[]): FileContextState {
  const removed = new Set(removeIds.filter((id) => !state.pinnedFiles.has(id)));
  const byId = { ...state.files.byId };
  for (const id of removed) delete byId[id];
  const newIds: string[] = [];
  for (const stub of added) {
    if (byId[stub.id] || newIds.includes(stub.id)) continue;
    byId[stub.id] = stub;
    newIds.push(stub.id);
  }
  const remaining = state.files.ids.filter((id) => !removed.has(id) && !newIds.includes(id));
  const selection = state.ui.selectedFileIds.filter((id) => !removed.has(id) && !newIds.includes(id));
  return {
    ...state,
    files: { ids: [...newIds, ...remaining], byId },
    ui: { ...state.ui, selectedFileIds: [...selection, ...newIds] },
  };
}

function consumeFiles(
  state: FileContextState,
  inputFileIds: string[],
  outputs: VantorelFileStub[],
  silent: boolean,
): FileContextState {
  const inputs = inputFileIds.map((id) => state.files.byId[id]).filter((s): s is VantorelFileStub => !!s);
  const sourceIds: string[] = [];
  const addSource = (id: string) => {
    if (!sourceIds.includes(id)) sourceIds.push(id);
  };
  inputFileIds.forEach(addSource);
  for (const input of inputs) (input.sourceFileIds ?? []).forEach(addSource);
  const classified =
    inputs.find((s) => (s.classificationLabels?.length ?? 0) > 0) ?? inputs.find((s) => s.classificationLabels !== undefined);
  const prepared = outputs.map((stub) => {
    const out: VantorelFileStub = { ...stub, derivedFromTool: true, sourceFileIds: sourceIds };
    if (out.classificationLabels === undefined && classified) {
      out.classificationLabels = classified.classificationLabels;
      if (out.classificationConfidence === undefined) out.classificationConfidence = classified.classificationConfidence;
    }
    return out;
  });
  if (!silent) return replaceOutputsFirst(state, inputFileIds, prepared);

  // Silent: the outputs take the place of the first removed input.
  const removed = new Set(inputFileIds.filter((id) => !state.pinnedFiles.has(id)));
  const firstIndex = state.files.ids.findIndex((id) => removed.has(id));
  if (firstIndex < 0) return state;
  const byId = { ...state.files.byId };
  for (const id of removed) delete byId[id];
  const newIds: string[] = [];
  for (const stub of prepared) {
    if (byId[stub.id] || newIds.includes(stub.id)) continue;
    byId[stub.id] = stub;
    newIds.push(stub.id);
  }
  const ids: string[] = [];
  state.files.ids.forEach((id, index) => {
    if (index === firstIndex) ids.push(...newIds);
    if (!removed.has(id) && !newIds.includes(id)) ids.push(id);
  });
  const hadSelectedInput = state.ui.selectedFileIds.some((id) => removed.has(id));
  const kept = state.ui.selectedFileIds.filter((id) => !removed.has(id));
  return {
    ...state,
    files: { ids, byId },
    ui: { ...state.ui, selectedFileIds: hadSelectedInput ? [...kept, ...newIds.filter((id) => !kept.includes(id))] : kept },
  };
}

export function fileContextReducer(state: FileContextState, action: FileContextAction): FileContextState {
  switch (action.type) {
    case 'ADD_FILES': {
      const byId = { ...state.files.byId };
      const ids = [...state.files.ids];
      for (const stub of action.payload.vantorelFileStubs) {
        if (byId[stub.id]) continue;
        byId[stub.id] = stub;
        ids.push(stub.id);
      }
      return { ...state, files: { ids, byId } };
    }
    case 'REMOVE_FILES': {
      const gone = new Set(action.payload.fileIds);
      const present = state.files.ids.some((id) => gone.has(id)) || action.payload.fileIds.some((id) => id in state.files.byId);
      const selected = state.ui.selectedFileIds.some((id) => gone.has(id));
      if (!present && !selected) return state;
      const byId = { ...state.files.byId };
      for (const id of gone) delete byId[id];
      return {
        ...state,
        files: { ids: state.files.ids.filter((id) => !gone.has(id)), byId },
        ui: { ...state.ui, selectedFileIds: state.ui.selectedFileIds.filter((id) => !gone.has(id)) },
      };
    }
    case 'UPDATE_FILE_RECORD': {
      const current = state.files.byId[action.payload.id];
      if (!current) return state;
      return {
        ...state,
        files: { ...state.files, byId: { ...state.files.byId, [current.id]: { ...current, ...action.payload.updates } } },
      };
    }
    case 'REORDER_FILES': {
      const ids = action.payload.orderedFileIds.filter((id, i, all) => id in state.files.byId && all.indexOf(id) === i);
      const selected = new Set(state.ui.selectedFileIds);
      return {
        ...state,
        files: { ...state.files, ids },
        ui: { ...state.ui, selectedFileIds: ids.filter((id) => selected.has(id)) },
      };
    }
    case 'SET_SELECTED_FILES':
      return withUi(state, { selectedFileIds: [...action.payload.fileIds] });
    case 'SET_SELECTED_PAGES':
      return withUi(state, { selectedPageNumbers: [...action.payload.pageNumbers] });
    case 'CLEAR_SELECTIONS':
      return withUi(state, { selectedFileIds: [], selectedPageNumbers: [] });
    case 'SET_PROCESSING':
      return withUi(state, { isProcessing: action.payload.isProcessing, processingProgress: action.payload.progress });
    case 'SET_UNSAVED_CHANGES':
      return withUi(state, { hasUnsavedChanges: action.payload.hasChanges });
    case 'MARK_FILE_ERROR':
      if (state.ui.errorFileIds.includes(action.payload.fileId)) return state;
      return withUi(state, { errorFileIds: [...state.ui.errorFileIds, action.payload.fileId] });
    case 'CLEAR_FILE_ERROR':
      return withUi(state, { errorFileIds: state.ui.errorFileIds.filter((id) => id !== action.payload.fileId) });
    case 'CLEAR_ALL_FILE_ERRORS':
      return withUi(state, { errorFileIds: [] });
    case 'PIN_FILE': {
      const pinnedFiles = new Set(state.pinnedFiles);
      pinnedFiles.add(action.payload.fileId);
      return { ...state, pinnedFiles };
    }
    case 'UNPIN_FILE': {
      const pinnedFiles = new Set(state.pinnedFiles);
      pinnedFiles.delete(action.payload.fileId);
      return { ...state, pinnedFiles };
    }
    case 'CONSUME_FILES':
      return consumeFiles(state, action.payload.inputFileIds, action.payload.outputVantorelFileStubs, !!action.payload.silent);
    case 'UNDO_CONSUME_FILES':
      return replaceOutputsFirst(state, action.payload.outputFileIds, action.payload.inputVantorelFileStubs);
    case 'RESET_CONTEXT':
      return createInitialState();
    default:
      return state;
  }
}
