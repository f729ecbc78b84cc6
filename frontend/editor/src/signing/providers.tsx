import { seam } from '../app/seam';

export { SignatureProvider } from './state/SignatureProvider';

// Seams of signing, forms, redaction and annotation in the provider tree.
export { SigningOverlayProvider } from './shared/SigningOverlayProvider';
export { RedactionProvider } from './redaction/RedactionProvider';
export { AnnotationProvider } from './annotation/AnnotationProvider';
export { FormFillProvider } from './forms/FormFillProvider';
