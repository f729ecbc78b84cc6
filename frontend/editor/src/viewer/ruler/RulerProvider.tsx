import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { uuidV4 } from '@embedpdf/models';
import { useViewer } from '../context';
import { NEXT_LABEL_MODE, distance, type LabelMode, type Measurement, type MeasurePoint, type PageScales, type Scale } from './measurement';
import { readMeasurements, readScale, writeMeasurements, writeScale } from './rulerStorage';
import { extractPdfScales } from './pdfScales';

export interface RulerValue {
  active: boolean;
  measurements: Measurement[];
  customScale: Scale | null;
  pageScales: Record<number, PageScales> | null;
  /** The start of the measurement in progress. */
  pending: MeasurePoint | null;
  selectedId: string | null;
  hoveredId: string | null;
  labelMode: LabelMode;
  /** The user is measuring the known distance of a calibration. */
  calibrating: boolean;
  /** The line measured for calibration, waiting for its real length. */
  calibrationLine: Measurement | null;
  click(point: MeasurePoint): void;
  cancel(): void;
  select(id: string | null): void;
  hover(id: string | null): void;
  deleteMeasurement(id: string): void;
  clearAll(): void;
  setCustomScale(scale: Scale | null): void;
  cycleLabelMode(): void;
  startCalibration(): void;
  endCalibration(): void;
}

const RulerContext = createContext<RulerValue | null>(null);

export const useRuler = () => useContext(RulerContext);

const session = (): Storage | null => {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
};

/**
 * The ruler of the shown file: its measurements and custom scale (kept per file for the tab's life), the scales the
 * PDF itself defines, and the measurement in progress.
 */
export function RulerProvider({ fileKey, file, children }: { fileKey: string | null; file: Blob | null; children?: ReactNode }) {
  const { isRulerActive: active, setRulerActive } = useViewer();
  const [measurements, setMeasurements] = useState<Measurement[]>([]);
  const [customScale, setCustom] = useState<Scale | null>(null);
  const [pageScales, setPageScales] = useState<Record<number, PageScales> | null>(null);
  const [pending, setPending] = useState<MeasurePoint | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [hoveredId, setHoveredId] = useState<string | null>(null);
  const [labelMode, setLabelMode] = useState<LabelMode>('hideSmall');
  const [calibrating, setCalibrating] = useState(false);
  const [calibrationLine, setCalibrationLine] = useState<Measurement | null>(null);
  const keyRef = useRef(fileKey);
  keyRef.current = fileKey;

  // Another file: whatever was in progress ends, and the file's own measurements and scale come back.
  useEffect(() => {
    setPending(null);
    setCalibrating(false);
    setCalibrationLine(null);
    setSelectedId(null);
    const store = session();
    setMeasurements(fileKey && store ? readMeasurements(store, fileKey) : []);
    setCustom(fileKey && store ? readScale(store, fileKey) : null);
    if (!fileKey) setRulerActive(false);
  }, [fileKey, setRulerActive]);

  // The PDF's own scales are read while the ruler is on, again when the bytes change.
  useEffect(() => {
    setPageScales(null);
    if (!active || !file) return;
    let cancelled = false;
    file
      .arrayBuffer()
      .then(extractPdfScales)
      .then((scales) => !cancelled && setPageScales(scales))
      .catch((error) => console.warn('[Measurement] Failed to extract PDF scales', error));
    return () => {
      cancelled = true;
    };
  }, [active, file]);

  useEffect(() => {
    if (active) return;
    setPending(null);
    setCalibrating(false);
  }, [active]);

  const store = useCallback((list: Measurement[]) => {
    const key = keyRef.current;
    const s = session();
    if (key && s) writeMeasurements(s, key, list);
  }, []);

  const click = useCallback(
    (point: MeasurePoint) => {
      if (!pending || pending.pageIndex !== point.pageIndex) {
        setPending(point);
        return;
      }
      setPending(null);
      if (distance(pending, point) === 0) return;
      const measurement: Measurement = { id: uuidV4(), start: pending, end: point };
      if (calibrating) {
        setCalibrating(false);
        setCalibrationLine(measurement);
        return;
      }
      setMeasurements((list) => {
        const next = [...list, measurement];
        store(next);
        return next;
      });
    },
    [pending, calibrating, store],
  );

  const value = useMemo<RulerValue>(
    () => ({
      active,
      measurements,
      customScale,
      pageScales,
      pending,
      selectedId,
      hoveredId,
      labelMode,
      calibrating,
      calibrationLine,
      click,
      cancel: () => setPending(null),
      select: setSelectedId,
      hover: setHoveredId,
      deleteMeasurement: (id) =>
        setMeasurements((list) => {
          const next = list.filter((m) => m.id !== id);
          store(next);
          return next;
        }),
      clearAll: () => {
        setMeasurements([]);
        store([]);
      },
      setCustomScale: (scale) => {
        setCustom(scale);
        const key = keyRef.current;
        const s = session();
        if (key && s) writeScale(s, key, scale);
      },
      cycleLabelMode: () => setLabelMode((mode) => NEXT_LABEL_MODE[mode]),
      startCalibration: () => {
        setPending(null);
        setCalibrationLine(null);
        setCalibrating(true);
      },
      endCalibration: () => {
        setCalibrating(false);
        setCalibrationLine(null);
      },
    }),
    [active, measurements, customScale, pageScales, pending, selectedId, hoveredId, labelMode, calibrating, calibrationLine, click, store],
  );

  // Escape cancels the measurement in progress; Delete removes the selected one.
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable)) return;
      if (event.key === 'Escape') setPending(null);
      if ((event.key === 'Delete' || event.key === 'Backspace') && selectedId) value.deleteMeasurement(selectedId);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, selectedId, value]);

  return <RulerContext.Provider value={value}>{children}</RulerContext.Provider>;
}
