import { seam } from '../app/seam';

// Seams of signing, forms, redaction and annotation in the provider tree.
export const SignatureProvider = seam('SignatureProvider');
export const SigningOverlayProvider = seam('SigningOverlayProvider');
export { RedactionProvider } from './redaction/RedactionProvider';
export const FormFillProvider = seam('FormFillProvider');
export const AnnotationProvider = seam('AnnotationProvider');
