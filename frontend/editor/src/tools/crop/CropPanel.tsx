import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { useFileSelectors } from '../../documents';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ToggleSwitch } from '../shared/widgets/settingWidgets';
import { NumberField, ServerToolPanel, TextField, type ToolSettingsProps } from '../shared/serverTool';
import {
  A4_PAGE,
  DEFAULT_CROP_AREA,
  PREVIEW_BOX,
  constrainCropArea,
  cropTool,
  fullPageArea,
  keepOnDrawnPage,
  pageToPreview,
  previewFit,
  previewToPage,
  type CropArea,
  type CropParameters,
  type PageSize,
} from './cropTool';

/** The first page's size in points as shown (A4 when it cannot be read). */
function useFirstPageSize(file: File | undefined): PageSize | null {
  const [size, setSize] = useState<PageSize | null>(null);
  useEffect(() => {
    setSize(null);
    if (!file) return;
    let live = true;
    void (async () => {
      try {
        const doc = await pdfDocumentService.createDocument(await file.arrayBuffer());
        try {
          const viewport = (await doc.getPage(1)).getViewport({ scale: 1 });
          if (live) setSize({ width: viewport.width, height: viewport.height });
        } finally {
          await pdfDocumentService.destroyDocument(doc);
        }
      } catch {
        if (live) setSize(A4_PAGE);
      }
    })();
    return () => {
      live = false;
    };
  }, [file]);
  return size;
}

type Handle = 'move' | 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';
const HANDLES: Handle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];

/** The page drawn in the preview box with the crop area over it: dragged to move, resized by eight handles. */
function CropPreview({ file, page, area, onChange, disabled }: { file: File; page: PageSize; area: CropArea; onChange: (a: CropArea) => void; disabled?: boolean }) {
  const selectors = useFileSelectors();
  const fileId = (file as File & { fileId?: string }).fileId;
  const thumbnail = fileId ? selectors.getVantorelFileStub(fileId)?.thumbnailUrl : undefined;
  const fit = previewFit(page);
  const shown = pageToPreview(area, page, fit);
  const drag = useRef<{ handle: Handle; startX: number; startY: number; start: CropArea } | null>(null);
  const begin = (handle: Handle) => (e: ReactPointerEvent) => {
    if (disabled) return;
    e.preventDefault();
    e.stopPropagation();
    (e.target as Element).setPointerCapture?.(e.pointerId);
    drag.current = { handle, startX: e.clientX, startY: e.clientY, start: shown };
  };
  const move = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.startX;
    const dy = e.clientY - d.startY;
    let { x, y, width, height } = d.start;
    if (d.handle === 'move') {
      x += dx;
      y += dy;
    } else {
      if (d.handle.includes('w')) {
        x += dx;
        width -= dx;
      }
      if (d.handle.includes('e')) width += dx;
      if (d.handle.includes('n')) {
        y += dy;
        height -= dy;
      }
      if (d.handle.includes('s')) height += dy;
    }
    if (width < 2 || height < 2) return;
    onChange(previewToPage(keepOnDrawnPage({ x, y, width, height }, page, fit), page, fit));
  };
  const end = () => {
    drag.current = null;
  };
  return (
    <div className="crop-preview" style={{ width: PREVIEW_BOX, height: PREVIEW_BOX }} onPointerMove={move} onPointerUp={end} onPointerCancel={end} data-testid="crop-preview">
      <div
        className="crop-preview__page"
        style={{ left: fit.offsetX, top: fit.offsetY, width: page.width * fit.scale, height: page.height * fit.scale, backgroundImage: thumbnail ? `url(${thumbnail})` : undefined }}
      />
      <div className="crop-preview__area" style={{ left: shown.x, top: shown.y, width: shown.width, height: shown.height }} onPointerDown={begin('move')} data-testid="crop-area">
        {HANDLES.map((h) => (
          <span key={h} className={`crop-preview__handle crop-preview__handle--${h}`} onPointerDown={begin(h)} />
        ))}
      </div>
    </div>
  );
}

export function CropSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<CropParameters>) {
  const { t } = useTranslation();
  const area = p.cropArea;
  const setValue = (key: keyof CropArea) => (value: number) => {
    if (Number.isNaN(value)) return;
    set('cropArea', constrainCropArea({ ...area, [key]: value }));
  };
  return (
    <>
      <ToggleSwitch checked={p.autoCrop} onChange={(v) => set('autoCrop', v)} disabled={disabled} label={t('crop.autoCrop', 'Auto-crop whitespace')} testId="crop-auto" />
      {!p.autoCrop && (
        <div className="tool-grid-2">
          <NumberField label="X" value={area.x} onChange={setValue('x')} min={0} step={0.1} disabled={disabled} testId="crop-x" />
          <NumberField label="Y" value={area.y} onChange={setValue('y')} min={0} step={0.1} disabled={disabled} testId="crop-y" />
          <NumberField label={t('crop.width', 'Width')} value={area.width} onChange={setValue('width')} min={0} step={0.1} disabled={disabled} testId="crop-width" />
          <NumberField label={t('crop.height', 'Height')} value={area.height} onChange={setValue('height')} min={0} step={0.1} disabled={disabled} testId="crop-height" />
        </div>
      )}
      <TextField label={t('pageTools.pages', 'Pages')} value={p.pageNumbers} onChange={(v) => set('pageNumbers', v)} disabled={disabled} testId="crop-pages" />
    </>
  );
}

export default function CropPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={cropTool}
      panelProps={props}
      Settings={CropSettings}
      texts={{ submit: t('crop.submit', 'Apply Crop'), results: t('crop.title', 'Crop Results') }}
      stepsBefore={(base) => [
        {
          title: t('crop.areaTitle', 'Crop area'),
          isCollapsed: base.hasResults,
          content: <CropAreaStep base={base.params} file={base.selectedFiles[0]} disabled={base.operation.isLoading} />,
        },
      ]}
    />
  );
}

function CropAreaStep({ base, file, disabled }: { base: ReturnType<typeof cropTool.useParameters>; file: File | undefined; disabled: boolean }) {
  const { t } = useTranslation();
  const page = useFirstPageSize(file);
  const { parameters, updateParameter } = base;
  const setArea = useCallback((a: CropArea) => updateParameter('cropArea', constrainCropArea(a, page ?? undefined)), [updateParameter, page]);
  // The untouched default becomes the whole page once the page's size is known.
  const area = parameters.cropArea;
  useEffect(() => {
    if (page && area === DEFAULT_CROP_AREA) setArea(fullPageArea(page));
  }, [page, area, setArea]);
  // The guided tour sets the area through a window event.
  useEffect(() => {
    const onTour = (e: Event) => {
      const detail = (e as CustomEvent<CropArea>).detail;
      if (detail && [detail.x, detail.y, detail.width, detail.height].every((v) => typeof v === 'number')) setArea(detail);
    };
    window.addEventListener('tour:setCropArea', onTour);
    return () => window.removeEventListener('tour:setCropArea', onTour);
  }, [setArea]);
  if (!file) return <span className="tool-setting__hint">{t('crop.noFile', 'Select a PDF file to begin cropping')}</span>;
  if (!page) return <span className="tool-setting__hint">{t('loading', 'Loading...')}</span>;
  return (
    <div className="tool-setting">
      {!parameters.autoCrop && <CropPreview file={file} page={page} area={area} onChange={setArea} disabled={disabled} />}
      <Button variant="secondary" size="sm" disabled={disabled} onClick={() => setArea(fullPageArea(page))} data-testid="crop-reset">
        {t('crop.resetToFull', 'Reset to full PDF')}
      </Button>
    </div>
  );
}
