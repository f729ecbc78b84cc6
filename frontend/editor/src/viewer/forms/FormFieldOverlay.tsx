// The form layers over one page: a control per widget while filling, and the design layer that draws new fields and
// moves existing ones while the form editor creates or modifies.
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternalTab } from '../../desktop/openExternalTab';
import { applyFilledPdf, downloadBlob } from '../../signing/forms/applyFilledPdf';
import { PENDING_PREFIX, useDesignHiddenNames, useFieldValue, useOptionalFormFill, type FormFillValue } from '../../signing/forms/FormFillProvider';
import {
  checkboxOn,
  clampRect,
  DEFAULT_SIZES,
  dragBox,
  RESIZE_HANDLES,
  roundPt,
  SNAP_PX,
  snapMove,
  snapTargets,
  unturnedPoint,
  unturnOffset,
  widgetBox,
  type FormFieldDescriptor,
  type FormWidget,
  type PageBox,
  type ResizeHandle,
  type SnapGuides,
} from '../../signing/forms/formModel';
import { useViewer } from '../context';
import { runDocumentScript, type ScriptHandlers } from './documentScripts';
import { safeUrl } from '../overlays/links';

interface PageGeometry {
  pageIndex: number;
  scale: number;
  width: number; // page points, unturned
  height: number;
  /** Clockwise quarter turns the page is shown with (its own and the view's). */
  rotation: number;
}

/** The control's font size in pixels. */
export function controlFontSize(field: FormFieldDescriptor, widget: FormWidget, scale: number): number {
  const h = widget.height * scale;
  if (widget.fontSize && widget.fontSize > 0) return widget.fontSize * scale;
  if (field.multiline) return Math.min(14, Math.max(6, h * 0.6));
  return Math.max(6, h * 0.65);
}

const stop = { onPointerDown: (e: { stopPropagation(): void }) => e.stopPropagation(), onKeyDown: (e: KeyboardEvent) => e.stopPropagation() };

function FieldControl({ form, field, widget, widgetIndex, page, onButton }: { form: FormFillValue; field: FormFieldDescriptor; widget: FormWidget; widgetIndex: number; page: PageGeometry; onButton: (f: FormFieldDescriptor) => void }) {
  const { scale } = page;
  const { t } = useTranslation();
  const value = useFieldValue(field.name);
  const box = widgetBox(widget);
  const error = form.state.validationErrors[field.name];
  const active = form.state.activeFieldName === field.name;
  const style: CSSProperties = {
    position: 'absolute',
    left: box.left * scale,
    top: box.top * scale,
    width: box.width * scale,
    height: box.height * scale,
    fontSize: controlFontSize(field, widget, scale),
    boxSizing: 'border-box',
    border: `1px solid ${error ? '#f44336' : active ? '#2196F3' : 'rgba(33, 150, 243, 0.35)'}`,
    background: error ? '#FFEBEE' : active ? '#E3F2FD' : 'rgba(255, 255, 255, 0.92)',
    pointerEvents: 'auto',
    padding: 0,
    margin: 0,
  };
  const common = {
    'data-testid': 'form-field-control',
    'data-field-name': field.name,
    'aria-label': field.label,
    disabled: field.readOnly,
    onFocus: () => form.setActiveField(field.name),
    ...stop,
  };
  const set = (v: string) => form.setValue(field.name, v);
  switch (field.type) {
    case 'signature':
      return null;
    case 'button': {
      const look = widget.appearance;
      if (look && !form.modifiedFields[field.name] && !form.deletedFieldNames.includes(field.name)) {
        // The document's own look, scaled from the page size it was drawn on to the page as shown.
        const sx = (page.width / look.sourcePageWidth) * scale;
        const sy = (page.height / look.sourcePageHeight) * scale;
        return (
          <button
            type="button"
            {...common}
            data-appearance="true"
            style={{ position: 'absolute', left: look.x * sx, top: look.y * sy, width: look.width * sx, height: look.height * sy, padding: 0, margin: 0, border: 'none', background: 'transparent', cursor: 'pointer', pointerEvents: 'auto' }}
            onClick={() => onButton(field)}
          >
            <img src={look.dataUrl} alt="" draggable={false} style={{ display: 'block', width: '100%', height: '100%' }} />
          </button>
        );
      }
      return (
        <button type="button" {...common} style={{ ...style, cursor: 'pointer' }} onClick={() => onButton(field)}>
          {field.buttonLabel ?? field.label}
        </button>
      );
    }
    case 'checkbox': {
      const on = checkboxOn(widget);
      return <input type="checkbox" {...common} style={style} checked={value === on} onChange={(e) => set(e.target.checked ? on : 'Off')} />;
    }
    case 'radio':
      return <input type="radio" {...common} name={`form-radio-${field.name}`} style={style} checked={value === String(widgetIndex)} onChange={() => set(String(widgetIndex))} />;
    case 'combobox':
    case 'listbox': {
      const options = field.options ?? [];
      const multi = field.type === 'listbox' && field.multiSelect;
      return (
        <select
          {...common}
          style={style}
          multiple={multi}
          value={multi ? value.split(',').filter(Boolean) : value}
          onChange={(e) => set(multi ? [...e.target.selectedOptions].map((o) => o.value).join(',') : e.target.value)}
        >
          {!multi && <option value="">{t('viewer.formField.select', '— select —')}</option>}
          {options.map((o, i) => (
            <option key={`${o}-${i}`} value={o}>
              {field.displayOptions?.[i] ?? o}
            </option>
          ))}
        </select>
      );
    }
    default:
      return field.multiline ? (
        <textarea {...common} style={{ ...style, resize: 'none' }} value={value} onChange={(e) => set(e.target.value)} />
      ) : (
        <input type="text" {...common} style={style} value={value} onChange={(e) => set(e.target.value)} />
      );
  }
}

