// @vitest-environment jsdom
// Every option a panel offers reaches the processing server as a field its endpoint declares: each tool's request is
// built from its defaults, from its defaults with every switch turned on, and (for conversions) for every pair of
// formats, and held against the server's own description of its endpoints. A field the server does not declare would
// be passed over without a word; a path it does not serve would be refused.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { builtTools } from '../src/tools/builtTools';
import { resolveEndpoint, ToolType, type ToolOperationConfig } from '../src/tools/operation/toolOperationConfig';
import { runConversion } from '../src/tools/convert/convertOperation';
import { defaultConvertParameters, type ConvertParameters } from '../src/tools/convert/convertParameters';
import { CONVERSION_TABLE } from '../src/tools/convert/convertTable';
import { findOrBuildServerJar, startProcessingServer, type ProcessingServer } from './processingServer';

interface Operation {
  deprecated?: boolean;
  requestBody?: { content: Record<string, { schema: { properties: Record<string, unknown> } }> };
}

type Declared = Map<string, { served: boolean; fields: string[] }>;

async function declaredFields(server: ProcessingServer): Promise<Declared> {
  const doc = (await (await fetch(`${server.url}/v3/api-docs`)).json()) as { paths: Record<string, { post: Operation }> };
  const out: Declared = new Map();
  for (const [path, item] of Object.entries(doc.paths)) {
    const schema = item.post.requestBody?.content['multipart/form-data']?.schema;
    out.set(path, { served: !item.post.deprecated, fields: Object.keys(schema?.properties ?? {}) });
  }
  return out;
}

const isDeclared = (fields: string[], name: string) =>
  fields.some((f) => (f.endsWith('*') ? name.startsWith(f.slice(0, -1)) : f === name));

/** The defaults, then each switch turned on alone, then every switch on (one level into nested settings). */
function variants<P extends object>(defaults: P): P[] {
  const flips: Array<(p: P) => P> = [];
  for (const [key, value] of Object.entries(defaults)) {
    if (value === false) flips.push((p) => ({ ...p, [key]: true }));
    else if (value && typeof value === 'object' && !Array.isArray(value)) {
      for (const [inner, v] of Object.entries(value)) {
        if (v === false) flips.push((p) => ({ ...p, [key]: { ...(p as Record<string, object>)[key], [inner]: true } }));
      }
    }
  }
  return [defaults, ...flips.map((f) => f(defaults)), flips.reduce((p, f) => f(p), defaults)];
}

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('panel options against the fields the server declares', () => {
  let server: ProcessingServer;
  let declared: Declared;

  beforeAll(async () => {
    server = await startProcessingServer(jar!, 'http://127.0.0.1:1');
    declared = await declaredFields(server);
  });

  afterAll(async () => {
    await server?.stop();
  });

  /** What is wrong with one request: a path the server does not serve, or fields it does not declare. */
  function problems(tool: string, path: string, form: FormData): string[] {
    const entry = declared.get(path);
    if (!entry) return [`${tool}: ${path} is not a path of the server`];
    if (!entry.served) return [];
    return [...new Set(form.keys())].filter((name) => !isDeclared(entry.fields, name)).map((name) => `${tool}: ${path} does not declare "${name}"`);
  }

  it('every tool with its own request', async () => {
    const file = new File(['%PDF-1.7'], 'in.pdf', { type: 'application/pdf' });
    const found: string[] = [];
    let requests = 0;
    for (const [tool, config] of Object.entries(await builtTools.loadOperationConfigs()) as Array<[string, ToolOperationConfig<object>]>) {
      if (config.toolType === ToolType.custom || config.runsInBrowser || !config.defaultParameters) continue;
      for (const p of variants(config.defaultParameters)) {
        const path = resolveEndpoint(config.endpoint, p);
        if (!path) continue;
        const form = config.toolType === ToolType.singleFile ? config.buildFormData(p, file) : config.buildFormData(p, [file, file]);
        found.push(...problems(tool, path, form));
        requests += 1;
      }
    }
    expect([...new Set(found)]).toEqual([]);
    expect(requests).toBeGreaterThan(100);
  });

  it('every conversion pair the convert panel offers', async () => {
    const found: string[] = [];
    let pairs = 0;
    for (const [from, row] of Object.entries(CONVERSION_TABLE)) {
      for (const to of Object.keys(row)) {
        for (const p of variants<ConvertParameters>({ ...defaultConvertParameters, fromExtension: from, toExtension: to })) {
          const ext = from === 'any' || from.startsWith('file-') ? 'docx' : from;
          await runConversion(p, [new File(['x'], `in.${ext}`)], async (path, form) => {
            found.push(...problems(`convert ${from} to ${to}`, path, form));
            return { data: new Blob(['%PDF-1.7']), headers: new Headers() };
          }).catch(() => undefined);
        }
        pairs += 1;
      }
    }
    expect([...new Set(found)]).toEqual([]);
    expect(pairs).toBeGreaterThan(30);
  });
});
