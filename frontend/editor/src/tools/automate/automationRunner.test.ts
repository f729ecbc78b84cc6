import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import JSZip from 'jszip';
import { apiClient, ApiError } from '../../services/http';
import { runnerZip } from '../operation/ToolRunnerBridge';
import { compressOperationConfig } from '../compress/compressOperation';
import { installToolRunnerIntegrations, resetToolRunnerIntegrations } from '../operation/runnerIntegrations';
import { rotateTool } from '../rotate/rotateTool';
import { splitTool } from '../split/splitTool';
import type { ToolLookup } from './automationFormats';
import { createAutomateOperationConfig, executeAutomation } from './automationRunner';

// The processing server's replies by path; every request is recorded with its text fields.
type Reply = { body: Blob; type: string } | { status: number; text: string };
const routes = new Map<string, (file: File | null) => Reply | Promise<Reply>>();
const requests: { path: string; fields: Record<string, string> }[] = [];

beforeEach(() => {
  requests.length = 0;
  routes.clear();
  installToolRunnerIntegrations({ zip: runnerZip });
  vi.spyOn(apiClient, 'post').mockImplementation((async (path: string, form: FormData) => {
    const fields: Record<string, string> = {};
    for (const [key, value] of form.entries()) if (typeof value === 'string') fields[key] = value;
    requests.push({ path, fields });
    const route = routes.get(path);
    if (!route) throw new Error(`no route for ${path}`);
    const reply = await route(form.get('fileInput') as File | null);
    if ('status' in reply) {
      throw new ApiError('Request failed', 'ERR_BAD_RESPONSE', { method: 'POST', url: path, body: form, suppressErrorToast: true, skipAuthRedirect: false }, {
        status: reply.status,
        statusText: '',
        headers: new Headers(),
        data: reply.text,
        bodyText: reply.text,
      });
    }
    return { status: 200, statusText: 'OK', data: reply.body, headers: new Headers({ 'content-type': reply.type }) };
  }) as never);
});
afterEach(() => resetToolRunnerIntegrations());

const pdf = (name: string, body = `%PDF-1.7 ${name}`) => new File([body], name, { type: 'application/pdf' });
const pdfReply = (text: string): Reply => ({ body: new Blob([text], { type: 'application/pdf' }), type: 'application/pdf' });

async function zipReply(entries: Record<string, string>): Promise<Reply> {
  const zip = new JSZip();
  for (const [name, body] of Object.entries(entries)) zip.file(name, body);
  return { body: await zip.generateAsync({ type: 'blob' }), type: 'application/zip' };
}

const tools: ToolLookup = {
  rotate: { operationConfig: rotateTool.config },
  compress: { operationConfig: compressOperationConfig },
  split: { operationConfig: splitTool.config },
};

function handlers() {
  routes.set('/api/v1/misc/compress-pdf', (file) => pdfReply(`%PDF small ${file?.name}`));
  routes.set('/api/v1/general/rotate-pdf', (file) => pdfReply(`%PDF turned ${file?.name}`));
  routes.set('/api/v1/general/split-pages', () => zipReply({ 'report_1.pdf': '%PDF part one', 'report_2.pdf': '%PDF part two' }));
  routes.set('/api/v1/general/split-pdf-by-sections', () => ({ status: 400, text: 'sections need a count' }));
}

