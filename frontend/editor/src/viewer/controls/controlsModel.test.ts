// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { colourFilterAction, pageInputWidth, parsePageInput, parseZoomInput, shortcutFor, sliderPercent, type KeyInput, type ShortcutContext } from './controlsModel';

describe('toolbar sizes and ranges', () => {
  it.each([
    [1, 48],
    [99, 48],
    [999, 56],
    [1000, 64],
  ])('the page field for %i pages is %i px wide', (pages, width) => expect(pageInputWidth(pages)).toBe(width));

  it.each([
    ['3', 3],
    [' 10 ', 10],
    ['0', null],
    ['11', null],
    ['2.5', null],
    ['', null],
    ['-1', null],
  ])('the page field takes %j of 10 pages as %j', (text, page) => expect(parsePageInput(text, 10)).toBe(page));

  it('the slider shows the zoom within 20..500', () => {
    expect([sliderPercent(5), sliderPercent(137.4), sliderPercent(900), sliderPercent(Number.NaN)]).toEqual([20, 137, 500, 100]);
  });

  it('the colour filter button offers the next mode', () => {
    expect(['normal', 'dark', 'sepia'].map(colourFilterAction)).toEqual(['dark', 'sepia', 'off']);
  });
});

describe('typed zoom figure', () => {
  it.each([
    ['150', 150],
    [' 80 % ', 80],
    ['12.6%', 20],
    ['99,5', 100],
    ['9000', 500],
    ['0', null],
    ['', null],
    ['fit', null],
    ['-50', null],
  ] as const)('%j gives %s', (text, percent) => {
    expect(parseZoomInput(text)).toBe(percent);
  });
});

describe('keyboard shortcuts', () => {
  const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
  const over: ShortcutContext = { overViewer: true, inTextField: false, searchOpen: false };
  const away: ShortcutContext = { ...over, overViewer: false };
  it.each<[string, KeyInput, ShortcutContext, string | null]>([
    ['Ctrl+P anywhere prints', key('p', { ctrlKey: true }), away, 'print'],
    ['Cmd+A anywhere selects all', key('a', { metaKey: true }), away, 'selectAll'],
    ['Ctrl+= zooms in', key('=', { ctrlKey: true }), away, 'zoomIn'],
    ['Ctrl++ zooms in', key('+', { ctrlKey: true, shiftKey: true }), away, 'zoomIn'],
    ['Ctrl+_ zooms out', key('_', { ctrlKey: true, shiftKey: true }), away, 'zoomOut'],
    ['Ctrl+0 fits the width', key('0', { ctrlKey: true }), away, 'fitWidth'],
    ['Ctrl+F away from the viewer is the browser\'s', key('f', { ctrlKey: true }), away, null],
    ['Ctrl+F over the viewer opens the search', key('f', { ctrlKey: true }), over, 'openSearch'],
    ['Ctrl+F with the box open refocuses it', key('F', { ctrlKey: true }), { ...over, searchOpen: true }, 'refocusSearch'],
    ['Ctrl+S saves', key('s', { ctrlKey: true }), over, 'save'],
    ['Ctrl+Shift+S is not a save', key('S', { ctrlKey: true, shiftKey: true }), over, null],
    ['Ctrl+Z undoes', key('z', { ctrlKey: true }), over, 'undo'],
    ['Ctrl+Shift+Z redoes', key('Z', { ctrlKey: true, shiftKey: true }), over, 'redo'],
    ['Ctrl+Y redoes', key('y', { ctrlKey: true }), over, 'redo'],
    ['Ctrl combinations in a text field are the field\'s', key('a', { ctrlKey: true }), { ...over, inTextField: true }, null],
    ['Home goes to the first page', key('Home'), over, 'firstPage'],
    ['End goes to the last page', key('End'), over, 'lastPage'],
    ['PageUp goes back a page', key('PageUp'), over, 'previousPage'],
    ['PageDown goes on a page', key('PageDown'), over, 'nextPage'],
    ['page keys away from the viewer do nothing', key('End'), away, null],
    ['Escape closes the open search box', key('Escape'), { ...over, searchOpen: true }, 'closeSearch'],
    ['Escape without the box does nothing', key('Escape'), over, null],
    ['nothing while signatures are applied', key('p', { ctrlKey: true }), { ...over, applyingSignatures: true }, null],
    ['no undo while signatures are applied', key('z', { ctrlKey: true }), { ...over, applyingSignatures: true }, null],
    ['Delete removes the selected annotation', key('Delete'), { ...over, annotationSelected: true }, 'deleteAnnotation'],
    ['Backspace removes the selected annotation', key('Backspace'), { ...over, annotationSelected: true }, 'deleteAnnotation'],
    ['Delete with nothing selected is left alone', key('Delete'), over, null],
    ['Delete typed into a note is the note\'s', key('Delete'), { ...over, annotationSelected: true, inTextField: true }, null],
    ['Alt combinations are left alone', key('p', { ctrlKey: true, altKey: true }), over, null],
  ])('%s', (_name, event, context, action) => expect(shortcutFor(event, context)).toBe(action));
});
