// Onboarding and guided tours: the tours' workbench and settings actions in the provider tree, and the flow beside the page.
export { TourOrchestrationProvider, AdminTourOrchestrationProvider } from './TourOrchestration';
export { Onboarding } from './Onboarding';
