// Which signature fields of a document are signed, and by which signature; which look each push button has.
import type { ButtonAppearance } from '../../documents/engine';
import type { FormFieldDescriptor } from './formModel';

export interface SignatureFacts {
  reason: string;
  /** The signing time as the PDF writes it (D:YYYYMMDDHHmmSS...), or empty. */
  time: string;
}

/**
 * Marks the signature fields as signed: when the document has as many signatures as signature fields, the field at
 * position i takes the signature at position i with its reason and time; otherwise every field counts as signed as
 * soon as the document has any signature (without a reason or time, which could belong to another field).
 */
export function pairSignatures(fields: FormFieldDescriptor[], signatures: SignatureFacts[]): FormFieldDescriptor[] {
  const signatureFields = fields.filter((f) => f.type === 'signature');
  if (signatureFields.length === 0 || signatures.length === 0) return fields;
  const paired = signatures.length === signatureFields.length;
  return fields.map((f) => {
    if (f.type !== 'signature') return f;
    const s = paired ? signatures[signatureFields.indexOf(f)] : undefined;
    return { ...f, signed: true, signedReason: s?.reason ?? '', signedTime: s ? pdfDate(s.time) : '' };
  });
}

/** A PDF date (D:YYYYMMDDHHmmSSOHH'mm) as an ISO time, or empty when it cannot be read. */
export function pdfDate(raw: string): string {
  const m = /^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?([Zz+-])?(\d{2})?'?(\d{2})?/.exec(raw.trim());
  if (!m) return '';
  const [, y, mo = '01', d = '01', h = '00', mi = '00', s = '00', sign, oh = '00', om = '00'] = m;
  const zone = !sign || sign.toUpperCase() === 'Z' ? 'Z' : `${sign}${oh}:${om}`;
  const date = new Date(`${y}-${mo}-${d}T${h}:${mi}:${s}${zone}`);
  return Number.isNaN(date.getTime()) ? '' : date.toISOString();
}

/**
 * Gives every push-button widget the rendered appearance of the same field on the same page, in the order the widgets
 * appear there; widgets without one stay as they are.
 */
export function pairButtonAppearances(fields: FormFieldDescriptor[], appearances: ButtonAppearance[]): FormFieldDescriptor[] {
  if (appearances.length === 0) return fields;
  return fields.map((f) => {
    if (f.type !== 'button') return f;
    const seen = new Map<number, number>();
    return {
      ...f,
      widgets: f.widgets.map((w) => {
        const k = seen.get(w.pageIndex) ?? 0;
        seen.set(w.pageIndex, k + 1);
        const look = appearances.filter((a) => a.fieldName === f.name && a.pageIndex === w.pageIndex)[k];
        return look ? { ...w, appearance: look } : w;
      }),
    };
  });
}