/** What the form buttons of a document do in this viewer. */
function useButtonHandlers(form: FormFillValue): ScriptHandlers & { next(): void; prev(): void; first(): void; last(): void } {
  const { t } = useTranslation();
  const { scrollActions, printActions } = useViewer() as ReturnType<typeof useViewer> & { printActions?: { print(): void } };
  const saveCopy = () => {
    const file = form.forFile;
    if (!file) return;
    void form.submitForm(file, false).then(
      (blob) => downloadBlob(blob, file.name || 'filled-form.pdf'),
      (error) => console.error('[FormFieldOverlay] Could not save a copy:', error),
    );
  };
  const openUrl = (raw: string) => {
    const url = safeUrl(raw);
    if (!url) {
      console.warn('[FormFieldOverlay] Blocked unsafe URL:', raw);
      return;
    }
    // The address comes from the document: the user confirms it before anything leaves.
    if (window.confirm(t('viewer.formField.confirmOpen', 'This form wants to open {{url}}. Open it?', { url }))) openExternalTab(url);
  };
  return {
    print: () => (printActions ? printActions.print() : window.print()),
    saveCopy,
    resetForm: () => form.discardValues(),
    submitForm: (url) => (url ? openUrl(url) : saveCopy()),
    openUrl,
    next: () => scrollActions.scrollToNextPage(),
    prev: () => scrollActions.scrollToPreviousPage(),
    first: () => scrollActions.scrollToFirstPage(),
    last: () => scrollActions.scrollToLastPage(),
  };
}

const HANDLE_PX = 8;
const HANDLE_CURSORS: Record<ResizeHandle, string> = { nw: 'nwse-resize', se: 'nwse-resize', ne: 'nesw-resize', sw: 'nesw-resize', n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize' };
/** Where a handle sits on its box, as fractions of the width and height. */
const handleAt = (h: ResizeHandle) => ({ x: h.includes('w') ? 0 : h.includes('e') ? 1 : 0.5, y: h.includes('n') ? 0 : h.includes('s') ? 1 : 0.5 });

/** Whether a key press belongs to something the user types into. */
const typingInto = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));

const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

