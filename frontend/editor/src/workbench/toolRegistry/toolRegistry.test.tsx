import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { createInstance, type TFunction } from 'i18next';
import { I18nextProvider, initReactI18next } from 'react-i18next';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import type { ReactNode } from 'react';
import { buildToolRegistry, type BuiltTools } from './buildToolRegistry';
import {
  availabilityOf,
  computeToolAvailability,
  displayStateLabel,
  shownRegistry,
  toolDisplayState,
  type EndpointAvailabilityAnswer,
} from './toolAvailability';
import { normaliseAvailabilityAnswer } from './endpointQueries';
import { ALL_TOOL_ENDPOINTS, TOOL_CATALOG, subcategoryGlyph, subcategoryLook, UNKNOWN_SUBCATEGORY_COLOR } from './toolCatalog';
import { lookupIcon } from '../../app/kit/icons/registry';
import { toolLinkHref } from './toolLink';

const apiGet = vi.hoisted(() => vi.fn());
vi.mock('../../services/http', () => ({ apiClient: { get: apiGet } }));

const noTools: BuiltTools = { panels: {}, loadOperationConfigs: async () => ({}), automationSettings: {} };
const Panel = () => null;

async function makeT(resources: Record<string, string> = {}): Promise<TFunction> {
  const i18n = createInstance();
  await i18n.use(initReactI18next).init({
    lng: 'en-US',
    resources: { 'en-US': { translation: resources } },
    keySeparator: false,
    interpolation: { escapeValue: false },
  });
  return i18n.t;
}

const convertEndpoints = TOOL_CATALOG.find((r) => r.id === 'convert')!.endpoints;
const off = (reason?: string | null) => ({ enabled: false, reason });

describe('tool availability rules', () => {
  it.each<[string, string[], EndpointAvailabilityAnswer, ReturnType<typeof availabilityOf>]>([
    ['no endpoints', [], { a: off('CONFIG') }, { available: true }],
    ['endpoint enabled', ['a'], { a: { enabled: true, reason: null } }, { available: true }],
    ['endpoint missing from the answer counts as enabled', ['a'], {}, { available: true }],
    ['one of several still enabled', ['a', 'b'], { a: off('CONFIG'), b: { enabled: true } }, { available: true }],
    ['only endpoint off for a dependency', ['a'], { a: off('DEPENDENCY') }, { available: false, reason: 'missingDependency' }],
    ['dependency wins over config', ['a', 'b'], { a: off('CONFIG'), b: off('DEPENDENCY') }, { available: false, reason: 'missingDependency' }],
    ['config', ['a'], { a: off('CONFIG') }, { available: false, reason: 'disabledByAdmin' }],
    ['missing reason counts as config', ['a'], { a: off(null) }, { available: false, reason: 'disabledByAdmin' }],
    ['another reason', ['a'], { a: off('LICENCE') }, { available: false, reason: 'unknown' }],
    ['not served by this server', ['a'], { a: off('NOT_PROVIDED') }, { available: false, reason: 'unknown' }],
  ])('%s', (_label, endpoints, answer, expected) => {
    expect(availabilityOf(endpoints, answer)).toEqual(expected);
  });

  it('leaves convert available when one of its sixteen endpoints is missing and the rest are off', () => {
    const answer: EndpointAvailabilityAnswer = Object.fromEntries(convertEndpoints.slice(1).map((e) => [e, off('CONFIG')]));
    expect(convertEndpoints).toHaveLength(16);
    expect(availabilityOf(convertEndpoints, answer)).toEqual({ available: true });
    answer[convertEndpoints[0]] = off('CONFIG');
    expect(availabilityOf(convertEndpoints, answer)).toEqual({ available: false, reason: 'disabledByAdmin' });
  });

  it('is an empty map (every tool usable) while the answer is missing', () => {
    expect(computeToolAvailability({ compress: { endpoints: ['compress-pdf'] } }, undefined)).toEqual({});
  });

  it('normalises the answer: missing enabled is true, missing reason is null', () => {
    expect(normaliseAvailabilityAnswer({ a: {}, b: { enabled: false }, c: { enabled: false, reason: 'DEPENDENCY' }, d: null })).toEqual({
      a: { enabled: true, reason: null },
      b: { enabled: false, reason: null },
      c: { enabled: false, reason: 'DEPENDENCY' },
      d: { enabled: true, reason: null },
    });
    expect(normaliseAvailabilityAnswer('nonsense')).toEqual({});
  });
});

