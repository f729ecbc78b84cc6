// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { switchForAddress, switchForFileCount, switchForShownFile } from './autoSwitch';
import type { WorkbenchId } from './navigationState';

describe('switches the workbench makes by itself', () => {
  it.each<[string, number, number, WorkbenchId, string | null, boolean, ReturnType<typeof switchForFileCount>]>([
    ['one file into an empty workbench', 0, 1, 'fileEditor', null, false, { workbench: 'viewer', activeIndex: 0 }],
    ['two files into an empty workbench', 0, 2, 'viewer', null, false, { workbench: 'fileEditor' }],
    ['a third file while the viewer shows', 2, 3, 'viewer', null, false, { workbench: 'viewer', activeIndex: 2 }],
    ['a third file in the file editor', 2, 3, 'fileEditor', null, false, null],
    ['a second file while a report shows', 1, 2, 'custom:getPdfInfoReport', 'getPdfInfo', false, { workbench: 'viewer', activeIndex: 1 }],
    ['a file removed', 3, 2, 'viewer', null, false, null],
    ['the page editor tool keeps its view', 0, 1, 'pageEditor', 'multiTool', false, null],
    ['the Files page stays', 0, 2, 'myFiles', null, false, null],
    ['nothing during a session restore', 0, 2, 'viewer', null, true, null],
  ])('%s', (_name, before, after, workbench, tool, restoring, expected) => {
    expect(switchForFileCount(before, after, workbench, tool, restoring)).toEqual(expected);
  });

  it.each<[string, number, WorkbenchId, string | null, ReturnType<typeof switchForShownFile>]>([
    ['while the viewer shows another', 0, 'viewer', 'redact', { workbench: 'viewer', activeIndex: 0 }],
    ['while a report shows', 2, 'custom:getPdfInfoReport', 'getPdfInfo', { workbench: 'viewer', activeIndex: 2 }],
    ['in the text editor', 1, 'custom:pdfTextEditor', 'pdfTextEditor', { workbench: 'custom:pdfTextEditor', activeIndex: 1 }],
    ['in the file editor', 1, 'fileEditor', null, { workbench: 'fileEditor', activeIndex: 1 }],
    ['on the Files page', 1, 'myFiles', null, null],
    ['no longer open', -1, 'viewer', null, null],
  ])('an open file handed over again %s', (_name, index, workbench, tool, expected) => {
    expect(switchForShownFile(index, workbench, tool)).toEqual(expected);
  });

  it.each<[string, WorkbenchId, number, ReturnType<typeof switchForAddress>]>([
    ['/files/folder-7', 'viewer', 1, { workbench: 'myFiles' }],
    ['/files', 'myFiles', 1, null],
    ['/shared-sign', 'viewer', 0, { workbench: 'signing', clearTool: true }],
    ['/', 'myFiles', 5, { workbench: 'fileEditor' }],
    ['/', 'signing', 1, { workbench: 'viewer' }],
    ['/merge', 'pageEditor', 5, null],
  ])('address %s while %s with %i files', (path, workbench, files, expected) => {
    expect(switchForAddress(path, workbench, files)).toEqual(expected);
  });
});
