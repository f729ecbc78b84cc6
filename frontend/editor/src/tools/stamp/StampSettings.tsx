// The stamp settings: text (with variables and templates) or image, where it goes, and how it looks; with a preview.
import { useEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Select, TextInput } from '../../app/kit';
import { AlphabetSelect, ColorField, TextOrImage } from '../content/ContentSettings';
import type { ToolSettingsProps } from '../content/SettingsToolPanel';
import { ButtonSelector, NumberInputWithUnit, SliderWithInput } from '../shared/widgets/settingWidgets';
import type { StampMargin, StampParameters } from './stampOperation';
import { ALPHABET_METRICS, DEFAULT_PAGE_SIZE, STAMP_TEMPLATES, firstStampPage, previewStampText, stampBox } from './stampText';

/** The width of a text in points at a size, as the browser measures it (an estimate where it cannot). */
function measure(text: string, fontSize: number, fontStack: string): number {
  try {
    const ctx = document.createElement('canvas').getContext('2d');
    if (ctx) {
      ctx.font = `${fontSize}px ${fontStack}`;
      const width = ctx.measureText(text).width;
      if (width > 0) return width;
    }
  } catch {
    // no canvas here
  }
  return text.length * fontSize * 0.5;
}

function useImageAspect(file: File | null): number {
  const [aspect, setAspect] = useState(1);
  useEffect(() => {
    if (!file || typeof URL.createObjectURL !== 'function') return;
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => setAspect(img.naturalHeight > 0 ? img.naturalWidth / img.naturalHeight : 1);
    img.src = url;
    return () => URL.revokeObjectURL(url);
  }, [file]);
  return aspect;
}

const PREVIEW_WIDTH_PX = 220;

export function StampPreview({
  parameters: p,
  fileName,
  pageSize,
  onMove,
}: {
  parameters: StampParameters;
  fileName: string | null;
  /** The shown page's size in points; unknown: A4. */
  pageSize?: { width: number; height: number } | null;
  onMove: (x: number, y: number) => void;
}) {
  const { t } = useTranslation();
  const page = pageSize ?? DEFAULT_PAGE_SIZE;
  const scale = PREVIEW_WIDTH_PX / page.width;
  const a = ALPHABET_METRICS[p.alphabet] ?? ALPHABET_METRICS.roman;
  const text = previewStampText(p.stampText, fileName);
  const lines = text.split('\n');
  const aspect = useImageAspect(p.stampType === 'image' ? p.stampImage : null);
  const imageUrl = useMemo(() => (p.stampType === 'image' && p.stampImage && typeof URL.createObjectURL === 'function' ? URL.createObjectURL(p.stampImage) : null), [p.stampType, p.stampImage]);
  useEffect(() => () => void (imageUrl && URL.revokeObjectURL(imageUrl)), [imageUrl]);
  const box = stampBox({
    page,
    position: p.position,
    margin: p.customMargin,
    fontSize: p.fontSize,
    alphabet: p.alphabet,
    textWidth: p.stampType === 'text' ? measure(lines[0] ?? '', p.fontSize, a.fontStack) : null,
    imageAspect: aspect,
    overrideX: p.overrideX,
    overrideY: p.overrideY,
  });
  const drag = useRef<{ x: number; y: number; startX: number; startY: number } | null>(null);
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    drag.current = { x: e.clientX, y: e.clientY, startX: box.x, startY: box.y };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const x = Math.max(0, Math.min(page.width - box.width, d.startX + (e.clientX - d.x) / scale));
    const y = Math.max(0, Math.min(page.height - box.height, d.startY - (e.clientY - d.y) / scale));
    onMove(Math.round(x), Math.round(y));
  };
  const opacity = Math.min(1, Math.max(0, p.opacity / 100));
  return (
    <div className="tool-setting" data-testid="stamp-preview">
      <span className="tool-setting__label">{t('AddStampRequest.preview', 'Preview of page {{page}}', { page: firstStampPage(p.pageNumbers) })}</span>
      <div className="stamp-preview" style={{ width: PREVIEW_WIDTH_PX, height: page.height * scale }}>
        <div
          className="stamp-preview__box"
          data-testid="stamp-preview-box"
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={() => (drag.current = null)}
          style={{
            left: box.x * scale,
            bottom: box.y * scale,
            width: box.width * scale,
            height: p.stampType === 'text' ? undefined : box.height * scale,
            opacity,
            transform: `rotate(${-p.rotation}deg)`,
            color: p.customColor.startsWith('#') ? p.customColor : `#${p.customColor}`,
            fontFamily: a.fontStack,
            fontSize: p.fontSize * a.scale * scale,
            cursor: 'move',
          }}
        >
          {p.stampType === 'text' ? text : imageUrl ? <img src={imageUrl} alt="" style={{ width: '100%', height: '100%' }} /> : null}
        </div>
      </div>
      <span className="content-hint">{t('AddStampRequest.previewNote', 'Preview is approximate. Final output may vary due to PDF font metrics.')}</span>
    </div>
  );
}

