// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { EditSession } from './editSession';
import {
  annotationHasToolId,
  EMPTY_COUNTERS,
  hasUnsavedEdits,
  renderFlags,
  taggingToolId,
  toolModes,
  type EditCounters,
} from './viewerEditsModel';

describe('unsaved edits', () => {
  it.each<[string, Partial<EditCounters>, boolean]>([
    ['nothing happened', {}, false],
    ['history moved since the last save', { historyCount: 3, savedHistoryCount: 2 }, true],
    ['history at the saved count', { historyCount: 4, savedHistoryCount: 4 }, false],
    ['an edit undone still counts', { historyCount: 2, savedHistoryCount: 0 }, true],
    ['redaction marks pending', { pendingRedactions: 1 }, true],
    ['redactions applied but not saved', { appliedRedactionsUnsaved: true }, true],
  ])('%s', (_name, counters, changed) => {
    expect(hasUnsavedEdits({ ...EMPTY_COUNTERS, ...counters })).toBe(changed);
  });

  it('the session tells its listeners only when the changed state flips, and resets for another document', () => {
    const session = new EditSession();
    const heard = vi.fn();
    session.subscribe(heard);
    session.countHistoryChange();
    session.countHistoryChange();
    session.setPendingRedactions(2);
    expect(heard.mock.calls).toEqual([[true]]);
    session.markSaved();
    expect(session.isChanged()).toBe(false);
    session.redactionsApplied();
    expect(session.getCounters()).toMatchObject({ pendingRedactions: 0, appliedRedactionsUnsaved: true });
    session.deletedAnnotationIds.add('a1');
    session.reset();
    expect(heard.mock.calls).toEqual([[true], [false], [true], [false]]);
    expect(session.getCounters()).toEqual(EMPTY_COUNTERS);
    expect(session.deletedAnnotationIds.size).toBe(0);
  });
});

describe('tool modes', () => {
  it.each([
    ['sign', { annotationMode: true, keepRedactionMode: false, formFilling: false, formServiceProvider: 'pdflib' }],
    ['addText', { annotationMode: true, keepRedactionMode: false, formFilling: false, formServiceProvider: 'pdflib' }],
    ['addImage', { annotationMode: true, keepRedactionMode: false, formFilling: false, formServiceProvider: 'pdflib' }],
    ['annotate', { annotationMode: true, keepRedactionMode: false, formFilling: false, formServiceProvider: 'pdflib' }],
    ['redact', { annotationMode: false, keepRedactionMode: true, formFilling: false, formServiceProvider: 'pdflib' }],
    ['formFill', { annotationMode: false, keepRedactionMode: false, formFilling: true, formServiceProvider: 'pdfbox' }],
    ['compress', { annotationMode: false, keepRedactionMode: false, formFilling: false, formServiceProvider: 'pdflib' }],
    [null, { annotationMode: false, keepRedactionMode: false, formFilling: false, formServiceProvider: 'pdflib' }],
  ] as const)('%s', (tool, modes) => {
    expect(toolModes(tool)).toEqual(modes);
  });

  it('draws forms only without form filling and annotations only without annotation editing', () => {
    expect(renderFlags({ formFilling: false, annotationMode: false })).toEqual({ withForms: true, withAnnotations: true });
    expect(renderFlags({ formFilling: true, annotationMode: false })).toEqual({ withForms: false, withAnnotations: true });
    expect(renderFlags({ formFilling: false, annotationMode: true })).toEqual({ withForms: true, withAnnotations: false });
  });
});

describe('new annotations', () => {
  it.each([
    [undefined, false],
    [{}, false],
    [{ toolId: '' }, false],
    [{ toolId: 'ink' }, true],
  ])('custom data %j has a tool id: %s', (custom, has) => {
    expect(annotationHasToolId(custom)).toBe(has);
  });

  it.each([
    ['ink', 'ink'],
    ['signature', 'signature'],
    ['select', null],
    [null, null],
    [undefined, null],
  ])('active tool %s tags with %s', (active, tag) => {
    expect(taggingToolId(active)).toBe(tag);
  });
});
