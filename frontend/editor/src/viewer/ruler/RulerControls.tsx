import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { type LabelMode, calibrate, distance, formatScale, isKnownUnit, physicalLabel, PRESET_RATIOS, scaleFromRatio, UNIT_LABELS } from './measurement';
import { calibrationStartUnit, rememberCalibrationUnit } from './rulerStorage';
import type { RulerValue } from './RulerProvider';

const local = (): Storage | null => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

function UnitSelect({ value, onChange, label }: { value: string; onChange: (unit: string) => void; label: string }) {
  const { t } = useTranslation();
  return (
    <label className="viewer-tool-popover__field">
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {Object.keys(UNIT_LABELS).map((unit) => (
          <option key={unit} value={unit}>
            {UNIT_NAMES[unit](t)}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The label-mode button names the mode it switches to. */
const LABEL_MODE_BUTTON: Record<LabelMode, (t: TFunction) => string> = {
  hideSmall: (t) => t('viewer.ruler.showAllLabels', 'Show all labels'),
  showAll: (t) => t('viewer.ruler.hideAllLabels', 'Hide all labels'),
  hideAll: (t) => t('viewer.ruler.hideSmallLabels', 'Hide small labels'),
};

const UNIT_NAMES: Record<string, (t: TFunction) => string> = {
  m: (t) => t('viewer.ruler.units.m', 'Meters (m)'),
  cm: (t) => t('viewer.ruler.units.cm', 'Centimeters (cm)'),
  mm: (t) => t('viewer.ruler.units.mm', 'Millimeters (mm)'),
  km: (t) => t('viewer.ruler.units.km', 'Kilometers (km)'),
  ft: (t) => t('viewer.ruler.units.ft', 'Feet (ft)'),
  in: (t) => t('viewer.ruler.units.in', 'Inches (in)'),
  yd: (t) => t('viewer.ruler.units.yd', 'Yards (yd)'),
  mi: (t) => t('viewer.ruler.units.mi', 'Miles (mi)'),
};

/** The scale settings of the ruler: presets, a custom ratio, calibration and the label mode. */
export function RulerSettings({ ruler, onDone }: { ruler: RulerValue; onDone: () => void }) {
  const { t } = useTranslation();
  const [ratio, setRatio] = useState(ruler.customScale?.ratio ? String(ruler.customScale.ratio) : '');
  const [unit, setUnit] = useState(ruler.customScale?.unit ?? 'm');
  const [error, setError] = useState<string | null>(null);
  const applyCustom = () => {
    const n = Number(ratio);
    if (ratio.trim() === '') return setError(t('viewer.ruler.ratioRequired', 'Ratio is required'));
    if (!(n > 0) || !Number.isFinite(n)) return setError(t('viewer.ruler.ratioPositive', 'Ratio must be greater than zero'));
    if (!isKnownUnit(unit)) return setError(t('viewer.ruler.invalidUnit', 'Invalid unit: {{scaleUnit}}', { scaleUnit: unit }));
    setError(null);
    ruler.setCustomScale(scaleFromRatio(n, unit));
  };
  return (
    <div className="viewer-tool-popover" data-testid="ruler-settings" role="dialog" aria-label={t('viewer.ruler.settings', 'Scale Settings')}>
      <strong>{t('viewer.ruler.presets', 'Preset Scales')}</strong>
      <div className="viewer-tool-popover__row">
        {PRESET_RATIOS.map((n) => (
          <button key={n} type="button" onClick={() => ruler.setCustomScale(scaleFromRatio(n, unit))}>
            1:{n}
          </button>
        ))}
      </div>
      <strong>{t('viewer.ruler.customScale', 'Custom Scale')}</strong>
      <label className="viewer-tool-popover__field">
        {t('viewer.ruler.scaleRatio', 'Scale Ratio')}
        <input type="number" min={0.1} step="any" value={ratio} onChange={(e) => setRatio(e.target.value)} />
      </label>
      <UnitSelect value={unit} onChange={setUnit} label={t('viewer.ruler.unit', 'Unit')} />
      <small>{t('viewer.ruler.ratioHelp', 'Ratio: 1 page unit = X real-world units')}</small>
      {error && <span role="alert" className="viewer-tool-popover__error">{error}</span>}
      <button type="button" onClick={applyCustom}>
        {t('viewer.ruler.applyScale', 'Apply Scale')}
      </button>
      <div data-testid="ruler-active-scale">
        {t('viewer.ruler.activeScale', 'Active Scale')}: {ruler.customScale ? formatScale(ruler.customScale) : t('viewer.ruler.noCustomScale', 'No custom scale set')}
      </div>
      <button
        type="button"
        title={t('viewer.ruler.calibrateHelp', 'Measure a known distance to calculate the scale automatically')}
        onClick={() => {
          ruler.startCalibration();
          onDone();
        }}
      >
        {t('viewer.ruler.calibrate', 'Calibrate Scale')}
      </button>
      <button type="button" onClick={() => ruler.setCustomScale(null)}>
        {t('viewer.ruler.reset', 'Reset to Defaults')}
      </button>
      <button type="button" onClick={ruler.cycleLabelMode}>
        {LABEL_MODE_BUTTON[ruler.labelMode](t)}
      </button>
      <button type="button" onClick={ruler.clearAll}>
        {t('viewer.ruler.clearAll', 'Clear all')}
      </button>
    </div>
  );
}

/** Asks for the real length of the line measured for calibration and sets the file's scale from it. */
export function CalibrationDialog({ ruler }: { ruler: RulerValue }) {
  const { t } = useTranslation();
  const line = ruler.calibrationLine;
  const [real, setReal] = useState('');
  const [unit, setUnit] = useState(() => calibrationStartUnit(local(), ruler.customScale));
  const [error, setError] = useState<string | null>(null);
  if (!line) return null;
  const points = distance(line.start, line.end);
  const apply = () => {
    const value = Number(real);
    if (!(value > 0)) return setError(t('viewer.ruler.realDistanceRequired', 'Enter a real-world distance greater than zero'));
    try {
      const scale = calibrate(points, value, unit);
      rememberCalibrationUnit(local(), scale.unit);
      ruler.setCustomScale(scale);
      ruler.endCalibration();
    } catch (failure) {
      console.error('[Calibration] Failed to apply:', failure);
      setError(t('viewer.ruler.calibrationFailed', 'Unable to calculate scale from this measurement'));
    }
  };
  return (
    <div className="viewer-tool-popover viewer-calibration" role="dialog" data-testid="calibration-dialog" aria-label={t('viewer.ruler.calibrate', 'Calibrate Scale')}>
      <strong>{t('viewer.ruler.calibrate', 'Calibrate Scale')}</strong>
      <span>{t('viewer.ruler.measuredDistance', 'Measured page distance: {{distance}}', { distance: physicalLabel(points).metric })}</span>
      <label className="viewer-tool-popover__field">
        {t('viewer.ruler.realDistance', 'Real-world distance')}
        <input type="number" min={0} step="any" value={real} autoFocus onChange={(e) => setReal(e.target.value)} />
      </label>
      <UnitSelect value={unit} onChange={setUnit} label={t('viewer.ruler.unit', 'Unit')} />
      {error && <span role="alert" className="viewer-tool-popover__error">{error}</span>}
      <div className="viewer-tool-popover__row">
        <button type="button" onClick={apply}>
          {t('viewer.ruler.applyScale', 'Apply Scale')}
        </button>
        <button type="button" onClick={ruler.endCalibration}>
          {t('viewer.ruler.cancel', 'Cancel')}
        </button>
      </div>
    </div>
  );
}
