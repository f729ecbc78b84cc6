import { describe, expect, it } from 'vitest';
import { autoFormDetectionTool, confThreshold, detectedName, parseSummary, summaryChips } from './autoFormDetectionTool';

describe('automatic form detection settings', () => {
  it.each([
    [{ sensitivity: 'low' as const }, '0.45'],
    [{ sensitivity: 'high' as const }, '0.18'],
    [{ sensitivity: 'balanced' as const }, null],
    [{ sensitivity: 'low' as const, confidence: 0.7 }, '0.7'],
  ])('%o sends confThreshold %s, the input under "file" and applyToPdf true', (p, want) => {
    const form = autoFormDetectionTool.definition.buildSingle!(p, new File(['%PDF-'], 'a.pdf'));
    expect(form.get('confThreshold')).toBe(want);
    expect(form.get('applyToPdf')).toBe('true');
    expect((form.get('file') as File).name).toBe('a.pdf');
    expect(confThreshold(p)).toBe(want === null ? undefined : Number(want));
  });

  it('names the result after its input', () => {
    expect(detectedName('Application.PDF')).toBe('Application_form.pdf');
    expect(detectedName('scan.v2.pdf')).toBe('scan.v2_form.pdf');
  });

  it('reads the summary header and orders its chips by count, then the known types first', () => {
    const s = parseSummary('{"total":6,"byType":{"stamp":1,"checkbox":2,"text":2,"signature":1},"pagesWithFields":2}');
    expect(s).toEqual({ total: 6, byType: { stamp: 1, checkbox: 2, text: 2, signature: 1 }, pagesWithFields: 2 });
    expect(summaryChips(s!).map(([k]) => k)).toEqual(['text', 'checkbox', 'signature', 'stamp']);
    for (const bad of [null, '', 'not json', '{"total":"3"}', '{"total":1,"pagesWithFields":1}']) expect(parseSummary(bad)).toBeNull();
  });
});