function DesignLayer({ form, page, fields }: { form: FormFillValue; page: PageGeometry; fields: FormFieldDescriptor[] }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<{ x0: number; y0: number; x1: number; y1: number } | null>(null);
  const drag = useRef<{ name: string; handle: ResizeHandle | null; startX: number; startY: number; box: PageBox } | null>(null);
  const [moved, setMoved] = useState<({ name: string } & PageBox) | null>(null);
  const [guides, setGuides] = useState<SnapGuides | null>(null);
  const { scale } = page;
  // The layer turns with the page: pointer positions are taken back to the unturned page, as field boxes are kept.
  const local = (e: ReactPointerEvent) =>
    unturnedPoint(e.clientX, e.clientY, (e.currentTarget as HTMLElement).getBoundingClientRect(), { width: page.width * scale, height: page.height * scale }, page.rotation);
  const creating = form.mode === 'create' && form.creationType !== null;
  const pending = form.pendingFields.filter((p) => p.pageIndex === page.pageIndex);
  const pendingBox = (p: (typeof pending)[number]): PageBox => ({ left: p.x, top: page.height - p.y - p.height, width: p.width, height: p.height });
  // What a box on this page snaps to: every other widget and new field here.
  const targetsBesides = (name: string | null) =>
    snapTargets([
      ...fields.flatMap((f) => (f.name === name ? [] : f.widgets.filter((w) => w.pageIndex === page.pageIndex).map(widgetBox))),
      ...pending.map(pendingBox),
    ]);
  const within = SNAP_PX / scale;
  // The box being drawn, in points, with its left and top edges and centre snapped.
  const drawn = (d: NonNullable<typeof draft>) =>
    snapMove(
      { left: Math.min(d.x0, d.x1) / scale, top: Math.min(d.y0, d.y1) / scale, width: Math.abs(d.x1 - d.x0) / scale, height: Math.abs(d.y1 - d.y0) / scale },
      targetsBesides(null),
      within,
      false,
    );
  const stageBox = (name: string, box: PageBox) => {
    const c = clampRect({ x: box.left, y: box.top, width: box.width, height: box.height }, page.width, page.height);
    form.stageModification(name, { x: roundPt(c.x), y: roundPt(c.y), width: roundPt(c.width), height: roundPt(c.height) });
  };
  const endDrag = () => {
    drag.current = null;
    form.dragActiveRef.current = false;
    setMoved(null);
    setGuides(null);
  };
  const onDown = (e: ReactPointerEvent) => {
    if (!creating) return;
    e.stopPropagation();
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    const p = local(e);
    setDraft({ x0: p.x, y0: p.y, x1: p.x, y1: p.y });
  };
  const onMove = (e: ReactPointerEvent) => {
    if (draft) {
      const p = local(e);
      const next = { ...draft, x1: p.x, y1: p.y };
      setDraft(next);
      setGuides(drawn(next).guides);
    } else if (drag.current) {
      const d = drag.current;
      const off = unturnOffset(e.clientX - d.startX, e.clientY - d.startY, page.rotation);
      const result = dragBox(d.box, off.x / scale, off.y / scale, d.handle, targetsBesides(d.name), within);
      setMoved({ name: d.name, ...result.box });
      setGuides(result.guides);
    }
  };
  const onUp = () => {
    if (draft && form.creationType) {
      const type = form.creationType;
      const w = Math.abs(draft.x1 - draft.x0);
      const h = Math.abs(draft.y1 - draft.y0);
      let rect: { x: number; y: number; width: number; height: number };
      if (w < 5 && h < 5) {
        if (form.selectedFieldName) {
          form.setSelectedField(null);
          setDraft(null);
          setGuides(null);
          return;
        }
        const size = DEFAULT_SIZES[type];
        rect = { x: draft.x0 / scale - size.width / 2, y: draft.y0 / scale - size.height / 2, ...size };
      } else {
        const box = drawn(draft).box;
        rect = { x: box.left, y: box.top, width: box.width, height: box.height };
      }
      const c = clampRect(rect, page.width, page.height);
      form.addPendingField({ type, pageIndex: page.pageIndex, x: roundPt(c.x), y: roundPt(page.height - c.y - c.height), width: roundPt(c.width), height: roundPt(c.height) });
      setDraft(null);
    }
    if (drag.current && moved) stageBox(drag.current.name, moved);
    endDrag();
  };

  // Arrow keys nudge the selected field on this page by a pixel of the page view, with Shift by ten, in the direction
  // of the arrow on screen (the page may be turned).
  const selected = form.mode === 'modify' && form.selectedFieldName && !form.selectedFieldName.startsWith(PENDING_PREFIX) ? fields.find((f) => f.name === form.selectedFieldName) : undefined;
  const selectedWidget = selected?.widgets[0]?.pageIndex === page.pageIndex ? selected.widgets[0] : undefined;
  const nudge = useRef<(e: globalThis.KeyboardEvent) => void>(() => {});
  nudge.current = (e) => {
    const arrow = ARROWS[e.key];
    if (!arrow || !selected || !selectedWidget || drag.current || typingInto(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
    e.preventDefault();
    e.stopPropagation();
    const step = e.shiftKey ? 10 : 1;
    const off = unturnOffset(arrow[0] * step, arrow[1] * step, page.rotation);
    const box = widgetBox(selectedWidget);
    stageBox(selected.name, { ...box, left: box.left + off.x / scale, top: box.top + off.y / scale });
  };
  const nudging = !!selectedWidget;
  useEffect(() => {
    if (!nudging) return;
    const onKey = (e: globalThis.KeyboardEvent) => nudge.current(e);
    // Taken before the viewer's own arrow keys, which would scroll the pages.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [nudging]);

  const startDrag = (e: ReactPointerEvent, name: string, handle: ResizeHandle | null, box: PageBox) => {
    e.stopPropagation();
    (e.currentTarget.closest('.form-design-layer') as HTMLElement | null)?.setPointerCapture?.(e.pointerId);
    form.setSelectedField(name);
    form.dragActiveRef.current = true;
    drag.current = { name, handle, startX: e.clientX, startY: e.clientY, box };
  };
  const shownDraft = draft && drawn(draft).box;
  return (
    <div
      className="form-design-layer"
      data-testid="form-design-layer"
      style={{ position: 'absolute', inset: 0, pointerEvents: 'auto', cursor: creating ? 'crosshair' : 'default', zIndex: 30 }}
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onKeyDown={(e) => {
        if (e.key !== 'Escape') return;
        if (drag.current) endDrag();
        setDraft(null);
        setGuides(null);
        form.setCreationType(null);
      }}
      tabIndex={-1}
    >
      {form.mode === 'modify' &&
        fields.map((f) => {
          const first = f.widgets[0];
          if (!first || first.pageIndex !== page.pageIndex) return null;
          const box = widgetBox(first);
          const at = moved?.name === f.name ? moved : box;
          const isSelected = form.selectedFieldName === f.name;
          return (
            <div
              key={f.name}
              data-testid="form-design-field"
              data-field-name={f.name}
              title={f.label}
              style={{ position: 'absolute', left: at.left * scale, top: at.top * scale, width: at.width * scale, height: at.height * scale, border: `${isSelected ? 2 : 1}px solid #2196F3`, background: 'rgba(33,150,243,0.12)', cursor: 'move', boxSizing: 'border-box' }}
              onPointerDown={(e) => startDrag(e, f.name, null, box)}
            >
              {isSelected &&
                f.widgets.length === 1 &&
                RESIZE_HANDLES.map((h) => {
                  const spot = handleAt(h);
                  return (
                    <div
                      key={h}
                      data-testid="form-resize-handle"
                      data-handle={h}
                      style={{ position: 'absolute', left: `calc(${spot.x * 100}% - ${HANDLE_PX / 2}px)`, top: `calc(${spot.y * 100}% - ${HANDLE_PX / 2}px)`, width: HANDLE_PX, height: HANDLE_PX, background: '#fff', border: '1px solid #2196F3', boxSizing: 'border-box', cursor: HANDLE_CURSORS[h] }}
                      onPointerDown={(e) => startDrag(e, f.name, h, box)}
                    />
                  );
                })}
            </div>
          );
        })}
      {pending.map((p) => (
        <div
          key={p.id}
          data-testid="form-pending-field"
          data-field-name={p.name}
          title={p.name}
          onPointerDown={(e) => {
            if (creating) return;
            e.stopPropagation();
            form.setSelectedField(PENDING_PREFIX + p.id);
          }}
          style={{
            position: 'absolute',
            left: p.x * scale,
            top: (page.height - p.y - p.height) * scale,
            width: p.width * scale,
            height: p.height * scale,
            border: form.previewing ? '1px solid #999' : `${form.selectedFieldName === PENDING_PREFIX + p.id ? 2 : 1}px dashed #2196F3`,
            background: 'rgba(33,150,243,0.08)',
            fontSize: 10,
            overflow: 'hidden',
          }}
        >
          {!form.previewing && p.name}
        </div>
      ))}
      {shownDraft && (
        <div
          aria-label={t('viewer.formField.drawing', 'New field')}
          style={{ position: 'absolute', left: shownDraft.left * scale, top: shownDraft.top * scale, width: shownDraft.width * scale, height: shownDraft.height * scale, border: '1px dashed #2196F3' }}
        />
      )}
      {guides?.x != null && <div data-testid="form-snap-guide" data-axis="x" style={{ position: 'absolute', top: 0, bottom: 0, left: guides.x * scale, width: 0, borderLeft: '1px solid #1e88e5', pointerEvents: 'none' }} />}
      {guides?.y != null && <div data-testid="form-snap-guide" data-axis="y" style={{ position: 'absolute', left: 0, right: 0, top: guides.y * scale, height: 0, borderTop: '1px solid #1e88e5', pointerEvents: 'none' }} />}
    </div>
  );
}

/** Signature fields as their image or a box saying whether they are signed. */
function SignatureBox({ field, widget, scale }: { field: FormFieldDescriptor; widget: FormWidget; scale: number }) {
  const { t } = useTranslation();
  const box = widgetBox(widget);
  const style: CSSProperties = { position: 'absolute', left: box.left * scale, top: box.top * scale, width: box.width * scale, height: box.height * scale, pointerEvents: 'auto' };
  const signedLabel = field.signedReason ? t('viewer.signatureField.signedTooltip', 'Signed: {{reason}}', { reason: field.signedReason }) : t('viewer.signatureField.signed', 'Signed');
  const title = field.signed
    ? field.signedTime
      ? `${signedLabel} (${new Date(field.signedTime).toLocaleString()})`
      : signedLabel
    : field.appearanceDataUrl
      ? t('viewer.signatureField.tooltip', 'Signature field: {{name}}', { name: field.name })
      : t('viewer.signatureField.unsignedTooltip', 'Unsigned signature field: {{name}}', { name: field.name });
  const marks = { 'data-testid': 'signature-field', 'data-signed': field.signed ? 'true' : 'false', title };
  if (field.appearanceDataUrl) return <img src={field.appearanceDataUrl} alt="" style={style} {...marks} />;
  const size = Math.min(box.height * scale * 0.35, 14);
  if (field.signed) {
    return (
      <div style={{ ...style, border: '2px solid rgba(34, 139, 34, 0.7)', color: '#1b5e20', fontSize: size, display: 'flex', alignItems: 'center', justifyContent: 'center' }} {...marks}>
        {`🔒 ${t('viewer.signatureField.signed', 'Signed')}`}
      </div>
    );
  }
  return (
    <div style={{ ...style, border: '1px dashed #999', color: '#666', fontSize: size, display: 'flex', alignItems: 'center', justifyContent: 'center' }} {...marks}>
      {`✎ ${t('viewer.signatureField.badge', 'Signature')}`}
    </div>
  );
}

export function FormFieldOverlay({ pageIndex, scale, width, height, rotation = 0 }: { pageIndex: number; scale: number; width: number; height: number; rotation?: number }) {
  const form = useOptionalFormFill();
  const hidden = useDesignHiddenNames();
  const handlers = useButtonHandlers(form as FormFillValue);
  if (!form || form.state.loading) return null;
  const page: PageGeometry = { pageIndex, scale, width, height, rotation };
  if (form.mode !== 'fill') {
    const all = [...form.effectiveFieldsByPage.values()].flat();
    return <DesignLayer form={form} page={page} fields={all} />;
  }
  const onButton = (field: FormFieldDescriptor) => {
    const action = field.buttonAction;
    if (!action) {
      const label = (field.buttonLabel ?? field.label).toLowerCase();
      if (label.includes('print')) handlers.print();
      else if (label.includes('save') || label.includes('download')) handlers.saveCopy();
      else if (label.includes('reset') || label.includes('clear')) handlers.resetForm();
      return;
    }
    if (action.type === 'named') {
      const named: Record<string, () => void> = { Print: handlers.print, Save: handlers.saveCopy, NextPage: handlers.next, PrevPage: handlers.prev, FirstPage: handlers.first, LastPage: handlers.last };
      named[action.namedAction]?.();
    } else if (action.type === 'resetForm') handlers.resetForm();
    else if (action.type === 'uri' || action.type === 'submitForm') handlers.openUrl(action.url);
    else if (action.type === 'javascript') void runDocumentScript(action.javascript, handlers);
  };
  const fields = form.state.fields;
  return (
    <div className="form-fill-layer" data-testid="form-fill-layer" style={{ position: 'absolute', inset: 0, pointerEvents: 'none', zIndex: 20 }}>
      {fields.map((field) =>
        hidden.has(field.name)
          ? null
          : field.widgets.map((w, i) =>
              w.pageIndex !== pageIndex ? null : field.type === 'signature' ? (
                <SignatureBox key={`${field.name}-${i}`} field={field} widget={w} scale={scale} />
              ) : (
                <FieldControl key={`${field.name}-${i}`} form={form} field={field} widget={w} widgetIndex={i} page={page} onButton={onButton} />
              ),
            ),
      )}
    </div>
  );
}
