// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  panelAfterScroll,
  panelForFileCount,
  panelForToolSelection,
  scrollOffsetOf,
  type NarrowPanel,
  type NarrowToolFacts,
} from './narrowLayout';

const withPanel: NarrowToolFacts = { component: () => null, workbench: 'viewer' };
const viewOnly: NarrowToolFacts = { component: null, workbench: 'viewer' };
const panelOnly: NarrowToolFacts = { component: () => null };
const notBuilt: NarrowToolFacts = { component: null, workbench: 'viewer', notBuilt: true };

describe('narrow workbench: which panel comes forward', () => {
  it.each<[string, string | null, NarrowToolFacts | null, NarrowPanel, NarrowPanel | null]>([
    ['page editing from the tools panel', 'multiTool', { component: null, workbench: 'pageEditor' }, 'tools', 'workspace'],
    ['page editing while the workspace shows', 'multiTool', { component: null, workbench: 'pageEditor' }, 'workspace', 'workspace'],
    ['the text editor, though it has a panel', 'pdfTextEditor', panelOnly, 'tools', 'workspace'],
    ['a view-only tool from the tools panel', 'read', viewOnly, 'tools', 'workspace'],
    ['a view-only tool chosen elsewhere leaves the strip', 'read', viewOnly, 'workspace', null],
    ['a tool with a panel and a view stays on its panel', 'annotate', withPanel, 'tools', null],
    ['a tool with only a panel stays', 'compress', panelOnly, 'tools', null],
    ['a panel missing from this build stays to explain itself', 'annotate', notBuilt, 'tools', null],
    ['an unknown tool stays', 'nothing', null, 'tools', null],
    ['no tool (back to the list) stays', null, null, 'workspace', null],
  ])('%s', (_, id, tool, shown, expected) => {
    expect(panelForToolSelection(id, tool, shown)).toBe(expected);
  });

  it('added files bring the workspace forward; closing files does not', () => {
    expect(panelForFileCount(0, 1)).toBe('workspace');
    expect(panelForFileCount(2, 5)).toBe('workspace');
    expect(panelForFileCount(3, 2)).toBeNull();
    expect(panelForFileCount(2, 2)).toBeNull();
  });
});

describe('narrow workbench: panel in view after scrolling', () => {
  it.each<[number, number, NarrowPanel, NarrowPanel]>([
    [0, 400, 'workspace', 'tools'],
    [199, 400, 'workspace', 'tools'],
    [201, 400, 'tools', 'workspace'],
    [400, 400, 'tools', 'workspace'],
    [-300, 400, 'tools', 'workspace'], // right-to-left pages scroll to negative offsets
    [200, 400, 'tools', 'tools'], // exactly half keeps the current panel
    [200, 400, 'workspace', 'workspace'],
    [900, 400, 'tools', 'workspace'], // overscroll
    [100, 0, 'workspace', 'workspace'], // not laid out yet
  ])('offset %d of width %d (was %s) shows %s', (offset, width, current, expected) => {
    expect(panelAfterScroll(offset, width, current)).toBe(expected);
  });

  it('scroll offsets of the panels, also right to left', () => {
    expect(scrollOffsetOf('tools', 400)).toBe(0);
    expect(scrollOffsetOf('workspace', 400)).toBe(400);
    expect(scrollOffsetOf('workspace', 400, true)).toBe(-400);
  });
});
