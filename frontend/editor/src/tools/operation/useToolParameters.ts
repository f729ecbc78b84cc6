import { useCallback, useState } from 'react';

export interface ToolParametersConfig<P> {
  defaultParameters: P;
  /** The availability key of the tool's endpoint (not a path), or a function choosing it from the parameters. */
  endpointName: string | ((parameters: P) => string);
  validateFn?: (parameters: P) => boolean;
}

export interface ToolParametersHook<P> {
  parameters: P;
  setParameters: (next: P | ((previous: P) => P)) => void;
  updateParameter: <K extends keyof P>(key: K, value: P[K]) => void;
  resetParameters: () => void;
  validateParameters: () => boolean;
  getEndpointName: () => string;
}

/** The settings of one tool panel. */
export function useToolParameters<P>(config: ToolParametersConfig<P>): ToolParametersHook<P> {
  const { defaultParameters, endpointName, validateFn } = config;
  const [parameters, setParameters] = useState<P>(defaultParameters);
  const updateParameter = useCallback(<K extends keyof P>(key: K, value: P[K]) => {
    setParameters((previous) => ({ ...previous, [key]: value }));
  }, []);
  const resetParameters = useCallback(() => setParameters(defaultParameters), [defaultParameters]);
  const validateParameters = useCallback(() => (validateFn ? validateFn(parameters) : true), [validateFn, parameters]);
  const getEndpointName = useCallback(
    () => (typeof endpointName === 'function' ? endpointName(parameters) : endpointName),
    [endpointName, parameters],
  );
  return { parameters, setParameters, updateParameter, resetParameters, validateParameters, getEndpointName };
}
