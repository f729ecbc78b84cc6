// The viewer context, mounted once in the provider tree above every workbench view.
export { ViewerProvider, useViewer, useViewerOptional } from './context/ViewerContext';
