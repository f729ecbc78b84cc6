import { seam } from '../app/seam';

// Seam of the viewer in the provider tree; replaced by the real viewer context.
export const ViewerProvider = seam('ViewerProvider');
