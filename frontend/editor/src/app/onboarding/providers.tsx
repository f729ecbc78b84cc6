import { seam } from '../seam';

// Seams of onboarding and guided tours; replaced by the real tour orchestration.
export const TourOrchestrationProvider = seam('TourOrchestrationProvider');
export const AdminTourOrchestrationProvider = seam('AdminTourOrchestrationProvider');
/** The onboarding flow and tours running beside the page content. */
export const Onboarding = seam('Onboarding');
