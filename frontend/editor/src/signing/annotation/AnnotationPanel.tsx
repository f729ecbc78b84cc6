// The annotate tool's panel: picks the viewer's annotation tool, sets its style, restyles the selected annotation,
// clears all annotations and saves them as a new version. Drawing and storing stay with the viewer.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Icon, Modal } from '../../app/kit';
import { useWorkbenchBarButtons } from '../../workbench/chrome/WorkbenchBarProvider';
import { showToast } from '../../app/toast/toastBridge';
import { useViewer } from '../../viewer/context';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ImagePicker } from '../stamp/ImagePicker';
import { useSignature } from '../state/SignatureProvider';
import { DEFAULT_SIGN_PARAMETERS } from '../state/signParameters';
import { useAnnotation } from './AnnotationProvider';
import {
  COMMENT_TOOLS,
  DEFAULT_STYLE,
  DRAWING_TOOLS,
  MARKUP_TOOLS,
  PANEL_TOOLS,
  SHAPE_TOOLS,
  annotationPatch,
  buildToolOptions,
  keepsActiveTool,
  styleFromAnnotation,
  toolOfAnnotation,
  type AnnotationStyle,
  type AnnotationToolId,
  type PanelTool,
} from './annotationPanelModel';
import './annotation.css';
import { ColorPickerButton } from '../shared/ColorPickerModal';

const GROUPS = ['Text Markup', 'Drawing', 'Shapes', 'Comments', 'Notes & Stamps'] as const;
const POLL_WITH_EVENTS_MS = 450;
const POLL_WITHOUT_EVENTS_MS = 350;
const NO_DOCUMENT = 'No active document';

/** The panel tool whose controls an annotation of an engine type shows, when its custom data names none. */
const TOOL_OF_TYPE: Record<number, string> = { 3: 'text', 4: 'line', 5: 'square', 6: 'circle', 7: 'polygon', 8: 'line', 9: 'highlight', 10: 'underline', 11: 'squiggly', 12: 'strikeout', 15: 'ink' };

/** Annotation types of the engine a tool's style applies to, for restyling the selected annotation. */
const TYPES_OF_TOOL: Record<string, number[]> = {
  highlight: [9],
  underline: [10],
  squiggly: [11],
  strikeout: [12],
  ink: [15],
  inkHighlighter: [15],
  square: [5],
  circle: [6],
  polygon: [7],
  line: [4, 8],
  text: [3],
  note: [3],
};

function Slider({ label, value, min, max, onChange, testId }: { label: string; value: number; min: number; max: number; onChange: (n: number) => void; testId?: string }) {
  return (
    <label className="tool-setting annot-slider">
      <span className="tool-setting__label">
        {label} <span className="annot-slider__value">{value}</span>
      </span>
      <input type="range" min={min} max={max} value={value} data-testid={testId} onChange={(e) => onChange(Number(e.target.value))} />
    </label>
  );
}

function Swatch({ label, value, onChange, testId, opacity }: { label: string; value: string; onChange: (c: string) => void; testId?: string; opacity?: ReactNode }) {
  return (
    <div className="tool-setting annot-swatch">
      <span className="tool-setting__label">{label}</span>
      <ColorPickerButton label={label} value={value} onChange={onChange} testId={testId} />
      {opacity}
    </div>
  );
}

/** The tools the bar offers beside the panel, the ones a reader reaches for most. */
const BAR_TOOLS: ReadonlyArray<{ id: AnnotationToolId; icon: string }> = [
  { id: 'select', icon: 'pointer' },
  { id: 'highlight', icon: 'highlight' },
  { id: 'ink', icon: 'pencil' },
  { id: 'text', icon: 'typography' },
  { id: 'note', icon: 'note' },
];

/**
 * The annotation tools' controls in the workbench bar while the annotate tool is open: the common tools, undo and
 * redo. Drawn in the bar, it reads the armed tool from the shared annotation state.
 */