export default function StampSettings({ parameters: p, onParameterChange, disabled = false }: ToolSettingsProps<StampParameters>) {
  const { t } = useTranslation();
  const placement = p.overrideX >= 0 && p.overrideY >= 0 ? 'custom' : 'quick';
  const templateNames: Record<string, string> = {
    pageNumbers: t('AddStampRequest.templates.pageNumbers', 'Page Numbers'),
    draft: t('AddStampRequest.templates.draft', 'Draft Watermark'),
    documentInfo: t('AddStampRequest.templates.documentInfo', 'Document Info'),
    legalFooter: t('AddStampRequest.templates.legalFooter', 'Legal Footer'),
    europeanDate: t('AddStampRequest.templates.europeanDate', 'European Date (DD/MM/YYYY)'),
    timestamp: t('AddStampRequest.templates.timestamp', 'Timestamp'),
  };
  return (
    <div className="tool-step__content" data-testid="addStamp-settings">
      <TextOrImage
        type={p.stampType}
        onType={(v) => onParameterChange('stampType', v)}
        text={p.stampText}
        onText={(v) => onParameterChange('stampText', v)}
        image={p.stampImage}
        onImage={(f) => onParameterChange('stampImage', f)}
        disabled={disabled}
        testId="stamp"
      />
      {p.stampType === 'text' && (
        <>
          <label className="tool-setting">
            <span className="tool-setting__label">{t('AddStampRequest.template', 'Template')}</span>
            <Select
              value={null}
              disabled={disabled}
              placeholder={t('AddStampRequest.chooseTemplate', 'Choose a template')}
              options={STAMP_TEMPLATES.map((tpl) => ({ value: tpl.id, label: templateNames[tpl.id] }))}
              onChange={(id) => {
                const tpl = STAMP_TEMPLATES.find((x) => x.id === id);
                if (!tpl) return;
                onParameterChange('stampText', tpl.text);
                onParameterChange('position', tpl.position);
                onParameterChange('overrideX', -1);
                onParameterChange('overrideY', -1);
              }}
            />
          </label>
          <span className="content-hint">
            {t('AddStampRequest.variablesHint', 'Variables: @date, @time, @date{dd/MM/yyyy}, @page_number, @total_pages, @filename, @author, @title, @uuid; @@ for @ and \\n for a new line.')}
          </span>
          <AlphabetSelect
            value={p.alphabet}
            onChange={(v) => {
              onParameterChange('alphabet', v);
              onParameterChange('fontSize', ALPHABET_METRICS[v].defaultFontSize);
            }}
            disabled={disabled}
          />
          <ColorField label={t('AddStampRequest.color', 'Colour')} value={p.customColor} onChange={(v) => onParameterChange('customColor', v)} disabled={disabled} />
        </>
      )}
      <label className="tool-setting">
        <span className="tool-setting__label">{t('AddStampRequest.pageNumbers', 'Pages')}</span>
        <TextInput value={p.pageNumbers} disabled={disabled} data-testid="stamp-pages" onChange={(e) => onParameterChange('pageNumbers', e.target.value)} />
      </label>
      <NumberInputWithUnit
        label={p.stampType === 'text' ? t('AddStampRequest.fontSize', 'Font size') : t('AddStampRequest.imageSize', 'Image height')}
        value={p.fontSize}
        unit="pt"
        min={1}
        onChange={(v) => onParameterChange('fontSize', Number(v) > 0 ? Number(v) : p.fontSize)}
        disabled={disabled}
      />
      <SliderWithInput label={t('AddStampRequest.rotation', 'Rotation')} value={p.rotation} onChange={(v) => onParameterChange('rotation', v)} min={-180} max={180} suffix="°" disabled={disabled} />
      <SliderWithInput label={t('AddStampRequest.opacity', 'Opacity')} value={p.opacity} onChange={(v) => onParameterChange('opacity', v)} min={0} max={100} disabled={disabled} />
      <ButtonSelector<'quick' | 'custom'>
        label={t('AddStampRequest.placement', 'Placement')}
        value={placement}
        onChange={(v) => {
          if (v === 'quick') {
            onParameterChange('overrideX', -1);
            onParameterChange('overrideY', -1);
          } else if (placement !== 'custom') {
            onParameterChange('overrideX', 0);
            onParameterChange('overrideY', 0);
          }
        }}
        disabled={disabled}
        options={[
          { value: 'quick', label: t('AddStampRequest.quick', 'Quick position') },
          { value: 'custom', label: t('AddStampRequest.custom', 'Drag in the preview') },
        ]}
      />
      {placement === 'quick' && (
        <div className="tool-setting">
          <span className="tool-setting__label">{t('AddStampRequest.position', 'Position')}</span>
          <div className="content-grid" role="radiogroup" aria-label={t('AddStampRequest.position', 'Position')}>
            {[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => (
              <button key={n} type="button" role="radio" aria-checked={p.position === n} className={p.position === n ? 'is-selected' : ''} disabled={disabled} onClick={() => onParameterChange('position', n)}>
                {n}
              </button>
            ))}
          </div>
        </div>
      )}
      <label className="tool-setting">
        <span className="tool-setting__label">{t('AddStampRequest.margin', 'Margin')}</span>
        <Select
          value={p.customMargin}
          disabled={disabled}
          options={[
            { value: 'small', label: t('AddStampRequest.margins.small', 'Small') },
            { value: 'medium', label: t('AddStampRequest.margins.medium', 'Medium') },
            { value: 'large', label: t('AddStampRequest.margins.large', 'Large') },
            { value: 'x-large', label: t('AddStampRequest.margins.xLarge', 'Extra large') },
          ]}
          onChange={(v) => v && onParameterChange('customMargin', v as StampMargin)}
        />
      </label>
    </div>
  );
}
