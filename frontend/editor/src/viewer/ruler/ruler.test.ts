// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { PDFDocument, PDFName, PDFNumber, PDFString } from 'pdf-lib';
import {
  angleLabel,
  calibrate,
  formatScale,
  isValidScale,
  labelBox,
  measurementLines,
  physicalLabel,
  scaleForMeasurement,
  scaleFromRatio,
  scaledLabel,
  visibleLabels,
  type Measurement,
  type PageScales,
} from './measurement';
import { MEASUREMENTS_KEY, calibrationStartUnit, readMeasurements, readScale, writeFileEntry, writeMeasurements, SCALES_KEY } from './rulerStorage';
import { extractPdfScales } from './pdfScales';

const line = (x1: number, y1: number, x2: number, y2: number, page = 0, endPage = page): Measurement => ({
  id: `m${x1}-${y1}-${x2}-${y2}`,
  start: { pageIndex: page, x: x1, y: y1 },
  end: { pageIndex: endPage, x: x2, y: y2 },
});

class MemoryStorage {
  data = new Map<string, string>();
  getItem = (k: string) => this.data.get(k) ?? null;
  setItem = (k: string, v: string) => void this.data.set(k, v);
  removeItem = (k: string) => void this.data.delete(k);
}

describe('measurement labels', () => {
  it.each([
    [72, '25.4 mm', '1.00 in'],
    [1000, '35.3 cm', '1.16 ft'],
    [72 * 50, '1.27 m', '4.17 ft'],
  ])('a %i-point line measures %s and %s on paper', (points, metric, imperial) => {
    expect(physicalLabel(points)).toEqual({ metric, imperial });
  });

  it('reads lengths in a scale with decimals by size and the other system beside them', () => {
    expect(scaledLabel(72, scaleFromRatio(100, 'm'))).toEqual({ value: '2.540 m', converted: '8.333 ft' });
    expect(scaledLabel(72, scaleFromRatio(100, 'ft')).converted).toBe('2.540 m');
    expect(scaledLabel(1, { factor: 2000, ratio: null, unit: 'mm' }).value).toBe('2000.00 mm');
    expect(scaledLabel(1, { factor: 2e6, ratio: null, unit: 'mm' }).value).toBe('2000000 mm');
    expect(scaledLabel(1, { factor: 0.05, ratio: null, unit: 'm' }).value).toBe('0.0500 m');
    expect(scaledLabel(1, { factor: 0.0005, ratio: null, unit: 'm' }).value).toBe('0.000500 m');
    expect(angleLabel({ x: 0, y: 0 }, { x: 10, y: -10 })).toBe('∠ 45.0°');
    expect(angleLabel({ x: 10, y: 0 }, { x: 0, y: 0 })).toBe('∠ 0.0°');
  });

  it('calibrates from a known distance and refuses what cannot be a scale', () => {
    const scale = calibrate(144, 2, ' M ');
    expect(scale.factor).toBeCloseTo(2 / 144, 12);
    expect(formatScale(scale)).toBe('1:39.37 (m)');
    expect(formatScale(scaleFromRatio(100, 'cm'))).toBe('1:100 (cm)');
    expect(formatScale({ factor: 1, ratio: null, unit: 'ft' })).toBe('ft (custom)');
    expect(() => calibrate(0, 2, 'm')).toThrow('Invalid PDF distance (must be positive)');
    expect(() => calibrate(10, -1, 'm')).toThrow('Invalid real-world distance (must be positive)');
    expect(() => calibrate(10, 1, 'furlong')).toThrow('Unsupported unit: furlong');
    expect([isValidScale(scale), isValidScale({ factor: 0, ratio: null, unit: 'm' }), isValidScale({ factor: 1, ratio: -1, unit: 'm' }), isValidScale({ factor: 1, ratio: 1, unit: 'parsec' })]).toEqual([true, false, false, false]);
  });

  it('takes the custom scale, else the viewport holding the midpoint, else one without a box; never across pages', () => {
    const pages: Record<number, PageScales> = {
      0: {
        height: 800,
        viewports: [
          { bbox: [0, 400, 600, 800], scale: scaleFromRatio(50, 'm') },
          { bbox: null, scale: scaleFromRatio(10, 'm') },
        ],
      },
    };
    // y is measured from the top on screen, from the bottom in the box: a line near the top is in the first box.
    expect(scaleForMeasurement(line(10, 100, 110, 100), null, pages)?.ratio).toBe(50);
    expect(scaleForMeasurement(line(10, 700, 110, 700), null, pages)?.ratio).toBe(10);
    expect(scaleForMeasurement(line(10, 700, 110, 700), scaleFromRatio(5, 'cm'), pages)?.ratio).toBe(5);
    expect(scaleForMeasurement(line(10, 100, 110, 100, 0, 1), scaleFromRatio(5, 'cm'), pages)).toBeNull();
    expect(scaleForMeasurement(line(10, 100, 110, 100, 3), null, pages)).toBeNull();
    expect(measurementLines(line(0, 0, 72, 0), null)).toEqual(['25.4 mm · 1.00 in', '∠ 0.0°']);
  });

  it('places labels beside the line, and in "hide small labels" shows only long lines that do not collide', () => {
    const horizontal = labelBox({ x: 0, y: 100 }, { x: 200, y: 100 }, { width: 60, height: 20 });
    expect(horizontal.y + horizontal.height).toBeLessThan(100);
    const vertical = labelBox({ x: 100, y: 0 }, { x: 100, y: 200 }, { width: 60, height: 20 });
    expect(vertical.x + vertical.width).toBeLessThan(100);
    const box = (x: number) => ({ x, y: 0, width: 60, height: 20 });
    const items = [
      { id: 'short', lengthPx: 80, box: box(0) },
      { id: 'long', lengthPx: 300, box: box(200) },
      { id: 'overlapping', lengthPx: 250, box: box(230) },
      { id: 'apart', lengthPx: 120, box: box(600) },
    ];
    expect([...visibleLabels(items, 'hideSmall')].sort()).toEqual(['apart', 'long']);
    expect(visibleLabels(items, 'showAll').size).toBe(4);
    expect(visibleLabels(items, 'hideAll').size).toBe(0);
  });
});

