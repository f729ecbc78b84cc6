export * from './toolCatalog';
export * from './toolAvailability';
export * from './buildToolRegistry';
export * from './endpointQueries';
export { ToolRegistryProvider, useToolRegistry, type ToolRegistryValue } from './ToolRegistryProvider';
export { useToolAvailability, type ToolAvailabilityView } from './useToolAvailability';
