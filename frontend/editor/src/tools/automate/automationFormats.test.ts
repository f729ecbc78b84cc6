import { afterEach, describe, expect, it, vi } from 'vitest';
import { compressOperationConfig } from '../compress/compressOperation';
import { removeAnnotationsOperationConfig } from '../removeAnnotations/removeAnnotationsOperation';
import { addPasswordOperationConfig } from '../security/securityOperations';
import { splitTool } from '../split/splitTool';
import { rotateTool } from '../rotate/rotateTool';
import { automateJson, folderScanJson, parseAutomationImport, safeFileName, type ToolLookup } from './automationFormats';
import { automationStorage } from './automationStorage';
import { withSecrets } from './automationSecrets';
import type { AutomationOperation } from './automationTypes';

const tools: ToolLookup = {
  rotate: { operationConfig: rotateTool.config },
  compress: { operationConfig: compressOperationConfig },
  split: { operationConfig: splitTool.config },
  removeAnnotations: { operationConfig: removeAnnotationsOperationConfig },
  addPassword: { operationConfig: addPasswordOperationConfig },
};

const PASSWORD_STEP: AutomationOperation = {
  operation: 'addPassword',
  parameters: { password: 'hunter2', ownerPassword: 'owner-secret', keyLength: 256 },
};

const automation = {
  name: 'Weekly a/b: c',
  description: 'turn and shrink',
  icon: 'CompressIcon',
  operations: [
    { operation: 'rotate', parameters: { angle: 90 } },
    { operation: 'compress', parameters: { compressionLevel: 3, compressionMethod: 'quality' } },
    PASSWORD_STEP,
  ],
};

