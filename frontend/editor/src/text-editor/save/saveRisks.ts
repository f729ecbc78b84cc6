import i18n from '../../app/i18n/instance';
import type { EditorDocument } from '../model/editorDocument';
import { signatureCount } from './pdfiumSave';

// What saving the edited copy unavoidably changes, listed for the user before the first save.

export interface SaveRisks {
  signatures: number;
  xfaForm: boolean;
  encrypted: boolean;
  droppedChars: string[];
}

export function saveRisks(doc: EditorDocument, droppedChars: readonly string[] = [...doc.droppedChars]): SaveRisks {
  const m = doc.module;
  const formType = m.FPDF_GetFormType(doc.docPtr);
  return {
    signatures: signatureCount(doc),
    xfaForm: formType === 2 || formType === 3,
    encrypted: m.FPDF_GetSecurityHandlerRevision(doc.docPtr) >= 0,
    droppedChars: [...droppedChars],
  };
}

export function isRisky(risks: SaveRisks): boolean {
  return risks.signatures > 0 || risks.xfaForm || risks.encrypted || risks.droppedChars.length > 0;
}

/** A key naming this exact set of risks, so a confirmation is not asked for twice. */
export function riskKey(risks: SaveRisks): string {
  return JSON.stringify([risks.signatures, risks.xfaForm, risks.encrypted, risks.droppedChars]);
}

/** The risks as the lines of the warning dialog, in their fixed order. */
export function riskLines(risks: SaveRisks): string[] {
  const t = i18n.t.bind(i18n);
  const lines: string[] = [];
  if (risks.signatures > 0) {
    const lead =
      risks.signatures === 1
        ? t('pdfTextEditor.saveRisk.signatureOne', 'This document carries a digital signature')
        : t('pdfTextEditor.saveRisk.signatureMany', { count: risks.signatures, defaultValue: 'This document carries {{count}} digital signatures' });
    lines.push(
      lead +
        t(
          'pdfTextEditor.saveRisk.signatureTail',
          '. Your changes are appended as a new revision, so the signed version stays verifiable, but the document will report as modified since it was signed.',
        ),
    );
  }
  if (risks.xfaForm) lines.push(t('pdfTextEditor.saveRisk.xfa', 'Interactive XFA form data may be lost.'));
  if (risks.encrypted) {
    // The engine writes an encrypted file's copy with the same security handler.
    lines.push(t('pdfTextEditor.saveRisk.encryptedKept', 'This PDF is encrypted; the saved copy stays encrypted with the same password and access restrictions.'));
  }
  if (risks.droppedChars.length) {
    const shown = risks.droppedChars.slice(0, 12).join(' ');
    const more = risks.droppedChars.length > 12 ? t('pdfTextEditor.saveRisk.more', { count: risks.droppedChars.length - 12, defaultValue: ' (+{{count}} more)' }) : '';
    lines.push(t('pdfTextEditor.saveRisk.dropped', { chars: shown, defaultValue: 'Some characters could not be embedded in any available font and were dropped: {{chars}}' }) + more);
  }
  return lines;
}
