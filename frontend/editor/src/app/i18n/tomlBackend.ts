import type { BackendModule, ReadCallback, Services } from 'i18next';
import { parse } from 'smol-toml';

export interface TomlBackendOptions {
  /** Address of a language's file; "{{lng}}" and "{{ns}}" are filled in, or a function builds it. */
  loadPath?: string | ((language: string, namespace: string) => string);
  fetch?: typeof fetch;
}

export function translationFilePath(
  loadPath: NonNullable<TomlBackendOptions['loadPath']>,
  language: string,
  namespace: string,
): string {
  if (typeof loadPath === 'function') return loadPath(language, namespace);
  return loadPath.replace(/\{\{lng\}\}/g, language).replace(/\{\{ns\}\}/g, namespace);
}

/** i18next backend reading one TOML file per language; nested tables become dotted keys. */
export class TomlBackend implements BackendModule<TomlBackendOptions> {
  static type = 'backend' as const;
  type = 'backend' as const;
  private options: TomlBackendOptions = {};

  constructor(_services?: Services, options?: TomlBackendOptions) {
    if (options) this.options = options;
  }

  init(_services: Services, options: TomlBackendOptions = {}): void {
    this.options = { ...this.options, ...options };
  }

  read(language: string, namespace: string, callback: ReadCallback): void {
    this.load(language, namespace).then(
      (data) => callback(null, data),
      (error: Error) => callback(error, false),
    );
  }

  async load(language: string, namespace: string): Promise<Record<string, unknown>> {
    const { loadPath } = this.options;
    if (!loadPath) throw new Error('loadPath is not configured');
    const path = translationFilePath(loadPath, language, namespace);
    const doFetch = this.options.fetch ?? fetch;
    const response = await doFetch(path);
    if (!response.ok) throw new Error(`Failed to load translation file: ${path} (${response.status})`);
    const text = await response.text();
    try {
      return parse(text) as Record<string, unknown>;
    } catch (error) {
      throw new Error(`Failed to parse translation file: ${path}: ${(error as Error).message}`);
    }
  }
}