function AnnotationBarControls({ choose, label }: { choose: (id: AnnotationToolId) => void; label: (id: AnnotationToolId) => string }) {
  const { t } = useTranslation();
  const { activeAnnotationToolId: active } = useAnnotation();
  const { historyApiRef } = useViewer();
  const [, setTick] = useState(0);
  useEffect(() => {
    const off = historyApiRef.current?.subscribe(() => setTick((n) => n + 1));
    return () => off?.();
  }, [historyApiRef]);
  const history = historyApiRef.current;
  return (
    <div className="annot-bar" role="toolbar" data-button-id="viewer-annotation-controls" data-testid="viewer-annotation-controls" aria-label={t('viewer.controls.annotations', 'Annotations')}>
      {BAR_TOOLS.map((tool) => (
        <button
          key={tool.id}
          type="button"
          className="workbench-bar__button"
          data-tool-id={tool.id}
          aria-pressed={active === tool.id}
          aria-label={label(tool.id)}
          title={label(tool.id)}
          onClick={() => choose(active === tool.id && tool.id !== 'select' ? 'select' : tool.id)}
        >
          <Icon name={tool.icon} size={18} />
        </button>
      ))}
      <button type="button" className="workbench-bar__button" aria-label={t('annotation.undo', 'Undo')} title={t('annotation.undo', 'Undo')} disabled={!history?.canUndo()} onClick={() => history?.undo()}>
        <Icon name="arrow-back-up" size={18} />
      </button>
      <button type="button" className="workbench-bar__button" aria-label={t('annotation.redo', 'Redo')} title={t('annotation.redo', 'Redo')} disabled={!history?.canRedo()} onClick={() => history?.redo()}>
        <Icon name="arrow-forward-up" size={18} />
      </button>
    </div>
  );
}

