import { useEffect } from 'react';
import { useZoom } from '@embedpdf/plugin-zoom/react';
import { useScroll } from '@embedpdf/plugin-scroll/react';
import { useRotate } from '@embedpdf/plugin-rotate/react';
import { useSpread } from '@embedpdf/plugin-spread/react';
import { usePan } from '@embedpdf/plugin-pan/react';
import { useExportCapability } from '@embedpdf/plugin-export/react';
import { usePrintCapability } from '@embedpdf/plugin-print/react';
import { useThumbnailCapability } from '@embedpdf/plugin-thumbnail/react';
import { SpreadMode } from '@embedpdf/plugin-spread';
import { useViewer, type ViewerBridge } from '../context';
import { useBridge } from './useBridge';
import { ViewerContentBridges } from './ViewerContentBridges';

const useMemoBridge = <S,>(state: S | null, api: object | null): ViewerBridge | null =>
  state && api ? { state, api: api as ViewerBridge['api'] } : null;

function ZoomBridge({ documentId }: { documentId: string }) {
  const { state, provides } = useZoom(documentId);
  const { triggerImmediateZoomUpdate } = useViewer();
  const percent = Math.round((state.currentZoomLevel || 1) * 100);
  useEffect(() => {
    if (provides) triggerImmediateZoomUpdate(percent);
  }, [provides, percent, triggerImmediateZoomUpdate]);
  useBridge(
    'zoom',
    useMemoBridge(
      provides && { currentZoom: state.currentZoomLevel, zoomPercent: percent, level: state.zoomLevel },
      provides && {
        zoomIn: () => provides.zoomIn(),
        zoomOut: () => provides.zoomOut(),
        toggleMarqueeZoom: () => provides.toggleMarqueeZoom(),
        requestZoom: (level: number | string, anchor?: { vx: number; vy: number }) =>
          provides.requestZoom(level as never, anchor),
      },
    ),
  );
  return null;
}

function ScrollBridge({ documentId }: { documentId: string }) {
  const { state, provides } = useScroll(documentId);
  const { triggerImmediateScrollUpdate } = useViewer();
  useEffect(() => {
    if (provides) triggerImmediateScrollUpdate(state.currentPage, state.totalPages);
  }, [provides, state.currentPage, state.totalPages, triggerImmediateScrollUpdate]);
  useBridge(
    'scroll',
    useMemoBridge(provides && { currentPage: state.currentPage, totalPages: state.totalPages }, provides && {
      scrollToPage: ({ pageNumber, behavior }: { pageNumber: number; behavior?: ScrollBehavior }) =>
        provides.scrollToPage({ pageNumber, behavior }),
      scrollToPreviousPage: () => provides.scrollToPreviousPage(),
      scrollToNextPage: () => provides.scrollToNextPage(),
    }),
  );
  return null;
}

function RotationBridge({ documentId }: { documentId: string }) {
  const { rotation, provides } = useRotate(documentId);
  useBridge(
    'rotation',
    useMemoBridge(provides && { rotation }, provides && {
      rotateForward: () => provides.rotateForward(),
      rotateBackward: () => provides.rotateBackward(),
      setRotation: (r: number) => provides.setRotation(((r % 4) + 4) % 4),
      getRotation: () => provides.getRotation(),
    }),
  );
  return null;
}

function SpreadBridge({ documentId }: { documentId: string }) {
  const { spreadMode, provides } = useSpread(documentId);
  useBridge(
    'spread',
    useMemoBridge(provides && { spreadMode, isDualPage: spreadMode !== SpreadMode.None }, provides && {
      setSpreadMode: (mode: SpreadMode) => provides.setSpreadMode(mode),
      getSpreadMode: () => provides.getSpreadMode(),
      toggleSpreadMode: () =>
        provides.setSpreadMode(provides.getSpreadMode() === SpreadMode.None ? SpreadMode.Odd : SpreadMode.None),
    }),
  );
  return null;
}

function PanBridge({ documentId }: { documentId: string }) {
  const { isPanning, provides } = usePan(documentId);
  useBridge(
    'pan',
    useMemoBridge(provides && { isPanning }, provides && {
      enable: () => provides.enablePan(),
      disable: () => provides.disablePan(),
      toggle: () => provides.togglePan(),
    }),
  );
  return null;
}

function ExportPrintThumbnailBridges({ documentId }: { documentId: string }) {
  const { provides: exporter } = useExportCapability();
  const { provides: printer } = usePrintCapability();
  const { provides: thumbnails } = useThumbnailCapability();
  useBridge(
    'export',
    useMemoBridge(exporter && { canExport: true }, exporter && {
      saveAsCopy: () => exporter.forDocument(documentId).saveAsCopy(),
    }),
  );
  useBridge('print', useMemoBridge(printer && {}, printer && { print: () => printer.forDocument(documentId).print() }));
  useBridge('thumbnail', useMemoBridge(thumbnails && {}, thumbnails));
  return null;
}

/** Every bridge of a loaded document. */
export function ViewerBridges({ documentId }: { documentId: string }) {
  return (
    <>
      <ZoomBridge documentId={documentId} />
      <ScrollBridge documentId={documentId} />
      <RotationBridge documentId={documentId} />
      <SpreadBridge documentId={documentId} />
      <PanBridge documentId={documentId} />
      <ExportPrintThumbnailBridges documentId={documentId} />
      <ViewerContentBridges documentId={documentId} />
    </>
  );
}