describe('ruler storage', () => {
  it('keeps a file per key, drops the 11 oldest of 51 files, and ignores invalid entries', () => {
    const store = new MemoryStorage();
    for (let i = 0; i < 51; i++) writeMeasurements(store, `file-${i}`, [line(0, 0, i + 1, 0)]);
    const keys = Object.keys(JSON.parse(store.getItem(MEASUREMENTS_KEY)!));
    expect(keys).toHaveLength(40);
    expect(keys[0]).toBe('file-11');
    expect(readMeasurements(store, 'file-50')).toHaveLength(1);
    expect(readMeasurements(store, 'file-3')).toEqual([]);
    store.setItem(MEASUREMENTS_KEY, JSON.stringify({ f: [line(0, 0, 1, 0), { id: '', start: {}, end: {} }, line(0, 0, 1, 0, 0, 2)] }));
    expect(readMeasurements(store, 'f')).toHaveLength(1);
    store.setItem(SCALES_KEY, JSON.stringify({ f: { factor: -1, ratio: null, unit: 'm' }, g: scaleFromRatio(20, 'mm') }));
    expect(readScale(store, 'f')).toBeNull();
    expect(readScale(store, 'g')?.ratio).toBe(20);
  });

  it('rewriting a file moves it to the end; a value that is not an object is removed', () => {
    const store = new MemoryStorage();
    writeFileEntry(store, SCALES_KEY, 'a', null);
    writeFileEntry(store, SCALES_KEY, 'b', null);
    writeFileEntry(store, SCALES_KEY, 'a', null);
    expect(Object.keys(JSON.parse(store.getItem(SCALES_KEY)!))).toEqual(['b', 'a']);
    store.setItem(SCALES_KEY, '[1,2]');
    expect(readScale(store, 'a')).toBeNull();
    expect(store.getItem(SCALES_KEY)).toBeNull();
  });

  it.each([
    [{ name: 'QuotaExceededError' }],
    [{ name: 'NS_ERROR_DOM_QUOTA_REACHED' }],
    [{ name: 'Error', code: 22 }],
  ])('a full storage (%o) keeps only the file being written', (failure) => {
    const store = new MemoryStorage();
    writeFileEntry(store, SCALES_KEY, 'old', null);
    const setItem = store.setItem;
    let first = true;
    store.setItem = (k, v) => {
      if (first) {
        first = false;
        throw Object.assign(new Error('full'), failure);
      }
      setItem(k, v);
    };
    writeFileEntry(store, SCALES_KEY, 'new', scaleFromRatio(10, 'm'));
    expect(Object.keys(JSON.parse(store.getItem(SCALES_KEY)!))).toEqual(['new']);
  });

  it('the calibration starts with the last unit, else the scale unit, else metres', () => {
    const store = new MemoryStorage();
    expect(calibrationStartUnit(store, null)).toBe('m');
    expect(calibrationStartUnit(store, scaleFromRatio(1, 'ft'))).toBe('ft');
    store.setItem('vantorel_calibration_last_unit', 'yd');
    expect(calibrationStartUnit(store, scaleFromRatio(1, 'ft'))).toBe('yd');
    const broken = { getItem: vi.fn(() => { throw new Error('denied'); }), setItem: vi.fn(), removeItem: vi.fn() };
    expect(calibrationStartUnit(broken, null)).toBe('m');
  });
});

describe('scales in the PDF', () => {
  const numberFormat = (doc: PDFDocument, unit: string, c: number) =>
    doc.context.obj({ Type: 'NumberFormat', U: PDFString.of(unit), C: PDFNumber.of(c) });

  it('reads viewports with a measure, else the page measure; skips unknown units', async () => {
    const doc = await PDFDocument.create();
    const [p1, p2, p3] = [doc.addPage([600, 800]), doc.addPage([600, 800]), doc.addPage([600, 800])];
    const measure = (unit: string, c: number, key = 'D') => doc.context.obj({ Type: 'Measure', Subtype: 'RL', [key]: [numberFormat(doc, unit, c)] });
    p1.node.set(
      PDFName.of('VP'),
      doc.context.obj([
        doc.context.obj({ Type: 'Viewport', BBox: [0, 0, 300, 400], Measure: measure('M', 0.01) }),
        doc.context.obj({ Type: 'Viewport', Measure: measure('ft', 2, 'X') }),
        doc.context.obj({ Type: 'Viewport' }),
      ]),
    );
    p2.node.set(PDFName.of('Measure'), measure('in', 1));
    p3.node.set(PDFName.of('Measure'), measure('cubits', 1));
    const scales = await extractPdfScales(await doc.save());
    expect(Object.keys(scales)).toEqual(['0', '1']);
    expect(scales[0].height).toBe(800);
    expect(scales[0].viewports.map((v) => [v.bbox, v.scale.unit, v.scale.factor])).toEqual([
      [[0, 0, 300, 400], 'm', 0.01],
      [null, 'ft', 2],
    ]);
    expect(scales[1].viewports[0].scale.ratio).toBeCloseTo(72, 9);
  });
});
