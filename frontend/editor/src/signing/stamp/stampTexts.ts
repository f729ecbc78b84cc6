import type { TFunction } from 'i18next';

// The texts of the stamp settings panel, looked up under the tool's own scope.

export function stampTexts(t: TFunction, scope: string) {
  if (scope === 'addImage')
    return {
      createDesc: t('addImage.step.createDesc', 'Choose how you want to create the signature'),
      place: t('addImage.step.place', 'Place & save'),
      placeDesc: t('addImage.step.placeDesc', 'Position the signature on your PDF'),
      pause: t('addImage.mode.pause', 'Pause placement'),
      resume: t('addImage.mode.resume', 'Resume placement'),
      placingTitle: t('addImage.instructions.title', 'How to add your signature'),
      pausedTitle: t('addImage.instructions.paused', 'Placement paused'),
      resumeHint: t('addImage.instructions.resumeHint', 'Resume placement to click and add your signature.'),
      noContent: t('addImage.instructions.noSignature', 'Create a signature above to enable placement tools.'),
      apply: t('addImage.applySignatures', 'Apply Signatures'),
      placing: t('addImage.instructions.image', 'After uploading your signature image, click anywhere on the PDF to place it.'),
      previewAlt: t('addImage.image.previewAlt', 'Current image signature'),
    };
  return {
      createDesc: t('addText.step.createDesc', 'Choose how you want to create the signature'),
      place: t('addText.step.place', 'Place & save'),
      placeDesc: t('addText.step.placeDesc', 'Position the signature on your PDF'),
      pause: t('addText.mode.pause', 'Pause placement'),
      resume: t('addText.mode.resume', 'Resume placement'),
      placingTitle: t('addText.instructions.title', 'How to add your signature'),
      pausedTitle: t('addText.instructions.paused', 'Placement paused'),
      resumeHint: t('addText.instructions.resumeHint', 'Resume placement to click and add your signature.'),
      noContent: t('addText.instructions.noSignature', 'Create a signature above to enable placement tools.'),
      apply: t('addText.applySignatures', 'Apply Signatures'),
      placing: t('addText.instructions.text', 'After entering your name above, click anywhere on the PDF to place your signature.'),
      previewAlt: '',
  };
}
