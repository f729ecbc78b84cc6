// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { canonicalToolPath, resolveToolRoute, toolRouteAliases, toolRoutePath } from './toolRoutes';
import { TOOL_CATALOG } from '../toolRegistry/toolCatalog';

const tools = Object.fromEntries(TOOL_CATALOG.map((row) => [row.id, row]));
const at = (pathname: string, search = '') => ({ pathname, search });

describe('tool routes', () => {
  it('has the full alias table', () => {
    expect(Object.keys(toolRouteAliases)).toHaveLength(102);
    expect(new Set(Object.values(toolRouteAliases)).size).toBe(53);
  });

  it.each([
    ['addPassword', '/add-password'],
    ['unlockPDFForms', '/unlock-p-d-f-forms'],
    ['showJS', '/show-j-s'],
  ])('canonical path of %s is %s', (id, path) => expect(canonicalToolPath(id)).toBe(path));

  it.each([
    ['/pdf-to-word', '', 'convert'],
    ['/unlock-p-d-f-forms', '', 'unlockPDFForms'],
    ['/unlock-pdf-forms', '', 'unlockPDFForms'],
    ['/timestamp-pdf', '', 'timestampPdf'],
    ['/compress-pdf', '', 'compress'],
    ['/', '?tool=ocr&lang=x', 'ocr'],
    ['/', '?tool=nope', null],
    ['/not-a-tool', '', null],
    ['/', '', null],
  ])('%s%s selects %s', (pathname, search, tool) => {
    expect(resolveToolRoute(tools, at(pathname, search))).toBe(tool);
  });

  it.each([
    ['selecting a tool writes its canonical path', 'unlockPDFForms', at('/'), '/unlock-p-d-f-forms'],
    ['the tool parameter is dropped, others kept', 'ocr', at('/', '?tool=ocr&lang=x'), '/ocr?lang=x'],
    ['nothing to do when already there', 'merge', at('/merge'), null],
    ['an alias is replaced by the canonical path', 'convert', at('/pdf-to-word'), '/convert'],
    ['clearing the tool at /merge writes /', null, at('/merge'), '/'],
    ['clearing the tool at / writes nothing', null, at('/'), null],
  ])('%s', (_name, tool, location, expected) => {
    expect(toolRoutePath(tool, location, tools)).toBe(expected);
  });

  it('gives nothing for a tool the registry lacks', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(toolRoutePath('ghost', at('/'), tools)).toBeNull();
    expect(warn).toHaveBeenCalledWith('Tool ghost not found in registry');
  });
});
