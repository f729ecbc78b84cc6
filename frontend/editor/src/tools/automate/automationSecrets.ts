// Secret settings (passwords, PINs, keystores) never leave memory: a stored or exported automation keeps
// only the names (paths, when nested) of the settings that held one, and the run asks for their values again.
import type { AutomationOperation } from './automationTypes';

const SECRET_KEY = /(password|passphrase|secret|^pin$|pin(code)?$|keystore|privatekey|p12|pfx|jks)/i;

const FILE_KEY = /(keystore|p12|pfx|jks|privatekey|file)$/i;

export function isSecretParameter(key: string, _value?: unknown): boolean {
  return SECRET_KEY.test(key);
}

/** A secret asked for as a file (a keystore) rather than typed. */
export const isSecretFile = (key: string): boolean => FILE_KEY.test(key);

const emptyOf = (value: unknown): unknown => (typeof value === 'string' ? '' : null);

const filled = (value: unknown): boolean => value !== null && value !== undefined && value !== '';

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) && Object.getPrototypeOf(value) === Object.prototype;

/** A secret found below the top level is named by its path: the keys (and list positions) joined with dots. */
const pathOf = (path: string[]) => path.join('.');

/** The value with every secret at any depth (objects and lists alike) emptied; the paths that held one go into `found`. */
function stripSecrets(value: unknown, path: string[], found: Set<string>): unknown {
  if (Array.isArray(value)) return value.map((item, index) => stripSecrets(item, [...path, String(index)], found));
  if (!isPlainObject(value)) return value;
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) {
    if (isSecretParameter(key, item)) {
      out[key] = emptyOf(item);
      if (filled(item)) found.add(pathOf([...path, key]));
    } else {
      out[key] = stripSecrets(item, [...path, key], found);
    }
  }
  return out;
}

/** A step without its secret values; the paths of the settings that held one become its marker. */
export function withoutSecrets(step: AutomationOperation): AutomationOperation {
  const secrets = new Set(step.secretParameters ?? []);
  const parameters = stripSecrets(step.parameters ?? {}, [], secrets) as Record<string, unknown>;
  const out: AutomationOperation = { operation: step.operation, parameters };
  if (secrets.size > 0) out.secretParameters = [...secrets];
  return out;
}

/** A copy of `target` with the value at `path` set, copying each object or list on the way down. */
function setAtPath(target: unknown, path: string[], value: unknown): unknown {
  if (path.length === 0) return value;
  const [head, ...rest] = path;
  if (Array.isArray(target)) {
    const copy = [...target];
    const index = Number(head);
    if (Number.isInteger(index) && index >= 0 && index < copy.length) copy[index] = setAtPath(copy[index], rest, value);
    return copy;
  }
  const base = isPlainObject(target) ? target : {};
  return { ...base, [head]: setAtPath(base[head], rest, value) };
}

/** The secrets a run must ask for, step by step. */
export function secretsToAsk(operations: AutomationOperation[]): { step: number; operation: string; key: string }[] {
  return operations.flatMap((op, step) => (op.secretParameters ?? []).map((key) => ({ step, operation: op.operation, key })));
}

export const secretSlot = (step: number, key: string) => `${step}:${key}`;

/** The steps with the secrets the user typed put back in, for this run only. */
export function withSecrets(operations: AutomationOperation[], values: Record<string, string | File>): AutomationOperation[] {
  return operations.map((op, step) => {
    if (!op.secretParameters?.length) return op;
    let parameters: unknown = op.parameters ?? {};
    for (const key of op.secretParameters) {
      // A top-level name that itself holds a dot (older records) is set as it stands.
      const path = key in (op.parameters ?? {}) ? [key] : key.split('.');
      parameters = setAtPath(parameters, path, values[secretSlot(step, key)] ?? (isSecretFile(key) ? null : ''));
    }
    return { ...op, parameters: parameters as Record<string, unknown> };
  });
}
