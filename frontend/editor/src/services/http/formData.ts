/** Files above this size are sent as they are instead of being copied into memory first. */
export const STABLE_COPY_LIMIT_BYTES = 256 * 1024 * 1024;

function appendScalar(form: FormData, name: string, value: unknown): void {
  if (value === null || value === undefined) return;
  if (typeof value === 'string') form.append(name, value);
  else if (typeof value === 'number' || typeof value === 'boolean') form.append(name, String(value));
  else if (value instanceof Blob) form.append(name, value);
  else {
    throw new Error(
      `objectToFormData: field "${name}" has an unsupported value of type "${typeof value}"; expected a string, number, boolean, or File.`,
    );
  }
}

/**
 * Builds a tool request body: lists become repeated fields, numbers and booleans their text, files file
 * parts; null and undefined are left out. `extra` entries are appended as they are.
 */
export function objectToFormData(params: Record<string, unknown>, extra?: Record<string, unknown>): FormData {
  const form = new FormData();
  for (const [name, value] of Object.entries(params)) {
    if (Array.isArray(value)) for (const item of value) appendScalar(form, name, item);
    else appendScalar(form, name, value);
  }
  if (extra) {
    for (const [name, value] of Object.entries(extra)) {
      if (value === undefined) continue;
      const items = Array.isArray(value) ? value : [value];
      for (const item of items) {
        if (item === undefined) continue;
        if (item instanceof Blob) form.append(name, item);
        else form.append(name, String(item));
      }
    }
  }
  return form;
}

/**
 * A copy of a form whose file parts are read into memory, so the request stays valid when the user's
 * file changes or moves while it is under way. Big or unreadable files are passed as they are.
 */
export async function withStableFileCopies(form: FormData): Promise<FormData> {
  const entries = [...form.entries()];
  if (!entries.some(([, value]) => value instanceof File)) return form;
  const copy = new FormData();
  for (const [name, value] of entries) {
    if (value instanceof File && value.size <= STABLE_COPY_LIMIT_BYTES) {
      try {
        const bytes = await value.arrayBuffer();
        copy.append(name, new File([bytes], value.name, { type: value.type, lastModified: value.lastModified }));
        continue;
      } catch {
        // keep the original part; the request will tell whether it can still be read
      }
    }
    copy.append(name, value);
  }
  return copy;
}

/** The file parts of a form whose first byte can no longer be read. */
export async function unreadableFileParts(form: FormData): Promise<File[]> {
  const unreadable: File[] = [];
  for (const value of form.values()) {
    if (!(value instanceof File)) continue;
    try {
      await value.slice(0, 1).arrayBuffer();
    } catch {
      unreadable.push(value);
    }
  }
  return unreadable;
}
