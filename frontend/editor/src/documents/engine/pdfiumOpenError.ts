import i18n from '../../app/i18n/instance';

/** The engine's open failure codes. */
export const PdfiumErrorCode = {
  Unknown: 1,
  Invalid: 2,
  Corrupted: 3,
  PasswordProtected: 4,
  UnsupportedSecurity: 5,
  PageLoadFailed: 6,
} as const;

/** The readable text of an engine open failure code, in the current language. */
export function pdfiumOpenErrorMessage(code: number): string {
  switch (code) {
    case PdfiumErrorCode.Unknown:
      return i18n.t('error.pdfOpen.unknown', 'Could not open the PDF (unknown error).');
    case PdfiumErrorCode.Invalid:
      return i18n.t('error.pdfOpen.invalid', 'This file is not a valid PDF or is corrupted.');
    case PdfiumErrorCode.Corrupted:
      return i18n.t('error.pdfOpen.corrupted', 'The PDF file is corrupted and could not be read.');
    case PdfiumErrorCode.PasswordProtected:
      return i18n.t('error.pdfOpen.passwordProtected', 'This PDF is password-protected.');
    case PdfiumErrorCode.UnsupportedSecurity:
      return i18n.t('error.pdfOpen.unsupportedSecurity', 'This PDF uses an unsupported security scheme.');
    case PdfiumErrorCode.PageLoadFailed:
      return i18n.t('error.pdfOpen.pageLoadFailed', 'A page in this PDF could not be loaded.');
    default:
      return i18n.t('error.pdfOpen.code', { code, defaultValue: 'Could not open the PDF (error {{code}}).' });
  }
}

/** A document that the engine could not open, with the engine's error code. */
export class PdfiumOpenError extends Error {
  readonly code: number;

  constructor(code: number) {
    super(pdfiumOpenErrorMessage(code));
    this.name = 'PdfiumOpenError';
    this.code = code;
  }
}

export function isPdfiumOpenError(error: unknown): error is PdfiumOpenError {
  return error instanceof PdfiumOpenError;
}
