export * from './bridges';
export * from './actions';
export * from './ViewerContext';