describe('display state and label', () => {
  const tool = { endpoints: ['x'], component: Panel };
  const panelless = { endpoints: ['x'], component: null };
  it.each([
    ['compress', tool, { available: true } as const, null, null],
    ['classify', panelless, { available: true } as const, 'comingSoon', 'Coming soon:'],
    ['read', panelless, { available: true } as const, null, null],
    ['multiTool', panelless, { available: true } as const, null, null],
    ['devApi', { ...panelless, link: '/swagger-ui/index.html' }, { available: true } as const, null, null],
    ['ocr', tool, { available: false, reason: 'missingDependency' } as const, 'missingDependency', 'Unavailable - required tool missing on server:'],
    ['ocr', tool, { available: false, reason: 'disabledByAdmin' } as const, 'disabledByAdmin', 'Disabled by server administrator:'],
    ['ocr', tool, { available: false, reason: 'unknown' } as const, 'unknownUnavailable', 'Not available in this version:'],
    ['autoFormDetection', { ...tool, unavailableMessage: 'Needs the model' }, { available: false, reason: 'missingDependency' } as const, 'missingDependency', 'Needs the model'],
  ])('%s with %j', async (id, subject, availability, state, label) => {
    const t = await makeT();
    const got = toolDisplayState(id, subject, availability);
    expect(got).toBe(state);
    expect(displayStateLabel(got, subject, t)).toBe(label);
  });

  it('subcategory looks, with the fallback for unknown ones', () => {
    expect(subcategoryLook('signing')).toEqual({ color: 'var(--category-color-signing)', icon: 'pen-tool' });
    expect(subcategoryLook('ai').icon).toBe('wrench');
    expect(subcategoryLook('mystery')).toEqual({ color: UNKNOWN_SUBCATEGORY_COLOR, icon: 'wrench' });
  });

  it('every tool and subcategory draws a glyph of the kit, never the missing-icon circle', () => {
    const subcategories = [...new Set(TOOL_CATALOG.map((row) => row.subcategoryId)), 'mystery'];
    const missing = [
      ...TOOL_CATALOG.filter((row) => !lookupIcon(row.icon)).map((row) => `${row.id}: ${row.icon}`),
      ...subcategories.filter((id) => !lookupIcon(subcategoryGlyph(subcategoryLook(id).icon))).map((id) => `subcategory ${id}`),
    ];
    expect(missing).toEqual([]);
  });
});

describe('tool registry', () => {
  it('has 58 tools in three groups, merged regular, super, link', async () => {
    const groups = buildToolRegistry(await makeT(), noTools);
    expect(Object.keys(groups.regularTools)).toHaveLength(54);
    expect(Object.keys(groups.superTools)).toEqual(['multiTool', 'read', 'automate']);
    expect(Object.keys(groups.linkTools)).toEqual(['devApi']);
    const all = Object.keys(groups.allTools);
    expect(all).toHaveLength(58);
    expect(all.slice(0, 3)).toEqual(['pdfTextEditor', 'merge', 'certSign']);
    expect(all.slice(-4)).toEqual(['multiTool', 'read', 'automate', 'devApi']);
    expect(groups.allTools.devApi.link).toBe('/swagger-ui/index.html');
    expect(groups.allTools.classify.hiddenFromToolList).toBe(true);
    expect(groups.allTools.convert.supportedFormats).toHaveLength(77);
    expect(ALL_TOOL_ENDPOINTS).toContain('compress-pdf');
  });

  it('uses the translation over the code default, and the odd keys of overlayPdfs', async () => {
    const t = await makeT({ 'home.multiTool.title': 'Mehrfachwerkzeug', 'home.overlay-pdfs.title': 'Überlagern' });
    const { allTools } = buildToolRegistry(t, noTools);
    expect(allTools.multiTool.name).toBe('Mehrfachwerkzeug');
    expect(allTools.overlayPdfs.name).toBe('Überlagern');
    expect(allTools.compress.name).toBe('Compress');
  });

  it('synonyms: trimmed tag words, fixed lists for the form tools, none for classify', async () => {
    const t = await makeT({ 'home.crop.tags': ' trim, cut ,, resize ' });
    const { allTools } = buildToolRegistry(t, noTools);
    expect(allTools.crop.synonyms).toEqual(['trim', 'cut', 'resize']);
    expect(allTools.bookletImposition.synonyms).toContain('booklet');
    expect(allTools.classify.synonyms).toEqual([]);
    expect(allTools.formFill.synonyms).toContain('acroform');
    expect(allTools.autoFormDetection.synonyms).toEqual(['form', 'detect', 'fillable', 'acroform', 'ai', 'fields', 'auto']);
  });

  it('marks tools whose panel is not built yet, and keeps built ones', async () => {
    const { allTools } = buildToolRegistry(await makeT(), { ...noTools, panels: { compress: Panel } });
    expect(allTools.compress.component).toBe(Panel);
    expect(allTools.compress.notBuilt).toBe(false);
    expect(allTools.merge).toMatchObject({ component: null, notBuilt: true });
    expect(allTools.read).toMatchObject({ component: null, notBuilt: false });
    expect(toolDisplayState('merge', allTools.merge, { available: true })).toBe('comingSoon');
  });

  it('shown registry with hideUnavailableTools hides unavailable and panel-less tools, keeps read and multiTool', async () => {
    const { allTools } = buildToolRegistry(await makeT(), { ...noTools, panels: { compress: Panel, ocr: Panel } });
    const availability = computeToolAvailability(allTools, { 'ocr-pdf': off('DEPENDENCY'), 'classify-and-label': { enabled: true } });
    expect(Object.keys(shownRegistry(allTools, availability, false))).toHaveLength(58);
    const shown = Object.keys(shownRegistry(allTools, availability, true));
    expect(shown).toEqual(expect.arrayContaining(['compress', 'read', 'multiTool', 'devApi']));
    expect(shown).not.toContain('classify');
    expect(shown).not.toContain('ocr');
  });
});

