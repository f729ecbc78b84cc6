// How a tool that changes documents is described: its endpoint, request body, result naming and reply reading.

import { extractErrorMessage, objectToFormData, type ResponseHandler } from '../../services/http';
import { FileKind, getFileKinds, type FileLikeForKinds } from '../contract/endpointContract';

export enum ToolType {
  /** One request per input file. */
  singleFile = 0,
  /** One request carrying every input file. */
  multiFile = 1,
  /** The tool's own processor decides what happens. */
  custom = 2,
}

export type ToolParameters = object;

export type EndpointSpec<P> = string | ((parameters: P) => string | null | undefined) | null | undefined;

export interface CustomProcessorResult {
  files: File[];
  /** Every input is replaced by the outputs. */
  consumedAllInputs: boolean;
  /**
   * The input each output was made from, position by position, for tools that know it (their outputs
   * need not carry the input's name); otherwise outputs are paired with inputs by name.
   */
  sources?: File[];
}

interface BaseConfig<P> {
  /** The tool id; names the run in version history, reports and lineage. */
  operationType: string;
  endpoint?: EndpointSpec<P>;
  /** Every path the tool may post to, for tools whose path depends on the parameters. */
  endpoints?: string[];
  toApiParams?: (parameters: P) => Record<string, unknown>;
  defaultParameters?: P;
  validateParams?: (parameters: P) => boolean;
  /** Put before the input's name when the reply names no file. */
  filePrefix?: string;
  responseHandler?: ResponseHandler;
  /** A reply header the tool shows the user after a run (its values end up in the state's `headerReports`). */
  reportHeader?: string;
  /** Name the result after the reply's "content-disposition" file name. */
  preserveBackendFilename?: boolean;
  /** The text shown when a run fails; added by the tool's operation hook. */
  getErrorMessage?: (error: unknown) => string;
  /**
   * The tool never talks to the processing server (it works on the document in the page), so a run
   * does not wait for the server to be up.
   */
  runsInBrowser?: boolean;
  /**
   * Which files the tool takes, for tools without a server endpoint (whose files no endpoint contract
   * judges); the file's stub is passed when the workbench has one.
   */
  acceptsFile?: (file: File | FileLikeForKinds) => boolean;
}

export interface SingleFileToolConfig<P> extends BaseConfig<P> {
  toolType: ToolType.singleFile;
  buildFormData: (parameters: P, file: File) => FormData;
}

export interface MultiFileToolConfig<P> extends BaseConfig<P> {
  toolType: ToolType.multiFile;
  buildFormData: (parameters: P, files: File[]) => FormData;
}

export interface CustomToolConfig<P> extends BaseConfig<P> {
  toolType: ToolType.custom;
  customProcessor: (parameters: P, files: File[]) => Promise<CustomProcessorResult>;
}

export type ToolOperationConfig<P = ToolParameters> = SingleFileToolConfig<P> | MultiFileToolConfig<P> | CustomToolConfig<P>;

type WithoutType<T> = Omit<T, 'toolType'>;

export function singleFile<P>(config: WithoutType<SingleFileToolConfig<P>>): SingleFileToolConfig<P> {
  return { ...config, toolType: ToolType.singleFile };
}

export function multiFile<P>(config: WithoutType<MultiFileToolConfig<P>>): MultiFileToolConfig<P> {
  return { ...config, toolType: ToolType.multiFile };
}

export function custom<P>(config: WithoutType<CustomToolConfig<P>>): CustomToolConfig<P> {
  return { ...config, toolType: ToolType.custom };
}

export const NO_ENDPOINT_MESSAGE = 'This operation has no backend endpoint and cannot be executed directly.';

/** The server path of a run with these parameters, or null when the tool cannot run on the server with them. */
export function resolveEndpoint<P>(endpoint: EndpointSpec<P>, parameters: P): string | null {
  const value = typeof endpoint === 'function' ? endpoint(parameters) : endpoint;
  return typeof value === 'string' && value !== '' ? value : null;
}

/** The common request body: the flat API parameters with the input under "fileInput". */
export function standardSingleFileForm<P>(toApiParams: (parameters: P) => Record<string, unknown>) {
  return (parameters: P, file: File): FormData => objectToFormData(toApiParams(parameters), { fileInput: file });
}

/** The common request body of tools that send every input at once, under their own file field. */
export function standardMultiFileForm<P>(toApiParams: (parameters: P) => Record<string, unknown>, fileField = 'fileInput') {
  return (parameters: P, files: File[]): FormData => objectToFormData(toApiParams(parameters), { [fileField]: files });
}

/** The usual failure text of a tool: the server's own text, else the tool's fallback. */
export function createStandardErrorHandler(fallback: string): (error: unknown) => string {
  return (error) => extractErrorMessage(error, fallback);
}

/** What a tool's operation hook adds to its configuration before handing it to the runner. */
export function withErrorMessage<C extends ToolOperationConfig<never>>(config: C, getErrorMessage: (error: unknown) => string): C {
  return { ...config, getErrorMessage };
}

/** The rule of tools that work on PDFs in the page: PDFs only, and no encrypted ones. */
export function pdfFilesOnly(file: File | FileLikeForKinds): boolean {
  const kinds = getFileKinds(file);
  return kinds.length === 1 && kinds[0] === FileKind.PDF;
}