describe('exchange files', () => {
  it('an Automate export reads back as the same automation, with the secrets left out and asked for', () => {
    const { fileName, text } = automateJson(automation);
    expect(fileName).toBe('Weekly a_b_ c.automate.json');
    expect(text).toContain('\n  "operations": [');
    expect(text).not.toMatch(/hunter2|owner-secret/);
    const back = parseAutomationImport(text, tools);
    expect(back.format).toBe('automate');
    expect(back.unresolved).toEqual([]);
    expect(back.automation).toEqual({
      name: automation.name,
      description: automation.description,
      icon: 'CompressIcon',
      operations: [
        automation.operations[0],
        automation.operations[1],
        { operation: 'addPassword', parameters: { password: '', ownerPassword: '', keyLength: 256 }, secretParameters: ['password', 'ownerPassword'] },
      ],
    });
    // The run puts the typed values back for that run only.
    const run = withSecrets(back.automation.operations, { '2:password': 'typed', '2:ownerPassword': 'typed-owner' });
    expect(run[2].parameters).toMatchObject({ password: 'typed', ownerPassword: 'typed-owner' });
    expect(back.automation.operations[2].parameters.password).toBe('');
  });

  it('a folder-scanning export names endpoints, falls back to the tool id, and maps back to the tools', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const withSplit = {
      name: '',
      description: '',
      operations: [
        ...automation.operations.slice(0, 2),
        { operation: 'split', parameters: { method: 'byPages', pages: '2' } },
        { operation: 'removeAnnotations', parameters: {} },
      ],
    };
    const { fileName, text } = folderScanJson(withSplit, tools);
    expect(fileName).toBe('automation.folder-scan.json');
    const body = JSON.parse(text);
    expect(body).not.toHaveProperty('description');
    expect(body.pipeline.map((s: { operation: string }) => s.operation)).toEqual([
      '/api/v1/general/rotate-pdf',
      '/api/v1/misc/compress-pdf',
      '/api/v1/general/split-pages',
      'removeAnnotations',
    ]);
    expect(body.pipeline[0].parameters).toEqual({ angle: 90, fileInput: 'automated' });
    expect(body).toMatchObject({ outputDir: '{outputFolder}', outputFileName: '{filename}', _examples: { outputDir: '{outputFolder}/{folderName}' } });
    expect(warn).toHaveBeenCalledWith('No endpoint found for operation', 'removeAnnotations', expect.any(String));

    const back = parseAutomationImport(text, tools);
    expect(back.format).toBe('folderScanning');
    expect(back.automation.name).toBe('Imported Automation');
    expect(back.automation.operations.map((s) => s.operation)).toEqual(['rotate', 'compress', 'split', 'removeAnnotations']);
    expect(back.automation.operations[2].parameters).toEqual({ method: 'byPages', pages: '2' });
    expect(back.unresolved).toEqual([]);
  });

  it.each([
    ['not JSON', '{"name": ', /^File is not valid JSON: /],
    ['both lists', '{"operations": [], "pipeline": []}', /^Unrecognized JSON shape\. Expected an Automate config/],
    ['neither list', '{"name": "x"}', /^Unrecognized JSON shape/],
    ['a JSON list', '[1, 2]', /^Unrecognized JSON shape/],
    ['a step that is not an object', '{"operations": [{"operation": "rotate"}, 3]}', /^Invalid automation config: operations\[1\] is not an object$/],
    ['a step without a tool', '{"operations": [{"operation": "  "}]}', /^Invalid automation config: operations\[0\]\.operation must be a non-empty string$/],
    ['a pipeline step without a path', '{"pipeline": [{"parameters": {}}]}', /^Invalid folder scanning config: pipeline\[0\]\.operation must be a non-empty string$/],
  ])('refuses %s with a clear message', (_case, text, message) => {
    expect(() => parseAutomationImport(text, tools)).toThrow(message);
  });

  it('keeps unknown tools and paths and lists them as unmapped; reads older exports without icons or parameters', () => {
    const old = parseAutomationImport('{"name": "Old", "operations": [{"operation": "rotate"}, {"operation": "retiredTool", "parameters": {"x": 1}}]}', tools);
    expect(old.automation).toEqual({
      name: 'Old',
      description: '',
      operations: [
        { operation: 'rotate', parameters: {} },
        { operation: 'retiredTool', parameters: { x: 1 } },
      ],
    });
    expect(old.unresolved).toEqual(['retiredTool']);
    const pipeline = parseAutomationImport('{"pipeline": [{"operation": "/api/v1/unknown/path", "parameters": {"fileInput": "automated"}}]}', tools);
    expect(pipeline.automation.operations).toEqual([{ operation: '/api/v1/unknown/path', parameters: {} }]);
    expect(pipeline.unresolved).toEqual(['/api/v1/unknown/path']);
  });

  it.each([
    ['a/b: c', 'a_b_ c'],
    ['', 'automation'],
    ['  ??  ', '_'],
    ['<>|', '_'],
    ['plain', 'plain'],
  ])('safe file name of %j is %j', (name, safe) => {
    expect(safeFileName(name)).toBe(safe);
  });
});

describe('automation storage', () => {
  afterEach(async () => {
    for (const a of await automationStorage.getAllAutomations()) await automationStorage.deleteAutomation(a.id);
  });

  it('saves, lists newest first, searches, updates and deletes; secrets never reach the database', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-01T10:00:00Z'));
    const older = await automationStorage.saveAutomation({ name: 'Zeta', description: 'old one', operations: [PASSWORD_STEP] });
    vi.setSystemTime(new Date('2026-01-02T10:00:00Z'));
    const newer = await automationStorage.saveAutomation({ name: 'Alpha', description: '', operations: [{ operation: 'compress', parameters: {} }] });
    vi.useRealTimers();
    expect(older.id).toMatch(/^automation-\d+-[a-z0-9]{9}$/);
    expect((await automationStorage.getAllAutomations()).map((a) => a.name)).toEqual(['Alpha', 'Zeta']);

    const stored = await automationStorage.getAutomation(older.id);
    expect(JSON.stringify(stored)).not.toMatch(/hunter2|owner-secret/);
    expect(stored?.operations[0].secretParameters).toEqual(['password', 'ownerPassword']);

    expect((await automationStorage.searchAutomations('COMPRESS')).map((a) => a.id)).toEqual([newer.id]);
    expect((await automationStorage.searchAutomations('old')).map((a) => a.id)).toEqual([older.id]);
    expect(await automationStorage.searchAutomations('  ')).toHaveLength(2);

    const updated = await automationStorage.updateAutomation({ ...newer, name: 'Alpha 2' });
    expect(updated).toMatchObject({ id: newer.id, createdAt: newer.createdAt });
    expect((await automationStorage.getAutomation(newer.id))?.name).toBe('Alpha 2');
    await automationStorage.deleteAutomation(older.id);
    expect(await automationStorage.getAutomation(older.id)).toBeNull();
  });
});