describe('run configurations on demand', () => {
  async function renderRegistry(tools: BuiltTools) {
    const { ToolRegistryProvider, useToolRegistry } = await import('./ToolRegistryProvider');
    const i18n = createInstance();
    await i18n.use(initReactI18next).init({ lng: 'en-US', resources: {} });
    const wrapper = ({ children }: { children: ReactNode }) => (
      <I18nextProvider i18n={i18n}>
        <ToolRegistryProvider tools={tools}>{children}</ToolRegistryProvider>
      </I18nextProvider>
    );
    return renderHook(() => useToolRegistry(), { wrapper });
  }

  it('names and panels at once; the configurations after one load, shared by every caller', async () => {
    const config = { operationType: 'compress' } as never;
    const load = vi.fn(async () => ({ compress: config }));
    const { result } = await renderRegistry({ ...noTools, panels: { compress: Panel }, loadOperationConfigs: load });
    expect(result.current.allTools.compress).toMatchObject({ component: Panel, name: expect.any(String), operationConfig: undefined });
    expect(result.current.runConfigsLoaded).toBe(false);
    expect(load).not.toHaveBeenCalled();
    await act(() => Promise.all([result.current.loadRunConfigs(), result.current.loadRunConfigs()]));
    expect(load).toHaveBeenCalledTimes(1);
    expect(result.current.runConfigsLoaded).toBe(true);
    expect(result.current.allTools.compress.operationConfig).toBe(config);
    await act(() => result.current.loadRunConfigs());
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('a failed load (a chunk that did not arrive) is tried again on the next ask', async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error('chunk')).mockResolvedValueOnce({ merge: { operationType: 'merge' } });
    const { result } = await renderRegistry({ ...noTools, loadOperationConfigs: load });
    await expect(act(() => result.current.loadRunConfigs())).rejects.toThrow('chunk');
    expect(result.current.runConfigsLoaded).toBe(false);
    await act(() => result.current.loadRunConfigs());
    expect(load).toHaveBeenCalledTimes(2);
    expect(result.current.allTools.merge.operationConfig).toEqual({ operationType: 'merge' });
  });
});