describe('running an automation', () => {
  it('compress then split: the parts carry the automation name before their whole names, and each step is told', async () => {
    handlers();
    const events: string[] = [];
    const out = await executeAutomation(
      {
        name: 'Mail',
        operations: [
          { operation: 'compress', parameters: { compressionLevel: 3 } },
          { operation: 'split', parameters: { method: 'byPages', pages: '1' } },
        ],
      },
      [pdf('report.pdf')],
      tools,
      {
        onStepStart: (i, op) => events.push(`start ${i} ${op}`),
        onStepComplete: (i, files) => events.push(`done ${i} ${files.map((f) => f.name).join(',')}`),
      },
    );
    expect(out.map((f) => f.name)).toEqual(['Mail_report_1.pdf', 'Mail_report_2.pdf']);
    expect(await out[1].text()).toBe('%PDF part two');
    expect(events).toEqual(['start 0 compress', 'done 0 report.pdf', 'start 1 split', 'done 1 Mail_report_1.pdf,Mail_report_2.pdf']);
    // The tools' own request bodies: defaults overlaid with the step's settings.
    expect(requests.map((r) => r.path)).toEqual(['/api/v1/misc/compress-pdf', '/api/v1/general/split-pages']);
    expect(requests[0].fields).toMatchObject({ optimizeLevel: '3' });
    expect(requests[1].fields).toMatchObject({ pageNumbers: '1' });
  });

  it('one request per file for a single-file tool; an unnamed automation names its results "automated_"', async () => {
    handlers();
    const out = await executeAutomation(
      { name: '', operations: [{ operation: 'rotate', parameters: { angle: 90 } }, { operation: 'compress', parameters: {} }] },
      [pdf('a.pdf'), pdf('b.pdf')],
      tools,
    );
    expect(out.map((f) => f.name)).toEqual(['automated_a.pdf', 'automated_b.pdf']);
    expect(await out[0].text()).toBe('%PDF small a.pdf');
    expect(requests.map((r) => `${r.path} ${r.fields.angle ?? ''}`)).toEqual([
      '/api/v1/general/rotate-pdf 90',
      '/api/v1/general/rotate-pdf 90',
      '/api/v1/misc/compress-pdf ',
      '/api/v1/misc/compress-pdf ',
    ]);
  });

  it.each([
    [
      'an unknown tool stops the run at its step',
      [{ operation: 'compress', parameters: {} }, { operation: 'retired', parameters: {} }],
      'Automation step 2 failed: retired operation failed: Tool operation not supported: retired',
      1,
    ],
    [
      'settings the tool refuses never reach the server',
      [{ operation: 'rotate', parameters: { angle: 45 } }, { operation: 'compress', parameters: {} }],
      "Automation step 1 failed: rotate operation failed: The step's settings are not valid for this tool.",
      0,
    ],
    [
      'the server refusing a step gives its own text',
      [{ operation: 'split', parameters: { method: 'bySections' } }],
      'Automation step 1 failed: split operation failed: sections need a count',
      0,
    ],
  ])('%s', async (_case, operations, message, failedIndex) => {
    handlers();
    const errors: [number, string][] = [];
    await expect(
      executeAutomation({ name: 'X', operations }, [pdf('a.pdf')], tools, { onStepError: (i, text) => errors.push([i, text]) }),
    ).rejects.toThrow(message);
    expect(errors).toEqual([[failedIndex, message.replace(/^Automation step \d+ failed: /, '')]]);
    expect(requests.filter((r) => r.path === '/api/v1/general/rotate-pdf')).toHaveLength(0);
  });

  it('a reply archive holding web pages stays one archive; an empty automation is refused', async () => {
    const viaServer = { ...compressOperationConfig, operationType: 'toSite', endpoint: '/api/v1/convert/pdf/html', validateParams: undefined };
    routes.set('/api/v1/convert/pdf/html', () => zipReply({ 'index.html': '<p>hi</p>', 'page.css': 'p{}' }));
    const out = await executeAutomation({ name: 'Web', operations: [{ operation: 'toSite', parameters: {} }] }, [pdf('a.pdf')], {
      ...tools,
      toSite: { operationConfig: viaServer },
    });
    expect(out).toHaveLength(1);
    expect(out[0].name).toMatch(/^response_\d+\.zip$/);
    expect(Object.keys((await JSZip.loadAsync(await out[0].arrayBuffer())).files).sort()).toEqual(['index.html', 'page.css']);
    await expect(executeAutomation({ name: 'None', operations: [] }, [pdf('a.pdf')], tools)).rejects.toThrow('No operations in automation');
  });

  it('as the Automate tool, answers the last files with every input consumed', async () => {
    handlers();
    const config = createAutomateOperationConfig(() => tools);
    const result = await config.customProcessor(
      { automationConfig: { name: 'Go', operations: [{ operation: 'rotate', parameters: { angle: 180 } }, { operation: 'compress', parameters: {} }] } },
      [pdf('x.pdf')],
    );
    expect(result).toMatchObject({ consumedAllInputs: true });
    expect(result.files.map((f) => f.name)).toEqual(['Go_x.pdf']);
  });
});
