// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createInstance, type TFunction } from 'i18next';
import { backendHint, runButtonLabel, runButtonReason, runButtonReasonText, scopeHint, stepNumbers, type RunButtonInput } from './runButtonRules';

const i18n = createInstance();
await i18n.init({ lng: 'en-US', resources: {}, interpolation: { escapeValue: false } });
const t: TFunction = i18n.t;

describe('run button', () => {
  const ready: RunButtonInput = { selectedCount: 1, minFiles: 1, endpointEnabled: true, paramsValid: true };
  it.each<[string, Partial<RunButtonInput>, string | null]>([
    ['everything in place', {}, null],
    ['endpoint still unknown', { endpointEnabled: null }, null],
    ['the panel’s own reason wins', { disabledReason: 'viewerMode', endpointEnabled: false, selectedCount: 0, paramsValid: false }, 'Switch to the file editor to select multiple files.'],
    ['unavailable endpoint wins over files and settings', { endpointEnabled: false, selectedCount: 0, paramsValid: false }, 'This tool is unavailable on your server.'],
    ['unavailable endpoint with everything else fine', { endpointEnabled: false }, 'This tool is unavailable on your server.'],
    ['no files', { selectedCount: 0, paramsValid: false }, 'Add a file to get started.'],
    ['one file where two are needed', { selectedCount: 1, minFiles: 2 }, 'Add a file to get started.'],
    ['invalid settings', { paramsValid: false }, 'Fill in the required settings.'],
    ['files loading', { disabledReason: 'filesLoading' }, 'Files are still loading, please wait.'],
  ])('%s', (_label, change, expected) => {
    const reason = runButtonReason({ ...ready, ...change });
    expect(reason === null ? null : runButtonReasonText(reason, t)).toBe(expected);
  });

  it.each([
    ['healthy', null],
    ['starting', 'Backend starting up...'],
    ['unhealthy', 'Backend is unavailable'],
    ['', 'Checking backend status...'],
  ])('server %s', (status, hint) => expect(backendHint(status, t)).toBe(hint));

  it.each([
    [{ inViewer: true, openCount: 3, selectedCount: 1 }, 'Compress (this file)', 'Only applying to: a.pdf'],
    [{ inViewer: true, openCount: 1, selectedCount: 1 }, 'Compress', null],
    [{ inViewer: false, openCount: 3, selectedCount: 3 }, 'Compress (3 files)', null],
    [{ inViewer: false, openCount: 3, selectedCount: 0 }, 'Compress', 'Select files in Active Files to run this tool'],
  ])('scope %j', (scope, label, hint) => {
    expect(runButtonLabel('Compress', scope, t)).toBe(label);
    expect(scopeHint(scope, 'a.pdf', t)).toBe(hint);
  });

  it.each([
    [[true, true], false, [null, null]],
    [[true, true, true], false, [1, 2, 3]],
    [[true, false, true, true], false, [1, null, 2, 3]],
    [[false, true], true, [null, 1]],
  ])('step numbers of %j (forced %s)', (visible, force, expected) => expect(stepNumbers(visible, force)).toEqual(expected));
});
