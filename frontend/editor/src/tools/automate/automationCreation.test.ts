import { describe, expect, it } from 'vitest';
import type { ToolRegistry, ToolRegistryEntry } from '../../workbench/toolRegistry/buildToolRegistry';
import { compressOperationConfig } from '../compress/compressOperation';
import { removeAnnotationsOperationConfig } from '../removeAnnotations/removeAnnotationsOperation';
import { automatableTools, draftIsComplete, recordToUpdate, stepsFrom } from './AutomationCreation';
import type { AutomationConfig } from './automationTypes';

const Pane = () => null;
const entry = (id: string, extra: Partial<ToolRegistryEntry>): ToolRegistryEntry =>
  ({ id, name: id, description: '', icon: 'x', supportsAutomate: true, automationSettings: null, ...extra }) as ToolRegistryEntry;

const tools: ToolRegistry = {
  compress: entry('compress', { operationConfig: compressOperationConfig, automationSettings: Pane }),
  removeAnnotations: entry('removeAnnotations', { operationConfig: removeAnnotationsOperationConfig }),
  viewOnly: entry('viewOnly', {}),
  refuses: entry('refuses', { operationConfig: compressOperationConfig, supportsAutomate: false }),
  automate: entry('automate', { operationConfig: compressOperationConfig }),
};

const steps = [
  { operation: 'compress', parameters: { compressionLevel: 2 } },
  { operation: 'removeAnnotations', parameters: {} },
];

describe('building an automation', () => {
  it('offers only tools that run and may be chained, never Automate itself', () => {
    expect(automatableTools(tools).map((t) => t.id)).toEqual(['compress', 'removeAnnotations']);
  });

  it.each([
    ['edit', [true, true]],
    ['suggested', [false, true]],
    ['create', [false, true]],
  ] as const)('opening steps in %s mode marks configured: %j', (mode, configured) => {
    const made = stepsFrom(steps, tools, mode);
    expect(made.map((s) => s.configured)).toEqual(configured);
    // The step's settings lie over the tool's defaults.
    expect(made[0].parameters).toMatchObject({ compressionLevel: 2, compressionMethod: 'quality' });
  });

  it('can be saved only with a name and every step chosen and configured', () => {
    const ready = stepsFrom(steps, tools, 'edit');
    expect(draftIsComplete({ name: 'x', description: '', icon: 'SettingsIcon', steps: ready })).toBe(true);
    expect(draftIsComplete({ name: '  ', description: '', icon: 'SettingsIcon', steps: ready })).toBe(false);
    expect(draftIsComplete({ name: 'x', description: '', icon: 'SettingsIcon', steps: stepsFrom(steps, tools, 'suggested') })).toBe(false);
    expect(draftIsComplete({ name: 'x', description: '', icon: 'SettingsIcon', steps: [] })).toBe(false);
  });

  it('editing with the same name updates the record; a new name keeps the old one and saves another', () => {
    const existing = { id: 'automation-1', name: 'Weekly', createdAt: 'c' } as AutomationConfig;
    expect(recordToUpdate('edit', existing, ' Weekly ')).toBe(existing);
    expect(recordToUpdate('edit', existing, 'Weekly 2')).toBeUndefined();
    expect(recordToUpdate('suggested', existing, 'Weekly')).toBeUndefined();
    expect(recordToUpdate('create', undefined, 'Weekly')).toBeUndefined();
  });
});
