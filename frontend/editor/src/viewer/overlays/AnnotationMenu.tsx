import { useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { PdfAnnotationSubtype, PdfTextAlignment } from '@embedpdf/models';
import { useAnnotationCapability, type AnnotationSelectionMenuProps } from '@embedpdf/plugin-annotation/react';
import { useRedactionCapability } from '@embedpdf/plugin-redaction/react';
import { annotationMenuModel, inputColour, type ColourField, type MenuAnnotation } from './annotationMenuModel';

const COLOUR_LABELS: Record<ColourField, (t: TFunction) => string> = {
  change: (t) => t('viewer.annotationMenu.changeColour', 'Change Colour'),
  textColour: (t) => t('viewer.annotationMenu.color', 'Color'),
  background: (t) => t('viewer.annotationMenu.backgroundColor', 'Background color'),
  noteStyle: (t) => t('viewer.annotationMenu.annotationStyle', 'Annotation style'),
  stroke: (t) => t('viewer.annotationMenu.strokeColour', 'Stroke Colour'),
  fill: (t) => t('viewer.annotationMenu.fillColour', 'Fill Colour'),
};

type EyeDropperWindow = Window & { EyeDropper?: new () => { open(): Promise<{ sRGBHex: string }> } };

function ColourPicker({ label, value, onPick }: { label: string; value: string; onPick: (colour: string) => void }) {
  const { t } = useTranslation();
  const EyeDropper = (window as EyeDropperWindow).EyeDropper;
  return (
    <span className="viewer-floating-menu__field">
      <label className="viewer-floating-menu__field">
        {label}
        <input type="color" value={value} onChange={(e) => onPick(e.target.value)} />
      </label>
      {EyeDropper && (
        <button
          type="button"
          title={t('viewer.annotationMenu.pickColour', 'Pick colour from screen')}
          aria-label={t('viewer.annotationMenu.pickColour', 'Pick colour from screen')}
          onClick={() =>
            void new EyeDropper()
              .open()
              .then((result) => onPick(result.sRGBHex))
              .catch(() => {})
          }
        >
          ⌖
        </button>
      )}
    </span>
  );
}

type Selected = MenuAnnotation & {
  id: string;
  opacity?: number;
  strokeWidth?: number;
  fontSize?: number;
  textAlign?: number;
  contents?: string;
};

/** The menu by a selected annotation: delete, colours by kind, width and properties; for redaction marks remove or apply. */
export function AnnotationMenu({ documentId, menuWrapperProps, context, rect, selected }: AnnotationSelectionMenuProps & { documentId: string }) {
  const { t } = useTranslation();
  const { provides } = useAnnotationCapability();
  const { provides: redaction } = useRedactionCapability();
  const [properties, setProperties] = useState(false);
  const scope = provides?.forDocument(documentId);
  const a = context.annotation.object as unknown as Selected;
  const { pageIndex } = context;
  const update = (patch: Record<string, unknown>) => scope?.updateAnnotation(pageIndex, a.id, patch as never);
  // The wrapper lies over the annotation itself: only the bar below it takes the pointer, so that the annotation
  // under the wrapper can still be dragged.
  const style: CSSProperties = { ...menuWrapperProps.style, pointerEvents: 'none', zIndex: 40 };
  const bar: CSSProperties = { top: `calc(${rect.size.height}px + 8px)`, flexWrap: 'wrap', pointerEvents: 'auto' };
  const stop = (e: { stopPropagation(): void }) => e.stopPropagation();
  // The engine asks every annotation of the page for its menu: only the selected one shows it.
  if (!selected) return null;

  if (a.type === PdfAnnotationSubtype.REDACT)
    return (
      <div {...menuWrapperProps} style={style}>
        <div className="viewer-floating-menu" role="toolbar" data-testid="redaction-menu" style={bar} onPointerDown={stop}>
          <button type="button" onClick={() => scope?.deleteAnnotation(pageIndex, a.id)}>
            {t('viewer.redaction.remove', 'Remove this mark')}
          </button>
          <button
            type="button"
            title={t('viewer.redaction.applyWarning', '⚠️ Permanent application, cannot be undone and the data underneath will be deleted')}
            onClick={() =>
              void redaction
                ?.forDocument(documentId)
                .commitPending(pageIndex, a.id)
                .toPromise()
                .catch((error) => console.error('[Redaction] Failed to apply:', error))
            }
          >
            {t('viewer.redaction.apply', 'Apply')}
          </button>
        </div>
      </div>
    );

  const model = annotationMenuModel(a);
  return (
    <div {...menuWrapperProps} style={style}>
      <div className="viewer-floating-menu" role="toolbar" data-testid="annotation-menu" style={bar} onPointerDown={stop}>
        <button type="button" onClick={() => scope?.deleteAnnotation(pageIndex, a.id)}>
          {t('viewer.annotationMenu.delete', 'Delete')}
        </button>
        {model.editText && (
          <button
            type="button"
            onClick={() => {
              const text = window.prompt(t('viewer.annotationMenu.editText', 'Edit Text'), a.contents ?? '');
              if (text !== null) update({ contents: text });
            }}
          >
            {t('viewer.annotationMenu.editText', 'Edit Text')}
          </button>
        )}
        {model.colours.map(({ field, patch, value }) => (
          <ColourPicker key={field} label={COLOUR_LABELS[field](t)} value={inputColour(value(a))} onPick={(c) => update(patch(c))} />
        ))}
        {model.width && (
          <label className="viewer-floating-menu__field">
            {t('viewer.annotationMenu.width', 'Width')}
            <input type="range" min={1} max={model.width.max} value={a.strokeWidth ?? 2} onChange={(e) => update({ strokeWidth: Number(e.target.value) })} />
          </label>
        )}
        <button type="button" aria-expanded={properties} onClick={() => setProperties((p) => !p)}>
          {t('viewer.annotationMenu.properties', 'Properties')}
        </button>
        {properties && (
          <div className="viewer-floating-menu__properties">
            <label className="viewer-floating-menu__field">
              {t('viewer.annotationMenu.opacity', 'Opacity')}
              <input type="range" min={10} max={100} value={Math.round((a.opacity ?? 1) * 100)} onChange={(e) => update({ opacity: Number(e.target.value) / 100 })} />
            </label>
            {model.fontSize && (
              <label className="viewer-floating-menu__field">
                {t('viewer.annotationMenu.fontSize', 'Font size')}
                <input type="number" min={8} max={32} value={a.fontSize ?? 12} onChange={(e) => update({ fontSize: Math.min(32, Math.max(8, Number(e.target.value) || 8)) })} />
              </label>
            )}
            {model.textAlign && (
              <label className="viewer-floating-menu__field">
                {t('viewer.annotationMenu.textAlignment', 'Text Alignment')}
                <select value={a.textAlign ?? PdfTextAlignment.Left} onChange={(e) => update({ textAlign: Number(e.target.value) })}>
                  <option value={PdfTextAlignment.Left}>{t('viewer.annotationMenu.alignLeft', 'Left')}</option>
                  <option value={PdfTextAlignment.Center}>{t('viewer.annotationMenu.alignCenter', 'Centre')}</option>
                  <option value={PdfTextAlignment.Right}>{t('viewer.annotationMenu.alignRight', 'Right')}</option>
                </select>
              </label>
            )}
            {model.stroke && (
              <label className="viewer-floating-menu__field">
                {t('viewer.annotationMenu.stroke', 'Stroke')}
                <input type="range" min={0} max={12} value={a.strokeWidth ?? 1} onChange={(e) => update({ strokeWidth: Number(e.target.value) })} />
              </label>
            )}
            {model.border && (
              <button type="button" onClick={() => update({ strokeWidth: (a.strokeWidth ?? 0) > 0 ? 0 : 1 })}>
                {(a.strokeWidth ?? 0) > 0 ? t('viewer.annotationMenu.borderOn', 'Border: On') : t('viewer.annotationMenu.borderOff', 'Border: Off')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
