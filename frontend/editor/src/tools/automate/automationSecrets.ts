// Secret settings (passwords, PINs, keystores) never leave memory: a stored or exported automation keeps
// only the names of the settings that held one, and the run asks for their values again.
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

/** A step without its secret values; the names of the settings that held one become its marker. */
export function withoutSecrets(step: AutomationOperation): AutomationOperation {
  const parameters: Record<string, unknown> = {};
  const secrets = new Set(step.secretParameters ?? []);
  for (const [key, value] of Object.entries(step.parameters ?? {})) {
    if (isSecretParameter(key, value)) {
      parameters[key] = emptyOf(value);
      if (filled(value)) secrets.add(key);
    } else {
      parameters[key] = value;
    }
  }
  const out: AutomationOperation = { operation: step.operation, parameters };
  if (secrets.size > 0) out.secretParameters = [...secrets];
  return out;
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
    const parameters = { ...op.parameters };
    for (const key of op.secretParameters) parameters[key] = values[secretSlot(step, key)] ?? (isSecretFile(key) ? null : '');
    return { ...op, parameters };
  });
}