describe('availability query', () => {
  // The provider's module graph is large: load it once, outside the tests' own time limit.
  beforeAll(async () => {
    await Promise.all([
      import('./ToolRegistryProvider'),
      import('./useToolAvailability'),
      import('../../app/preferences/PreferencesProvider'),
    ]);
  }, 90_000);
  afterEach(() => apiGet.mockReset());

  async function renderAvailability() {
    const { ToolRegistryProvider } = await import('./ToolRegistryProvider');
    const { useToolAvailability } = await import('./useToolAvailability');
    const { PreferencesProvider } = await import('../../app/preferences/PreferencesProvider');
    const i18n = createInstance();
    await i18n.use(initReactI18next).init({ lng: 'en-US', resources: {} });
    const client = new QueryClient();
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={client}>
        <I18nextProvider i18n={i18n}>
          <PreferencesProvider>
            <ToolRegistryProvider tools={noTools}>{children}</ToolRegistryProvider>
          </PreferencesProvider>
        </I18nextProvider>
      </QueryClientProvider>
    );
    return renderHook(() => useToolAvailability(), { wrapper });
  }

  it('asks quietly once, and again on "jwt-available"', async () => {
    apiGet.mockResolvedValueOnce({ data: { 'compress-pdf': { enabled: false, reason: 'CONFIG' } } });
    const { result } = await renderAvailability();
    await waitFor(() => expect(result.current.toolAvailability.compress).toEqual({ available: false, reason: 'disabledByAdmin' }));
    expect(apiGet).toHaveBeenCalledWith('/api/v1/config/endpoints-availability', { suppressErrorToast: true, skipAuthRedirect: true, background: true });
    apiGet.mockResolvedValueOnce({ data: {} });
    act(() => void window.dispatchEvent(new Event('jwt-available')));
    await waitFor(() => expect(result.current.toolAvailability.compress).toEqual({ available: true }));
    expect(apiGet).toHaveBeenCalledTimes(2);
  });

  it('a request that failed while the local server was down is made again once it is up', async () => {
    const { primeBackendForTests, resetBackendBootstrapForTests } = await import('../../desktop/backendBootstrap');
    resetBackendBootstrapForTests();
    try {
      apiGet.mockRejectedValueOnce(new Error('The local backend did not answer in time.'));
      const { result } = await renderAvailability();
      await waitFor(() => expect(apiGet).toHaveBeenCalledTimes(1));
      expect(result.current.toolAvailability).toEqual({});
      apiGet.mockResolvedValueOnce({ data: { 'compress-pdf': { enabled: false, reason: 'DEPENDENCY' } } });
      act(() => primeBackendForTests('http://127.0.0.1:41234'));
      await waitFor(() => expect(result.current.toolAvailability.compress).toEqual({ available: false, reason: 'missingDependency' }));
      expect(apiGet).toHaveBeenCalledTimes(2);
    } finally {
      resetBackendBootstrapForTests();
    }
  });

  it('so is the one tool panel\'s question whether its endpoint is on', async () => {
    const { primeBackendForTests, resetBackendBootstrapForTests } = await import('../../desktop/backendBootstrap');
    const { useEndpointEnabled } = await import('./endpointQueries');
    resetBackendBootstrapForTests();
    try {
      apiGet.mockRejectedValueOnce(new Error('The local backend did not answer in time.'));
      const client = new QueryClient();
      const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
      const { result } = renderHook(() => useEndpointEnabled('compress-pdf'), { wrapper });
      await waitFor(() => expect(result.current.loading).toBe(false));
      expect(result.current.enabled).toBeNull();
      apiGet.mockResolvedValueOnce({ data: 'false' });
      act(() => primeBackendForTests('http://127.0.0.1:41234'));
      await waitFor(() => expect(result.current.enabled).toBe(false));
    } finally {
      resetBackendBootstrapForTests();
    }
  });

  it('a failed request leaves every tool available', async () => {
    apiGet.mockRejectedValue(new Error('down'));
    const { result } = await renderAvailability();
    await waitFor(() => expect(apiGet).toHaveBeenCalledTimes(1));
    expect(result.current.toolAvailability).toEqual({});
    expect(Object.keys(result.current.toolRegistry)).toHaveLength(58);
    expect(result.current.getSelectedTool('')).toBeNull();
    expect(result.current.getSelectedTool('nope')).toBeNull();
  });
});

describe('link tool addresses', () => {
  it.each([
    ['/swagger-ui/index.html', 'http://127.0.0.1:4321', 'http://127.0.0.1:4321/swagger-ui/index.html'],
    ['/swagger-ui/index.html', 'http://127.0.0.1:4321/', 'http://127.0.0.1:4321/swagger-ui/index.html'],
    ['/swagger-ui/index.html', null, '/swagger-ui/index.html'],
    ['https://example.org/docs', 'http://127.0.0.1:4321', 'https://example.org/docs'],
  ])('%s with the server at %s opens %s', (link, base, href) => {
    expect(toolLinkHref(link, base)).toBe(href);
  });
});
