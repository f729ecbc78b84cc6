// What the provider tree takes from the tools: the built tools, handed to the workbench's registry, and the runner's
// bridge to the running app.
export { builtTools } from './builtTools';
export { ToolRunnerBridge } from './operation/ToolRunnerBridge';
