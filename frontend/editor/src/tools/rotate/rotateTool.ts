// Turning every page by a multiple of 90 degrees.
import { useMemo } from 'react';
import { defineServerTool } from '../shared/serverTool';

export interface RotateParameters {
  angle: number;
}

export const normalizeAngle = (angle: number) => ((angle % 360) + 360) % 360;

export const rotateTool = defineServerTool<RotateParameters>({
  id: 'rotate',
  endpoint: '/api/v1/general/rotate-pdf',
  endpointName: 'rotate-pdf',
  defaultParameters: { angle: 0 },
  toApiParams: (p) => ({ angle: normalizeAngle(p.angle) }),
  validate: (p) => Number.isFinite(p.angle) && p.angle % 90 === 0,
  errorText: (t) => t('rotate.error.failed', 'An error occurred while rotating the PDF.'),
});

/** The rotate parameters with turns by a quarter and whether the pages would change at all. */
export function useRotateParameters() {
  const params = rotateTool.useParameters();
  const { parameters, updateParameter } = params;
  return useMemo(
    () => ({
      ...params,
      rotateClockwise: () => updateParameter('angle', normalizeAngle(parameters.angle + 90)),
      rotateAnticlockwise: () => updateParameter('angle', normalizeAngle(parameters.angle - 90)),
      hasRotation: normalizeAngle(parameters.angle) !== 0,
    }),
    [params, parameters.angle, updateParameter],
  );
}
