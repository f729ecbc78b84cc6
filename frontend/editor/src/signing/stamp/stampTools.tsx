// The three stamp tools: sign (with the signature wallet), add text and add image (with the stamp settings panel).
import { lazy } from 'react';
import { createStampTool } from './createStampTool';

const panels = {
  wallet: lazy(() => import('../wallet/SignatureWallet')),
  stamp: lazy(() => import('./StampSettingsPanel')),
};

export const SignTool = createStampTool(
  {
    toolId: 'sign',
    allowedSignatureSources: ['canvas', 'image', 'text', 'saved'],
    defaultSignatureSource: 'canvas',
    defaultSignatureType: 'canvas',
    enableApplyAction: true,
    enableSharedSigning: true,
    settingsPanel: 'wallet',
  },
  panels,
);

export const AddTextTool = createStampTool(
  { toolId: 'addText', allowedSignatureSources: ['text'], defaultSignatureSource: 'text', defaultSignatureType: 'text', enableApplyAction: true, settingsPanel: 'stamp' },
  panels,
);

export const AddImageTool = createStampTool(
  { toolId: 'addImage', allowedSignatureSources: ['image'], defaultSignatureSource: 'image', defaultSignatureType: 'image', enableApplyAction: true, settingsPanel: 'stamp' },
  panels,
);
