// Which signature fields of a document are signed, and by which signature.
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