export default function AnnotationPanel(_props: ToolPanelProps) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { annotationApiRef, historyApiRef, applyChanges, activeFileId, isAnnotationMode, setAnnotationMode, setCommentsSidebarVisible, panActions, getZoomState } = viewer;
  const { activeAnnotationToolId: active, setActiveAnnotationToolId, activateAnnotationToolRef } = useAnnotation();
  const { setSignatureConfig } = useSignature();
  const [style, setStyle] = useState<AnnotationStyle>(DEFAULT_STYLE);
  const [stampImage, setStampImage] = useState<{ data: string; size: { width: number; height: number } } | null>(null);
  const [selected, setSelected] = useState<{ type: number; tool: string | null } | null>(null);
  const [saving, setSaving] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [confirmClear, setConfirmClear] = useState(false);
  const [moreOpen, setMoreOpen] = useState(false);
  const [, setHistoryTick] = useState(0);
  const latest = useRef({ style, stampImage, active });
  latest.current = { style, stampImage, active };
  const fillingFromSelection = useRef(false);

  const optionsFor = useCallback((toolId: string) => {
    const { style: s, stampImage: img } = latest.current;
    return buildToolOptions(toolId, s, { stampImageData: img?.data, stampImageSize: img?.size }) ?? undefined;
  }, []);

  const endImagePlacement = useCallback(() => {
    setStampImage(null);
    setSignatureConfig(null);
  }, [setSignatureConfig]);

  const chooseTool = useCallback(
    (toolId: AnnotationToolId) => {
      const api = annotationApiRef.current;
      if (latest.current.active === 'stamp' && toolId !== 'stamp') endImagePlacement();
      setAnnotationMode(true);
      api?.deselectAnnotation();
      if (MARKUP_TOOLS.has(toolId) || DRAWING_TOOLS.has(toolId)) panActions.disablePan();
      setActiveAnnotationToolId(toolId);
      const options = optionsFor(toolId);
      if (toolId !== 'select') api?.setAnnotationStyle(toolId, options);
      api?.activateAnnotationTool(toolId, options);
      if (COMMENT_TOOLS.has(toolId)) setCommentsSidebarVisible(true);
    },
    [annotationApiRef, endImagePlacement, optionsFor, panActions, setActiveAnnotationToolId, setAnnotationMode, setCommentsSidebarVisible],
  );
  useEffect(() => {
    activateAnnotationToolRef.current = (toolId, options) => {
      setActiveAnnotationToolId(toolId);
      annotationApiRef.current?.activateAnnotationTool(toolId, options);
    };
    return () => {
      activateAnnotationToolRef.current = null;
    };
  }, [activateAnnotationToolRef, annotationApiRef, setActiveAnnotationToolId]);

  // Style changes become the active tool's defaults and restyle the selected annotation of the matching type.
  const updateStyle = (patch: Partial<AnnotationStyle>) => setStyle((s) => ({ ...s, ...patch }));
  useEffect(() => {
    if (fillingFromSelection.current) {
      fillingFromSelection.current = false;
      return;
    }
    const api = annotationApiRef.current;
    const tool = active !== 'select' ? active : selected?.tool;
    if (!api || !tool) return;
    const options = optionsFor(tool);
    if (active !== 'select') api.setAnnotationStyle(active, options);
    const current = api.getSelectedAnnotation();
    if (current && options && (TYPES_OF_TOOL[tool] ?? []).includes(current.type)) {
      const { customData: _custom, ...rest } = options;
      api.updateAnnotation(current.pageIndex, current.id, annotationPatch(tool, rest));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [style, active, annotationApiRef, optionsFor]);

  // Another file in the viewer: back to select, image placement ends.
  const shownFile = useRef(activeFileId);
  useEffect(() => {
    if (shownFile.current === activeFileId) return;
    shownFile.current = activeFileId;
    if (latest.current.active === 'select') return;
    endImagePlacement();
    setActiveAnnotationToolId('select');
    const timer = setTimeout(() => {
      annotationApiRef.current?.deselectAnnotation();
      annotationApiRef.current?.activateAnnotationTool('select');
    }, 100);
    return () => clearTimeout(timer);
  }, [activeFileId, annotationApiRef, endImagePlacement, setActiveAnnotationToolId]);

  // The viewer left annotation mode: it comes back with the current tool.
  useEffect(() => {
    if (isAnnotationMode) return;
    setAnnotationMode(true);
    const tool = latest.current.active;
    if (tool !== 'select') annotationApiRef.current?.activateAnnotationTool(tool, optionsFor(tool));
  }, [isAnnotationMode, setAnnotationMode, annotationApiRef, optionsFor]);

  // Selection sync: the bridge's events and a poll of the selected annotation.
  const lastSelected = useRef<string | null>(null);
  const readSelection = useCallback(() => {
    let selected = null;
    try {
      selected = annotationApiRef.current?.getSelectedAnnotation() ?? null;
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      if (!message.includes(NO_DOCUMENT)) console.warn('[useAnnotationSelection] getSelectedAnnotation failed:', error);
      return;
    }
    const key = selected ? `${selected.id}:${selected.pageIndex}` : null;
    if (key === lastSelected.current) return;
    lastSelected.current = key;
    setSelected(selected ? { type: selected.type, tool: toolOfAnnotation(selected) ?? TOOL_OF_TYPE[selected.type] ?? null } : null);
    if (!selected) return;
    const patch = styleFromAnnotation(selected);
    if (Object.keys(patch).length > 0) {
      fillingFromSelection.current = true;
      setStyle((s) => ({ ...s, ...patch }));
    }
    if (!keepsActiveTool(selected) && latest.current.active !== 'select') setActiveAnnotationToolId('select');
  }, [annotationApiRef, setActiveAnnotationToolId]);
  useEffect(() => {
    const api = annotationApiRef.current;
    const off = api?.onAnnotationEvent(() => readSelection()) ?? null;
    const timer = setInterval(readSelection, off ? POLL_WITH_EVENTS_MS : POLL_WITHOUT_EVENTS_MS);
    return () => {
      off?.();
      clearInterval(timer);
    };
  }, [annotationApiRef, readSelection, activeFileId]);

  // Undo and redo follow the viewer history.
  useEffect(() => {
    const history = historyApiRef.current;
    if (!history) return;
    let off: (() => void) | null = null;
    try {
      off = history.subscribe(() => setHistoryTick((n) => n + 1));
    } catch {
      off = null;
    }
    if (off) return off;
    const timer = setInterval(() => setHistoryTick((n) => n + 1), 350);
    return () => clearInterval(timer);
  }, [historyApiRef, activeFileId]);

  // Leaving the panel ends image placement and the armed tool.
  useEffect(
    () => () => {
      setSignatureConfig(null);
      annotationApiRef.current?.activateAnnotationTool('select');
      setActiveAnnotationToolId('select');
    },
    [annotationApiRef, setActiveAnnotationToolId, setSignatureConfig],
  );

  const chooseImage = (dataUrl: string | null) => {
    if (!dataUrl) {
      endImagePlacement();
      if (latest.current.active === 'stamp') chooseTool('select');
      return;
    }
    const img = new Image();
    img.onload = () => {
      const zoom = (getZoomState().zoomPercent || 100) / 100;
      const size = { width: img.naturalWidth / zoom, height: img.naturalHeight / zoom };
      setStampImage({ data: dataUrl, size });
      setSignatureConfig({ ...DEFAULT_SIGN_PARAMETERS, signatureType: 'image', signatureData: dataUrl });
      setTimeout(() => {
        setAnnotationMode(true);
        setActiveAnnotationToolId('stamp');
        annotationApiRef.current?.activateAnnotationTool('stamp', buildToolOptions('stamp', latest.current.style, { stampImageData: dataUrl, stampImageSize: size }) ?? undefined);
      }, 150);
    };
    img.onerror = (error) => console.error('Failed to load stamp image', error);
    img.src = dataUrl;
  };

  const clearAll = async () => {
    setClearing(true);
    try {
      const api = annotationApiRef.current;
      const result = api ? await api.clearDocumentAnnotations() : { available: false, cleared: false };
      if (!result.available) {
        showToast({
          alertType: 'error',
          title: t('annotation.clearNotReadyTitle', 'Annotations are not ready'),
          body: t('annotation.clearNotReadyBody', 'The annotation layer is still loading. Try again in a moment.'),
        });
      } else if (!result.cleared) {
        showToast({
          alertType: 'neutral',
          title: t('annotation.clearNoneTitle', 'No annotations to clear'),
          body: t('annotation.clearNoneBody', 'There are no annotations currently loaded in the editor.'),
        });
      } else {
        chooseTool('select');
        showToast({
          alertType: 'success',
          title: t('annotation.clearDoneTitle', 'All annotations cleared'),
          body: t('annotation.clearDoneBody', 'Please save changes to persist the annotation removal in the PDF.'),
        });
      }
    } catch (error) {
      console.error(error);
      showToast({ alertType: 'error', title: t('annotation.clearFailed', 'Could not clear annotations') });
    } finally {
      setClearing(false);
    }
  };

  const save = async () => {
    setSaving(true);
    try {
      await applyChanges();
    } finally {
      setSaving(false);
    }
  };

  const labelOf = (tool: PanelTool): string =>
    ({
      highlight: t('annotation.highlight', 'Highlight'),
      underline: t('annotation.underline', 'Underline'),
      strikeout: t('annotation.strikeout', 'Strikeout'),
      squiggly: t('annotation.squiggly', 'Squiggly'),
      ink: t('annotation.pen', 'Pen'),
      inkHighlighter: t('annotation.freehandHighlighter', 'Freehand Highlighter'),
      square: t('annotation.square', 'Square'),
      circle: t('annotation.circle', 'Circle'),
      line: t('annotation.line', 'Line'),
      polygon: t('annotation.polygon', 'Polygon'),
      textComment: t('annotation.comment', 'Comment'),
      insertText: t('annotation.insertText', 'Insert Text'),
      replaceText: t('annotation.replaceText', 'Replace Text'),
      text: t('annotation.text', 'Text box'),
      note: t('annotation.note', 'Note'),
      stamp: t('annotation.stamp', 'Add Image'),
    })[tool.id] ?? tool.label;
  const barChoose = useRef(chooseTool);
  barChoose.current = chooseTool;
  const barLabel = useRef(labelOf);
  barLabel.current = labelOf;
  useWorkbenchBarButtons([
    {
      id: 'viewer-annotation-controls',
      section: 'top',
      order: 60,
      render: () => (
        <AnnotationBarControls
          choose={(id) => barChoose.current(id)}
          label={(id) => (id === 'select' ? t('annotation.select', 'Select and Edit') : barLabel.current(PANEL_TOOLS.find((p) => p.id === id)!))}
        />
      ),
    },
  ]);
  const groupLabel = (g: (typeof GROUPS)[number]) =>
    ({
      'Text Markup': t('annotation.groups.textMarkup', 'Text Markup'),
      Drawing: t('annotation.groups.drawing', 'Drawing'),
      Shapes: t('annotation.groups.shapes', 'Shapes'),
      Comments: t('annotation.groups.comments', 'Comments'),
      'Notes & Stamps': t('annotation.groups.notesStamps', 'Notes & Stamps'),
    })[g];

  const opacityOf = (pct: number, set: (n: number) => void, testId?: string) => (
    <Slider label={t('annotation.opacity', 'Opacity')} value={pct} min={10} max={100} onChange={set} testId={testId} />
  );
  const backgroundControl = (value: string | null, set: (c: string | null) => void) => (
    <div className="tool-setting annot-swatch">
      <span className="tool-setting__label">{t('annotation.backgroundColor', 'Background color')}</span>
      <ColorPickerButton label={t('annotation.backgroundColor', 'Background color')} value={value ?? '#ffffff'} onChange={set} />
      <Button size="sm" variant="secondary" disabled={!value} onClick={() => set(null)}>
        {value ? t('annotation.removeBackground', 'Remove background') : t('annotation.noBackground', 'No background')}
      </Button>
    </div>
  );

  // With "select" active, the controls are those of the selected annotation's tool.
  const shown = active !== 'select' ? active : (selected?.tool ?? 'select');
  const settings = (): ReactNode => {
    const s = style;
    switch (shown) {
      case 'ink':
        return (
          <>
            <Swatch label={t('annotation.color', 'Color')} value={s.inkColor} onChange={(c) => updateStyle({ inkColor: c })} testId="annotation-color" />
            <Slider label={t('annotation.width', 'Width')} value={s.inkWidth} min={1} max={12} onChange={(n) => updateStyle({ inkWidth: n })} testId="annotation-width" />
          </>
        );
      case 'highlight':
      case 'inkHighlighter':
        return (
          <>
            <Swatch label={t('annotation.color', 'Color')} value={s.highlightColor} onChange={(c) => updateStyle({ highlightColor: c })} testId="annotation-color" />
            {opacityOf(s.highlightOpacity, (n) => updateStyle({ highlightOpacity: n }), 'annotation-opacity')}
            {shown === 'inkHighlighter' && (
              <Slider label={t('annotation.width', 'Width')} value={s.freehandHighlighterWidth} min={1} max={20} onChange={(n) => updateStyle({ freehandHighlighterWidth: n })} />
            )}
          </>
        );
      case 'underline':
        return (
          <>
            <Swatch label={t('annotation.color', 'Color')} value={s.underlineColor} onChange={(c) => updateStyle({ underlineColor: c })} testId="annotation-color" />
            {opacityOf(s.underlineOpacity, (n) => updateStyle({ underlineOpacity: n }), 'annotation-opacity')}
          </>
        );
      case 'strikeout':
        return (
          <Swatch
            label={t('annotation.color', 'Color')}
            value={s.strikeoutColor}
            onChange={(c) => updateStyle({ strikeoutColor: c })}
            testId="annotation-color"
            opacity={opacityOf(s.strikeoutOpacity, (n) => updateStyle({ strikeoutOpacity: n }), 'annotation-opacity')}
          />
        );
      case 'squiggly':
        return (
          <Swatch
            label={t('annotation.color', 'Color')}
            value={s.squigglyColor}
            onChange={(c) => updateStyle({ squigglyColor: c })}
            testId="annotation-color"
            opacity={opacityOf(s.squigglyOpacity, (n) => updateStyle({ squigglyOpacity: n }), 'annotation-opacity')}
          />
        );
      case 'text':
        return (
          <>
            <Swatch label={t('annotation.color', 'Color')} value={s.textColor} onChange={(c) => updateStyle({ textColor: c })} testId="annotation-color" />
            <Slider label={t('annotation.fontSize', 'Font size')} value={s.textSize} min={8} max={32} onChange={(n) => updateStyle({ textSize: n })} />
            <div className="tool-setting">
              <span className="tool-setting__label">{t('annotation.textAlignment', 'Text Alignment')}</span>
              <div className="annot-row">
                {(['left', 'center', 'right'] as const).map((a) => (
                  <Button key={a} size="sm" variant={s.textAlignment === a ? 'primary' : 'secondary'} onClick={() => updateStyle({ textAlignment: a })}>
                    {a === 'left' ? t('annotation.alignLeft', 'Left') : a === 'center' ? t('annotation.alignCenter', 'Center') : t('annotation.alignRight', 'Right')}
                  </Button>
                ))}
              </div>
            </div>
            {backgroundControl(s.textBackgroundColor, (c) => updateStyle({ textBackgroundColor: c }))}
          </>
        );
      case 'note':
        return (
          <>
            <Swatch label={t('annotation.color', 'Color')} value={s.textColor} onChange={(c) => updateStyle({ textColor: c })} testId="annotation-color" />
            {backgroundControl(s.noteBackgroundColor, (c) => updateStyle({ noteBackgroundColor: c }))}
          </>
        );
      case 'square':
      case 'circle':
      case 'polygon':
      case 'line': {
        const shapeOpacity = (n: number) => updateStyle({ shapeOpacity: n, shapeStrokeOpacity: n, shapeFillOpacity: n });
        return (
          <>
            <Swatch
              label={shown === 'line' ? t('annotation.color', 'Color') : t('annotation.strokeColor', 'Stroke Color')}
              value={s.shapeStrokeColor}
              onChange={(c) => updateStyle({ shapeStrokeColor: c })}
              testId="annotation-color"
            />
            {SHAPE_TOOLS.has(shown as AnnotationToolId) && (
              <Swatch label={t('annotation.fillColor', 'Fill Color')} value={s.shapeFillColor} onChange={(c) => updateStyle({ shapeFillColor: c })} testId="annotation-fill" />
            )}
            {opacityOf(s.shapeOpacity, shapeOpacity, 'annotation-opacity')}
            {shown === 'line' ? (
              <Slider label={t('annotation.width', 'Width')} value={s.shapeStrokeWidth} min={1} max={12} onChange={(n) => updateStyle({ shapeStrokeWidth: n })} />
            ) : (
              <>
                <Slider label={t('annotation.stroke', 'Stroke')} value={s.shapeStrokeWidth} min={0} max={12} onChange={(n) => updateStyle({ shapeStrokeWidth: n })} />
                <Button size="sm" variant="secondary" onClick={() => updateStyle({ shapeStrokeWidth: s.shapeStrokeWidth > 0 ? 0 : 1 })}>
                  {s.shapeStrokeWidth > 0 ? t('annotation.borderOn', 'Border: On') : t('annotation.borderOff', 'Border: Off')}
                </Button>
              </>
            )}
          </>
        );
      }
      default:
        return null;
    }
  };

  const canUndo = historyApiRef.current?.canUndo() ?? false;
  const canRedo = historyApiRef.current?.canRedo() ?? false;
  const settingsBody = settings();
  return (
    <div className="annot-panel" data-testid="annotation-panel">
      <div className="annot-row">
        <Button size="sm" variant={active === 'select' ? 'primary' : 'secondary'} aria-pressed={active === 'select'} data-tool-id="select" onClick={() => chooseTool('select')}>
          {t('annotation.select', 'Select and Edit')}
        </Button>
        <Button size="sm" variant="quiet" disabled={!canUndo} data-testid="annotation-undo" onClick={() => historyApiRef.current?.undo()}>
          {t('annotation.undo', 'Undo')}
        </Button>
        <Button size="sm" variant="quiet" disabled={!canRedo} data-testid="annotation-redo" onClick={() => historyApiRef.current?.redo()}>
          {t('annotation.redo', 'Redo')}
        </Button>
        <span className="annot-gap" />
        <div className="annot-more">
          <Button size="sm" variant="quiet" aria-expanded={moreOpen} onClick={() => setMoreOpen((o) => !o)} data-testid="annotation-more">
            {t('annotation.moreActions', 'More actions')}
          </Button>
          {moreOpen && (
            <div className="annot-more__menu" role="menu">
              <button
                type="button"
                role="menuitem"
                data-testid="annotation-clear-all"
                onClick={() => {
                  setMoreOpen(false);
                  setConfirmClear(true);
                }}
              >
                {t('annotation.clearDocumentAnnotations', 'Clear all annotations')}
              </button>
            </div>
          )}
        </div>
      </div>
      {GROUPS.map((g) => (
        <section key={g} className="annot-group">
          <h4>{groupLabel(g)}</h4>
          <div className="annot-tools">
            {PANEL_TOOLS.filter((tool) => tool.group === g).map((tool) => (
              <button
                key={tool.id}
                type="button"
                className="annot-tool"
                data-tool-id={tool.id}
                data-icon={tool.icon}
                aria-pressed={active === tool.id}
                onClick={() => chooseTool(active === tool.id ? 'select' : tool.id)}
              >
                {labelOf(tool)}
              </button>
            ))}
          </div>
        </section>
      ))}
      {active === 'stamp' || stampImage ? (
        <section className="annot-group" data-testid="annotation-stamp-settings">
          <h4>{t('annotation.stampSettings', 'Stamp Settings')}</h4>
          <ImagePicker onImageChange={chooseImage} allowBackgroundRemoval={false} />
          {stampImage && (
            <div className="annot-preview">
              <span className="tool-setting__label">{t('annotation.imagePreview', 'Preview')}</span>
              <img src={stampImage.data} alt="" />
            </div>
          )}
        </section>
      ) : null}
      {settingsBody && (
        <section className="annot-group" data-testid="annotation-settings" data-shown-tool={shown}>
          <h4>{t('annotation.settings', 'Settings')}</h4>
          {settingsBody}
        </section>
      )}
      <Button onClick={() => void save()} disabled={saving || clearing} data-testid="annotation-save">
        {t('annotation.saveChanges', 'Save Changes')}
      </Button>
      <Modal
        open={confirmClear}
        onClose={() => setConfirmClear(false)}
        title={t('annotation.clearConfirmTitle', 'Clear all annotations?')}
        footer={
          <>
            <Button variant="quiet" onClick={() => setConfirmClear(false)}>
              {t('cancel', 'Cancel')}
            </Button>
            <Button
              variant="primary"
              data-testid="annotation-clear-confirm"
              onClick={() => {
                setConfirmClear(false);
                void clearAll();
              }}
            >
              {t('annotation.clearConfirm', 'Clear all')}
            </Button>
          </>
        }
      >
        {t('annotation.clearConfirmBody', 'This removes all annotations currently loaded in the editor. Please save changes to persist this in the PDF.')}
      </Modal>
    </div>
  );
}
