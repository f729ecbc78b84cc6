import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderHook, act } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { setupServer } from 'msw/node';
import { primeBackendForTests, resetBackendBootstrapForTests } from '../../desktop/backendBootstrap';
import { fetchToolRecommendations, reportToolUsage, resetRecommendationClientForTests } from './recommendationClient';
import { pickSuggestedTools, FALLBACK_SUGGESTIONS } from './suggestedTools';
import {
  getToolChain,
  getToolLineageVersion,
  MAX_LINEAGE_ENTRIES,
  recordToolLineage,
  resetToolLineageForTests,
  subscribeToolLineage,
} from './toolLineage';
import { useToolParameters } from '../operation/useToolParameters';

const BASE = 'http://127.0.0.1:45679';
const RECOMMEND = `${BASE}/api/v1/proprietary/ui-data/tool-recommendations`;
let statuses: number[] = [];
let requests = 0;
const server = setupServer(
  http.get(RECOMMEND, () => {
    requests += 1;
    const status = statuses.shift() ?? 200;
    return status === 200
      ? HttpResponse.json({ recommendations: [{ toolKey: 'merge', score: 0.9 }] })
      : new HttpResponse(null, { status });
  }),
  http.post(`${RECOMMEND}/usage`, () => new HttpResponse(null, { status: 204 })),
);

beforeAll(() => server.listen({ onUnhandledRequest: 'bypass' }));
afterAll(() => server.close());
beforeEach(() => {
  primeBackendForTests(BASE);
  resetRecommendationClientForTests();
  resetToolLineageForTests();
  statuses = [];
  requests = 0;
});
afterEach(() => resetBackendBootstrapForTests());

const stub = (id: string, tools: string[] = []) => ({ id, toolHistory: tools.map((toolId) => ({ toolId, timestamp: 1 })) });

describe('tool lineage', () => {
  it('outputs take the longest input chain plus the tool; inputs lose their entries; listeners hear each run', () => {
    const heard = vi.fn();
    const stop = subscribeToolLineage(heard);
    recordToolLineage({ toolId: 'ocr', inputs: [stub('a', ['compress'])], outputFileIds: ['b'] });
    expect(getToolChain(stub('b'))).toEqual(['compress', 'ocr']);
    recordToolLineage({ toolId: 'merge', inputs: [stub('fresh'), stub('b')], outputFileIds: ['m'] });
    expect(getToolChain(stub('m'))).toEqual(['compress', 'ocr', 'merge']);
    expect(getToolChain(stub('b', ['x']))).toEqual(['x']); // its entry is gone: the stub's history counts again
    expect(heard).toHaveBeenCalledTimes(2);
    expect(getToolLineageVersion()).toBe(2);
    stop();
    recordToolLineage({ toolId: 'split', inputs: [], outputFileIds: ['s'] });
    expect(getToolChain(stub('s'))).toEqual(['split']);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it('on equal length the alphabetically first chain wins; an eleventh tool drops the oldest', () => {
    recordToolLineage({ toolId: 'z', inputs: [stub('1', ['ocr']), stub('2', ['compress'])], outputFileIds: ['o'] });
    expect(getToolChain(stub('o'))).toEqual(['compress', 'z']);
    const ten = Array.from({ length: 10 }, (_, i) => `t${i}`);
    recordToolLineage({ toolId: 'eleventh', inputs: [stub('long', ten)], outputFileIds: ['l'] });
    expect(getToolChain(stub('l'))).toEqual([...ten.slice(1), 'eleventh']);
  });

  it('keeps at most 500 entries, evicting the oldest', () => {
    for (let i = 0; i <= MAX_LINEAGE_ENTRIES; i += 1) recordToolLineage({ toolId: 't', inputs: [], outputFileIds: [`f${i}`] });
    expect(getToolChain(stub('f0'))).toEqual([]);
    expect(getToolChain(stub('f1'))).toEqual(['t']);
  });
});

describe('recommendation service switch-off', () => {
  it('a 404 before any success switches it off for good', async () => {
    statuses = [404];
    expect(await fetchToolRecommendations('compress')).toBeNull();
    expect(await fetchToolRecommendations('compress')).toBeNull();
    await reportToolUsage('compress', []);
    expect(requests).toBe(1);
  });

  it('after a success, three 404s in a row switch it off; another failure in between resets the count', async () => {
    statuses = [200, 404, 404, 500, 404, 404, 404];
    expect(await fetchToolRecommendations(null)).toEqual([{ toolKey: 'merge', score: 0.9 }]);
    for (let i = 0; i < 6; i += 1) await fetchToolRecommendations(null);
    expect(requests).toBe(7);
    expect(await fetchToolRecommendations(null)).toBeNull();
    expect(requests).toBe(7);
  });

  it('a 501 switches it off at once', async () => {
    statuses = [200, 501];
    await fetchToolRecommendations(null);
    await fetchToolRecommendations(null);
    await fetchToolRecommendations(null);
    expect(requests).toBe(2);
  });
});

describe('suggested next tools', () => {
  const registry = (offered: string[]) => ({
    isKnownTool: (id: string) => ['merge', 'rotate', 'ocr', 'compress', 'split', 'convert', 'sanitize'].includes(id),
    isOffered: (id: string) => offered.includes(id),
  });

  it.each([
    ['no answer: the fallback list without the current tool', null, 'compress', [...FALLBACK_SUGGESTIONS], ['convert', 'sanitize', 'split', 'ocr']],
    [
      'ranked by score, then fallback position, then key',
      [
        { toolKey: 'rotate', score: 0.5 },
        { toolKey: 'ocr', score: 0.5 },
        { toolKey: 'merge', score: 0.5 },
        { toolKey: 'unknown', score: 9 },
        { toolKey: 'split', score: 0.7 },
      ],
      'compress',
      ['rotate', 'ocr', 'merge', 'split', 'convert'],
      ['split', 'ocr', 'merge', 'rotate'],
    ],
    ['unavailable tools are skipped', [{ toolKey: 'merge', score: 1 }], null, ['compress', 'ocr'], ['compress', 'ocr']],
  ])('%s', (_label, answers, selected, offered, expected) => {
    expect(pickSuggestedTools(answers, selected, registry(offered))).toEqual(expected);
  });
});

describe('tool parameters', () => {
  it('reset gives exactly the defaults; without a rule it always validates; endpoint names follow the parameters', () => {
    const defaults = { method: 'pages', count: 1 };
    const { result } = renderHook(() =>
      useToolParameters({ defaultParameters: defaults, endpointName: (p) => (p.method === 'pages' ? 'split-pages' : 'split-by-size-or-count') }),
    );
    act(() => result.current.updateParameter('count', 5));
    act(() => result.current.updateParameter('method', 'size'));
    expect(result.current.parameters).toEqual({ method: 'size', count: 5 });
    expect(result.current.getEndpointName()).toBe('split-by-size-or-count');
    expect(result.current.validateParameters()).toBe(true);
    act(() => result.current.resetParameters());
    expect(result.current.parameters).toBe(defaults);
  });
});
