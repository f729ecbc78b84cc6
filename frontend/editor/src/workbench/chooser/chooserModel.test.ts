// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createNewStub } from '../../documents/fileIdentity';
import { DEFAULT_VIEW_STATE, type TabViewState } from '../files/filesModel';
import { addToSelection, chooserEntries, pickerKey, rangeBetween, unavailableReason, type PickerItem, type SelectionRule } from './chooserModel';

const item = (name: string): PickerItem => ({ kind: 'stored', stub: { ...createNewStub(new File(['x'], name)), id: name } });
const keys = (selection: Map<string, PickerItem>) => [...selection.values()].map((e) => e.stub.name);
const chosen = (names: string[]) => new Map(names.map((n) => [pickerKey(item(n)), item(n)]));

describe('the chooser selection rule', () => {
  it.each<[string, string[], string[], SelectionRule, string[]]>([
    ['no limit: everything in order', [], ['a.pdf', 'b.pdf'], { maxSelectable: null }, ['a.pdf', 'b.pdf']],
    ['limit 1: a second file replaces the first', ['a.pdf'], ['b.pdf'], { maxSelectable: 1 }, ['b.pdf']],
    ['limit 1: a range takes only its first supported entry', [], ['x.docx', 'b.pdf', 'c.pdf'], { maxSelectable: 1, supportedFormats: ['pdf'] }, ['b.pdf']],
    ['limit 3 full: a fourth is not added', ['a.pdf', 'b.pdf', 'c.pdf'], ['d.pdf'], { maxSelectable: 3 }, ['a.pdf', 'b.pdf', 'c.pdf']],
    ['limit 3: a range stops when full', ['a.pdf'], ['b.pdf', 'c.pdf', 'd.pdf'], { maxSelectable: 3 }, ['a.pdf', 'b.pdf', 'c.pdf']],
    ['unsupported files are skipped', [], ['a.docx', 'b.PDF'], { maxSelectable: null, supportedFormats: ['pdf'] }, ['b.PDF']],
  ])('%s', (_name, before, entries, rule, expected) => expect(keys(addToSelection(chosen(before), entries.map(item), rule))).toEqual(expected));

  it('says why an entry cannot be chosen', () => {
    const full = chosen(['a.pdf', 'b.pdf', 'c.pdf']);
    const rule = { maxSelectable: 3, supportedFormats: ['pdf'] };
    expect(unavailableReason(item('d.pdf'), full, rule, false)).toBe('limit');
    expect(unavailableReason(item('a.pdf'), full, rule, false)).toBeNull();
    expect(unavailableReason(item('d.docx'), full, rule, false)).toBe('unsupported');
    expect(unavailableReason(item('d.pdf'), new Map(), rule, true)).toBe('adding');
    expect(unavailableReason(item('d.pdf'), chosen(['a.pdf']), { maxSelectable: 1 }, false)).toBeNull();
  });

  it('takes a range over the visible order either way', () => {
    const visible = ['a', 'b', 'c', 'd'].map((n) => item(`${n}.pdf`));
    expect(rangeBetween(visible, pickerKey(visible[3]), pickerKey(visible[1])).map((e) => e.stub.name)).toEqual(['b.pdf', 'c.pdf', 'd.pdf']);
  });
});

describe('what the chooser lists', () => {
  const upload = (name: string): PickerItem => {
    const file = new File(['x'], name);
    return { kind: 'upload', file, stub: { ...createNewStub(file), id: `up-${name}` } };
  };
  const stored = (name: string, remote = false) => ({ ...createNewStub(new File(['x'], name)), id: name, ...(remote ? { remoteStorageId: 7, remoteOwnedByCurrentUser: true } : {}) });
  const library = [stored('cloud.pdf', true), stored('notes.txt')];
  const uploads = [upload('scan.PNG'), upload('draft.pdf')];
  const names = (entries: PickerItem[]) => entries.map((e) => `${e.kind}:${e.stub.name}`);

  it.each<[string, Partial<TabViewState>, string[]]>([
    ['no filter: uploads first, then the library', {}, ['upload:scan.PNG', 'upload:draft.pdf', 'stored:cloud.pdf', 'stored:notes.txt']],
    ['a search applies to the uploads too', { search: 'DRA' }, ['upload:draft.pdf', 'stored:cloud.pdf', 'stored:notes.txt']],
    ['uploads are local files: the cloud source hides them', { originFilter: 'cloud' }, ['stored:cloud.pdf', 'stored:notes.txt']],
    ['the local source keeps them', { originFilter: 'local' }, ['upload:scan.PNG', 'upload:draft.pdf', 'stored:cloud.pdf', 'stored:notes.txt']],
    ['the type filter compares upper-case extensions', { typeFilter: ['PNG'] }, ['upload:scan.PNG', 'stored:cloud.pdf', 'stored:notes.txt']],
  ])('%s', (_name, view, expected) => {
    // The library part arrives already filtered by the listing; only the uploads are filtered here.
    const { entries } = chooserEntries({ uploads, stored: library, storedTypes: ['PDF', 'TXT'], view: { ...DEFAULT_VIEW_STATE, ...view }, selection: new Map(), onlySelection: false });
    expect(names(entries)).toEqual(expected);
  });

  it('offers the uploads\' types beside the library\'s, each once and sorted', () => {
    const { types } = chooserEntries({ uploads, stored: library, storedTypes: ['PDF', 'TXT'], view: DEFAULT_VIEW_STATE, selection: new Map(), onlySelection: false });
    expect(types).toEqual(['PDF', 'PNG', 'TXT']);
  });

  it('shows only the selection, in the order chosen, whatever the filters hide', () => {
    const selection = addToSelection(new Map(), [{ kind: 'stored', stub: library[1] }, uploads[0]], { maxSelectable: null });
    const { entries } = chooserEntries({ uploads, stored: [], storedTypes: [], view: { ...DEFAULT_VIEW_STATE, search: 'nothing matches' }, selection, onlySelection: true });
    expect(names(entries)).toEqual(['stored:notes.txt', 'upload:scan.PNG']);
  });
});