describe('secret settings', () => {
  it('of all built tools, only passwords and key files count as secret', async () => {
    const { builtTools } = await import('../builtTools');
    const { isSecretParameter } = await import('./automationSecrets');
    const secret = Object.entries(await builtTools.loadOperationConfigs()).flatMap(([id, config]) =>
      Object.entries((config.defaultParameters ?? {}) as Record<string, unknown>)
        .filter(([key, value]) => isSecretParameter(key, value))
        .map(([key]) => `${id}.${key}`),
    );
    expect(secret.every((name) => /(password|privateKeyFile|p12File|jksFile)$/i.test(name))).toBe(true);
    expect(secret).toEqual(
      expect.arrayContaining(['addPassword.password', 'addPassword.ownerPassword', 'removePassword.password', 'certSign.password', 'certSign.p12File']),
    );
  });

  it.each([
    ['password', 'x', true],
    ['ownerPassword', 'x', true],
    ['pin', '1234', true],
    ['p12File', 'a file', true],
    ['keystorePassphrase', 'x', true],
    ['watermarkImage', 'a file', false],
    ['pages', '1-3', false],
    ['spinner', true, false],
  ])('%s (%j) counts as secret: %s', async (key, given, secret) => {
    const { withoutSecrets } = await import('./automationSecrets');
    const value = given === 'a file' ? new File(['bytes'], 'k.bin') : given;
    const stripped = withoutSecrets({ operation: 'any', parameters: { [key]: value } });
    expect(stripped.secretParameters ?? []).toEqual(secret ? [key] : []);
    expect(stripped.parameters[key]).toEqual(secret ? (typeof value === 'string' ? '' : null) : value);
  });
});

describe('nested secret settings', () => {
  const file = new File(['key bytes'], 'signer.p12');
  it.each([
    ['an object holding a password', { signing: { password: 'hunter2', reason: 'ok' } }, ['signing.password'], { signing: { password: '', reason: 'ok' } }],
    ['two levels deep', { a: { b: { privateKeyFile: file, size: 3 } } }, ['a.b.privateKeyFile'], { a: { b: { privateKeyFile: null, size: 3 } } }],
    [
      'inside a list',
      { targets: [{ name: 'x', pin: '1234' }, { name: 'y' }] },
      ['targets.0.pin'],
      { targets: [{ name: 'x', pin: '' }, { name: 'y' }] },
    ],
    ['a list of lists', { groups: [[{ secret: 's' }]] }, ['groups.0.0.secret'], { groups: [[{ secret: '' }]] }],
    ['an empty nested secret', { signing: { password: '' } }, [], { signing: { password: '' } }],
    ['nothing secret', { options: { pages: '1-3', list: [1, 2] } }, [], { options: { pages: '1-3', list: [1, 2] } }],
  ])('%s', async (_name, parameters, paths, stored) => {
    const { withoutSecrets, withSecrets, secretSlot } = await import('./automationSecrets');
    const stripped = withoutSecrets({ operation: 'any', parameters });
    expect(stripped.secretParameters ?? []).toEqual(paths);
    expect(stripped.parameters).toEqual(stored);
    expect(JSON.stringify(stripped)).not.toMatch(/hunter2|1234|"s"/);
    // A run puts the typed values back at the same places and leaves the stored step untouched.
    const values = Object.fromEntries(paths.map((path) => [secretSlot(0, path), 'typed']));
    const [restored] = withSecrets([stripped], values);
    for (const path of paths) {
      expect(path.split('.').reduce<unknown>((v, k) => (v as Record<string, unknown>)[k], restored.parameters)).toBe('typed');
    }
    expect(stripped.parameters).toEqual(stored);
  });
});
