export * from './bridges';
export * from './actions';
export * from './edits';
export * from './ViewerContext';
export * from './handles';
