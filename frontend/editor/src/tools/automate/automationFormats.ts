// The two exchange files of an automation (its own JSON and a folder-scanning pipeline) and their import.
import { INVALID_FILENAME_CHARS } from '../../documents/fileNames';
import { resolveEndpoint, type ToolOperationConfig } from '../operation/toolOperationConfig';
import { withoutSecrets } from './automationSecrets';
import type { AutomationOperation, NewAutomation } from './automationTypes';

/** The part of a registry the formats look at: each regular tool's run configuration. */
export type ToolLookup = Record<string, { operationConfig?: ToolOperationConfig<any> }>; // eslint-disable-line @typescript-eslint/no-explicit-any

export const MAX_IMPORT_BYTES = 10 * 1024 * 1024;

export type AutomationFormat = 'automate' | 'folderScanning';

export interface ParsedImport {
  automation: NewAutomation;
  format: AutomationFormat;
  unresolved: string[];
}

export class AutomationImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'AutomationImportError';
  }
}

const escapeForClass = (c: string) => c.replace(/[\\\]^-]/g, '\\$&');
const INVALID_RUN = new RegExp(`[${INVALID_FILENAME_CHARS.map(escapeForClass).join('')}]+`, 'g');

export function safeFileName(name: string): string {
  const cleaned = (name || 'automation').replace(INVALID_RUN, '_').trim();
  return cleaned || 'automation';
}

interface Exportable {
  name: string;
  description?: string;
  icon?: string;
  operations: AutomationOperation[];
}

const stepsForExport = (operations: AutomationOperation[]) => operations.map(withoutSecrets);

export function automateJson(automation: Exportable): { fileName: string; text: string } {
  const body = {
    name: automation.name,
    description: automation.description ?? '',
    icon: automation.icon,
    operations: stepsForExport(automation.operations),
  };
  return { fileName: `${safeFileName(automation.name)}.automate.json`, text: JSON.stringify(body, null, 2) };
}

function endpointFor(id: string, parameters: Record<string, unknown>, tools: ToolLookup): string {
  const config = tools[id]?.operationConfig;
  let path: string | null = null;
  if (config?.endpoint !== undefined && config.endpoint !== null) {
    try {
      path = resolveEndpoint(config.endpoint, { ...(config.defaultParameters ?? {}), ...parameters });
    } catch (error) {
      console.error('Failed to resolve dynamic endpoint for operation', id, error);
    }
  }
  if (!path) {
    console.warn('No endpoint found for operation', id, 'This operation may fail in folder scanning. Using operation type as fallback.');
    return id;
  }
  return path;
}

export function folderScanJson(automation: Exportable, tools: ToolLookup): { fileName: string; text: string } {
  const body: Record<string, unknown> = { name: automation.name };
  if (automation.description) body.description = automation.description;
  if (automation.icon) body.icon = automation.icon;
  body.pipeline = stepsForExport(automation.operations).map((step) => {
    const entry: Record<string, unknown> = {
      operation: endpointFor(step.operation, step.parameters, tools),
      parameters: { ...step.parameters, fileInput: 'automated' },
    };
    if (step.secretParameters) entry.secretParameters = step.secretParameters;
    return entry;
  });
  body._examples = { outputDir: '{outputFolder}/{folderName}', outputFileName: '{filename}-{pipelineName}-{date}-{time}' };
  body.outputDir = '{outputFolder}';
  body.outputFileName = '{filename}';
  return { fileName: `${safeFileName(automation.name)}.folder-scan.json`, text: JSON.stringify(body, null, 2) };
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

function readSteps(list: unknown[], label: string, field: string): AutomationOperation[] {
  return list.map((entry, index) => {
    if (!isObject(entry)) throw new AutomationImportError(`Invalid ${label} config: ${field}[${index}] is not an object`);
    if (typeof entry.operation !== 'string' || entry.operation.trim() === '') {
      throw new AutomationImportError(`Invalid ${label} config: ${field}[${index}].operation must be a non-empty string`);
    }
    const parameters = isObject(entry.parameters) ? { ...entry.parameters } : {};
    const step: AutomationOperation = { operation: entry.operation, parameters };
    if (Array.isArray(entry.secretParameters)) {
      const names = entry.secretParameters.filter((key): key is string => typeof key === 'string');
      if (names.length > 0) step.secretParameters = names;
    }
    return step;
  });
}

/** The tool id a pipeline step's path belongs to, or null. */
function toolForPath(path: string, parameters: Record<string, unknown>, tools: ToolLookup): string | null {
  if (tools[path]) return path;
  for (const [id, entry] of Object.entries(tools)) {
    if (typeof entry.operationConfig?.endpoint === 'string' && entry.operationConfig.endpoint === path) return id;
  }
  for (const [id, entry] of Object.entries(tools)) {
    const endpoint = entry.operationConfig?.endpoint;
    if (typeof endpoint !== 'function') continue;
    try {
      if (endpoint({ ...(entry.operationConfig?.defaultParameters ?? {}), ...parameters }) === path) return id;
    } catch {
      // A function that fails does not match.
    }
  }
  return null;
}

/** Reads an exported automation of either format; every fault is an `AutomationImportError` with a clear text. */
export function parseAutomationImport(text: string, tools: ToolLookup): ParsedImport {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new AutomationImportError(`File is not valid JSON: ${error instanceof Error ? error.message : String(error)}`);
  }
  const hasPipeline = isObject(value) && Array.isArray(value.pipeline);
  const hasOperations = isObject(value) && Array.isArray(value.operations);
  let format: AutomationFormat;
  if (hasPipeline && !hasOperations) format = 'folderScanning';
  else if (hasOperations && !hasPipeline) format = 'automate';
  else throw new AutomationImportError('Unrecognized JSON shape. Expected an Automate config (operations[]) or a Folder Scanning config (pipeline[]).');
  const object = value as Record<string, unknown>;
  const unresolved: string[] = [];
  let operations: AutomationOperation[];
  if (format === 'automate') {
    operations = readSteps(object.operations as unknown[], 'automation', 'operations');
    for (const step of operations) if (!tools[step.operation]) unresolved.push(step.operation);
  } else {
    operations = readSteps(object.pipeline as unknown[], 'folder scanning', 'pipeline').map((step) => {
      const { fileInput: _dropped, ...parameters } = step.parameters;
      const id = toolForPath(step.operation, parameters, tools);
      if (!id) unresolved.push(step.operation);
      return { ...step, operation: id ?? step.operation, parameters };
    });
  }
  // A secret that arrives in a file is not kept: the run asks for it.
  operations = operations.map(withoutSecrets);
  const automation: NewAutomation = {
    name: typeof object.name === 'string' && object.name.trim() !== '' ? object.name : 'Imported Automation',
    description: typeof object.description === 'string' ? object.description : '',
    operations,
  };
  if (typeof object.icon === 'string') automation.icon = object.icon;
  return { automation, format, unresolved };
}

/** Offers text as a file download. */
export function downloadText(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export function exportAutomation(automation: Exportable): void {
  const { fileName, text } = automateJson(automation);
  downloadText(fileName, text);
}

export function exportForFolderScanning(automation: Exportable, tools: ToolLookup): void {
  const { fileName, text } = folderScanJson(automation, tools);
  downloadText(fileName, text);
}
