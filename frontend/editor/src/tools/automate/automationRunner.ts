// Runs an automation: every step is the real tool's run configuration (its settings check, request body,
// endpoint and reply reading), the files of one step are the inputs of the next, and only the last
// step's files are named after the automation.
import { isZipResponse, zipService } from '../../documents/intake/zipService';
import { apiClient, extractErrorMessage } from '../../services/http';
import { processResponse } from '../../services/http/responses';
import { custom, NO_ENDPOINT_MESSAGE, resolveEndpoint, ToolType, type CustomToolConfig, type ToolOperationConfig } from '../operation/toolOperationConfig';
import type { ToolLookup } from './automationFormats';
import { FILE_PREFIX, RESPONSE_ZIP_PREFIX, type AutomationOperation } from './automationTypes';

export interface AutomationCallbacks {
  onStepStart?: (index: number, operation: string) => void;
  onStepComplete?: (index: number, files: File[]) => void;
  onStepError?: (index: number, message: string) => void;
}

export interface RunnableAutomation {
  name?: string;
  operations: AutomationOperation[];
}

export interface AutomateParameters extends AutomationCallbacks {
  automationConfig: RunnableAutomation | null;
}

export const NO_OPERATIONS_MESSAGE = 'No operations in automation';
export const INVALID_SETTINGS_MESSAGE = "The step's settings are not valid for this tool.";

const renamed = (file: File, name: string) => new File([file], name, { type: file.type, lastModified: file.lastModified });

/** Each file named with the prefix before its whole name, so that names stay as distinct as they were. */
function withPrefix(files: File[], prefix: string, keepServerNames: boolean): File[] {
  if (!prefix || keepServerNames) return files;
  return files.map((file) => (file.name.startsWith(prefix) ? file : renamed(file, `${prefix}${file.name}`)));
}

/** The files of one reply, read as a manual run of the tool reads it. */
async function readReply(
  config: ToolOperationConfig<unknown>,
  blob: Blob,
  headers: Headers,
  inputs: File[],
  prefix: string,
): Promise<File[]> {
  const keepServerNames = !!config.preserveBackendFilename;
  if (config.responseHandler) {
    const handled = await processResponse(blob, inputs, undefined, config.responseHandler);
    return withPrefix(handled, prefix, keepServerNames);
  }
  if (await isZipResponse(blob, headers.get('content-type'))) {
    const archive = new File([blob], `${RESPONSE_ZIP_PREFIX}${Date.now()}.zip`, { type: 'application/zip' });
    if (await zipService.containsHtmlFiles(blob)) return [archive];
    const extracted = await zipService.extractAllFiles(blob);
    if (!extracted.success || extracted.extractedFiles.length === 0) {
      console.warn(`ZIP extraction failed, kept as ZIP: ${extracted.errors.join('; ')}`);
      return [archive];
    }
    return withPrefix(extracted.extractedFiles, prefix, keepServerNames);
  }
  return processResponse(blob, inputs, prefix, undefined, keepServerNames ? headers : undefined);
}

function checkOutput(files: File[], endpoint: string): File[] {
  if (files.length === 0 || files.every((file) => file.size === 0)) throw new Error(`${endpoint} returned an empty output`);
  return files;
}

async function runStep(config: ToolOperationConfig<unknown>, parameters: unknown, files: File[], prefix: string): Promise<File[]> {
  if (config.validateParams && !config.validateParams(parameters)) throw new Error(INVALID_SETTINGS_MESSAGE);
  if (config.toolType === ToolType.custom) {
    const output = await config.customProcessor(parameters, files);
    return withPrefix(output.files ?? [], prefix, !!config.preserveBackendFilename);
  }
  const endpoint = resolveEndpoint(config.endpoint, parameters);
  if (!endpoint) throw new Error(NO_ENDPOINT_MESSAGE);
  const post = (form: FormData) => apiClient.post<Blob>(endpoint, form, { responseType: 'blob', suppressErrorToast: true });
  if (config.toolType === ToolType.multiFile) {
    const response = await post(config.buildFormData(parameters, files));
    return checkOutput(await readReply(config, response.data, response.headers, files, prefix), endpoint);
  }
  const results: File[] = [];
  for (const file of files) {
    const response = await post(config.buildFormData(parameters, file));
    results.push(...checkOutput(await readReply(config, response.data, response.headers, [file], prefix), endpoint));
  }
  return results;
}

/** Runs every step in turn; answers the last step's files. */
export async function executeAutomation(
  automation: RunnableAutomation,
  files: File[],
  tools: ToolLookup,
  callbacks: AutomationCallbacks = {},
): Promise<File[]> {
  if (!automation.operations || automation.operations.length === 0) throw new Error(NO_OPERATIONS_MESSAGE);
  let working = files;
  const last = automation.operations.length - 1;
  for (let i = 0; i <= last; i += 1) {
    const step = automation.operations[i];
    callbacks.onStepStart?.(i, step.operation);
    let message: string | null = null;
    try {
      const config = tools[step.operation]?.operationConfig as ToolOperationConfig<unknown> | undefined;
      if (!config) throw new Error(`Tool operation not supported: ${step.operation}`);
      const parameters = { ...(config.defaultParameters ?? {}), ...step.parameters };
      const prefix = i === last ? (automation.name ? `${automation.name}_` : FILE_PREFIX) : '';
      working = await runStep(config, parameters, working, prefix);
    } catch (error) {
      message = `${step.operation} operation failed: ${extractErrorMessage(error, error instanceof Error ? error.message : String(error))}`;
    }
    if (message !== null) {
      callbacks.onStepError?.(i, message);
      throw new Error(`Automation step ${i + 1} failed: ${message}`);
    }
    callbacks.onStepComplete?.(i, working);
  }
  return working;
}

/** The Automate tool's run configuration: the whole chain as one run of the common runner. */
export function createAutomateOperationConfig(tools: () => ToolLookup): CustomToolConfig<AutomateParameters> {
  return custom<AutomateParameters>({
    operationType: 'automate',
    defaultParameters: { automationConfig: null },
    acceptsFile: () => true,
    customProcessor: async (parameters, files) => {
      if (!parameters.automationConfig) throw new Error(NO_OPERATIONS_MESSAGE);
      const results = await executeAutomation(parameters.automationConfig, files, tools(), parameters);
      return { files: results, consumedAllInputs: true };
    },
  });
}
