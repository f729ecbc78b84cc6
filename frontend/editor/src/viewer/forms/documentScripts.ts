// Scripts that documents attach to form buttons: refused when they name anything of the page, otherwise run in a
// sandboxed frame without our origin, inside a worker that is ended after a time limit. Only the calls of the
// `app`, `doc` and `event` objects come back, as messages, and only those listed here do anything.

const SUSPICIOUS = [
  'window',
  'document',
  'fetch',
  'xmlhttprequest',
  'websocket',
  'worker',
  'eval',
  'settimeout',
  'setinterval',
  'function',
  'constructor',
  '__proto__',
  'prototype',
  'globalthis',
  'import',
  'require',
];

export function isSuspiciousScript(script: string): boolean {
  const lower = script.toLowerCase();
  return SUSPICIOUS.some((word) => lower.includes(word));
}

/** What a document script may ask of the viewer. */
export interface ScriptHandlers {
  print(): void;
  saveCopy(): void;
  resetForm(): void;
  /** Submits the form; without a URL the filled form is kept as a copy. */
  submitForm(url: string | null): void;
  openUrl(url: string): void;
}

export type ScriptOutcome = 'blocked' | 'ok' | 'error' | 'timeout';

export const SCRIPT_TIME_LIMIT_MS = 1500;

/** Calls a script may make in one run before the sandbox ends it. */
export const SCRIPT_CALL_LIMIT = 100;

/** What a call asks the user for: each kind is shown at most once per run. */
type DialogKind = 'print' | 'alert' | 'save' | 'address';

/**
 * The dialogs one run has already shown. A script that asks again (a loop of `getURL` or `print`) has the further
 * calls dropped and logged, so it cannot flood the window with dialogs.
 */
export class ScriptRunBudget {
  private readonly shown = new Set<DialogKind>();

  take(kind: DialogKind, name: string): boolean {
    if (!this.shown.has(kind)) {
      this.shown.add(kind);
      return true;
    }
    console.warn('[PDF JS] Call dropped: one dialog of this kind per run:', name);
    return false;
  }
}

/** Carries out one call that came back from the sandbox; without a budget every call is carried out. */
export function dispatchScriptCall(name: string, args: readonly (string | null)[], handlers: ScriptHandlers, budget?: ScriptRunBudget): void {
  const allowed = (kind: DialogKind) => !budget || budget.take(kind, name);
  switch (name) {
    case 'app.print':
    case 'doc.print':
      if (allowed('print')) handlers.print();
      return;
    case 'app.alert':
      if (allowed('alert')) console.info('[PDF JS] alert:', args[0] ?? '');
      return;
    case 'app.execMenuItem':
      if (args[0] === 'Print') {
        if (allowed('print')) handlers.print();
      } else if (args[0] === 'Save') {
        if (allowed('save')) handlers.saveCopy();
      } else if (args[0] !== 'Close') console.debug('[PDF JS] unhandled menu item:', args[0]);
      return;
    case 'doc.save':
    case 'doc.saveAs':
      if (allowed('save')) handlers.saveCopy();
      return;
    case 'doc.submitForm':
      if (allowed(args[0] ? 'address' : 'save')) handlers.submitForm(args[0] ?? null);
      return;
    case 'doc.resetForm':
      handlers.resetForm();
      return;
    case 'doc.getURL':
      if (args[0] && allowed('address')) handlers.openUrl(args[0]);
      return;
    default:
      console.debug('[PDF JS] unsupported call ignored:', name);
  }
}

const sandboxUrl = () => `${import.meta.env.BASE_URL ?? '/'}form-script-sandbox.html`;

/** Runs a document script in the sandbox; resolves when it ended, failed or ran out of time. */
export function runDocumentScript(script: string, handlers: ScriptHandlers, timeoutMs = SCRIPT_TIME_LIMIT_MS): Promise<ScriptOutcome> {
  if (isSuspiciousScript(script)) {
    console.warn('[PDF JS] Execution blocked: Script contains suspicious keyword');
    return Promise.resolve('blocked');
  }
  return new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.setAttribute('aria-hidden', 'true');
    frame.setAttribute('data-testid', 'form-script-sandbox');
    frame.style.display = 'none';
    const budget = new ScriptRunBudget();
    let started = 0;
    let settled = false;
    const end = (outcome: ScriptOutcome, detail?: string) => {
      if (settled) return;
      settled = true;
      window.removeEventListener('message', onMessage);
      clearTimeout(backstop);
      frame.remove();
      if (outcome === 'timeout') console.warn('[PDF JS] Script stopped: it ran too long');
      if (outcome === 'error') console.warn('[PDF JS] Script failed:', detail ?? '');
      resolve(outcome);
    };
    const onMessage = (event: MessageEvent) => {
      // Only the frame made here speaks, and it has no origin of its own.
      if (event.source !== frame.contentWindow || event.origin !== 'null') return;
      const data = event.data as { type?: string; name?: unknown; args?: unknown; status?: unknown; message?: unknown } | null;
      if (!data || typeof data !== 'object') return;
      if (data.type === 'ready') {
        started = Date.now();
        frame.contentWindow?.postMessage({ type: 'run', script, timeoutMs, callLimit: SCRIPT_CALL_LIMIT }, '*');
      } else if (data.type === 'call' && typeof data.name === 'string' && Array.isArray(data.args)) {
        // A dialog holds this thread; calls queued behind it after the time limit end the run instead.
        if (started && Date.now() - started > timeoutMs) return end('timeout');
        dispatchScriptCall(data.name, data.args.map((a) => (typeof a === 'string' ? a : null)), handlers, budget);
      } else if (data.type === 'done') {
        const status = data.status === 'timeout' || data.status === 'error' ? data.status : 'ok';
        end(status, typeof data.message === 'string' ? data.message : undefined);
      }
    };
    // Should the frame itself hang, it is taken away.
    const backstop = setTimeout(() => end('timeout'), timeoutMs + 3000);
    window.addEventListener('message', onMessage);
    frame.src = sandboxUrl();
    document.body.appendChild(frame);
  });
}
