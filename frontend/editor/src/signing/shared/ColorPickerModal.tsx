import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../../app/kit';
import './colorPicker.css';

/** The colours offered as one-click swatches, six to a row. */
export const COLOR_SWATCHES = ['#000000', '#0066cc', '#cc0000', '#cc6600', '#009900', '#6600cc'] as const;

/** Opacity (in per cent) the slider offers, with its marks. */
export const OPACITY_MIN = 10;
export const OPACITY_MARKS = [25, 50, 75, 100] as const;

export interface ColorPickerModalProps {
  open: boolean;
  onClose: () => void;
  selectedColor: string;
  onColorChange: (color: string) => void;
  title?: string;
  /** When given, an opacity slider (10..100 %) is shown too. */
  opacity?: number;
  onOpacityChange?: (opacity: number) => void;
}

/** A hex colour picker with the common swatches and, when asked for, the opacity. */
export function ColorPickerModal({ open, onClose, selectedColor, onColorChange, title, opacity, onOpacityChange }: ColorPickerModalProps) {
  const { t } = useTranslation();
  const chosen = selectedColor.toLowerCase();
  return (
    <Modal
      open={open}
      onClose={onClose}
      title={title ?? t('colorPicker.title', 'Choose colour')}
      width="sm"
      footer={
        <Button onClick={onClose} data-testid="color-picker-done">
          {t('common.done', 'Done')}
        </Button>
      }
    >
      <div className="color-picker" data-testid="color-picker">
        <input
          type="color"
          className="color-picker__wheel"
          value={selectedColor}
          aria-label={title ?? t('colorPicker.title', 'Choose colour')}
          data-testid="color-picker-input"
          onChange={(e) => onColorChange(e.target.value)}
        />
        <div className="color-picker__swatches" role="group">
          {COLOR_SWATCHES.map((colour) => (
            <button
              key={colour}
              type="button"
              className="color-picker__swatch"
              style={{ background: colour }}
              aria-label={colour}
              aria-pressed={chosen === colour}
              data-testid="color-picker-swatch"
              data-color={colour}
              onClick={() => onColorChange(colour)}
            />
          ))}
        </div>
        {opacity !== undefined && onOpacityChange && (
          <label className="color-picker__opacity">
            <span>
              {t('annotation.opacity', 'Opacity')} {Math.round(opacity)}%
            </span>
            <input
              type="range"
              min={OPACITY_MIN}
              max={100}
              value={opacity}
              list="color-picker-opacity-marks"
              data-testid="color-picker-opacity"
              onChange={(e) => onOpacityChange(Number(e.target.value))}
            />
            <datalist id="color-picker-opacity-marks">
              {OPACITY_MARKS.map((mark) => (
                <option key={mark} value={mark} label={`${mark}%`} />
              ))}
            </datalist>
            <span className="color-picker__marks" aria-hidden="true">
              {OPACITY_MARKS.map((mark) => (
                <span key={mark}>{`${mark}%`}</span>
              ))}
            </span>
          </label>
        )}
      </div>
    </Modal>
  );
}

/** A button showing the chosen colour that opens the colour picker; it stands where a plain colour input would. */
export function ColorPickerButton({
  label,
  value,
  onChange,
  disabled,
  testId,
  opacity,
  onOpacityChange,
}: {
  label: string;
  value: string;
  onChange: (color: string) => void;
  disabled?: boolean;
  testId?: string;
  opacity?: number;
  onOpacityChange?: (opacity: number) => void;
}) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        type="button"
        className="color-picker-button"
        aria-label={label}
        title={label}
        disabled={disabled}
        data-testid={testId}
        data-color={value}
        style={{ background: value }}
        onClick={() => setOpen(true)}
      />
      <ColorPickerModal
        open={open}
        onClose={() => setOpen(false)}
        selectedColor={value}
        onColorChange={onChange}
        opacity={opacity}
        onOpacityChange={onOpacityChange}
      />
    </>
  );
}
