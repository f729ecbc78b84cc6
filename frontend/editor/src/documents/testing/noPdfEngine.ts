// Stands in for the PDF engine module in unit tests that mount the workbench: the engine never loads, so added
// files get no page data. Use as `vi.mock('<path to>/documents/engine/pdfiumModule', () => import('<path to>/documents/testing/noPdfEngine'))`.
export const engineBinaryUrl = () => '';
export const setEngineBinaryUrl = () => {};
export const preloadEngine = () => {};
export const getEngine = () => Promise.reject(new Error('no PDF engine in this test'));
export const loadedEngine = () => null;
export const forgetEngineInstance = () => {};
export const isWasmRuntimeError = () => false;
