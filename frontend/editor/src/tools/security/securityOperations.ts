// Passwords and permissions on the processing server: settings, request fields, run rules and failure texts.
import { formTool, toolHooks } from '../content/contentOperations';

export const PERMISSION_FLAGS = [
  'preventAssembly',
  'preventExtractContent',
  'preventExtractForAccessibility',
  'preventFillInForm',
  'preventModify',
  'preventModifyAnnotations',
  'preventPrinting',
  'preventPrintingFaithful',
] as const;
export type PermissionFlag = (typeof PERMISSION_FLAGS)[number];
export type Permissions = Record<PermissionFlag, boolean>;

export const defaultPermissions: Permissions = Object.fromEntries(PERMISSION_FLAGS.map((f) => [f, false])) as Permissions;

/** 40-bit keys are broken in minutes and are not offered; 128 stays readable for saved automations. */
export type KeyLength = 128 | 256;

export interface AddPasswordParameters {
  password: string;
  ownerPassword: string;
  keyLength: KeyLength;
  permissions: Permissions;
}

export const defaultAddPasswordParameters: AddPasswordParameters = {
  password: '',
  ownerPassword: '',
  keyLength: 256,
  permissions: defaultPermissions,
};

export interface ChangePermissionsParameters {
  permissions: Permissions;
}

export const defaultChangePermissionsParameters: ChangePermissionsParameters = { permissions: defaultPermissions };

export interface RemovePasswordParameters {
  password: string;
}

export const defaultRemovePasswordParameters: RemovePasswordParameters = { password: '' };

export const ADD_PASSWORD_ENDPOINT = '/api/v1/security/add-password';
export const REMOVE_PASSWORD_ENDPOINT = '/api/v1/security/remove-password';

const permissionFields = (p: Permissions): Record<string, unknown> => Object.fromEntries(PERMISSION_FLAGS.map((f) => [f, !!p[f]]));

/** An older automation may still hold 40: it is sent as the nearest key length still offered. */
const offeredKeyLength = (length: number): KeyLength => (length === 128 ? 128 : 256);

export const addPasswordToApiParams = (p: AddPasswordParameters): Record<string, unknown> => ({
  password: p.password,
  ownerPassword: p.ownerPassword,
  keyLength: offeredKeyLength(p.keyLength),
  ...permissionFields(p.permissions),
});

export const changePermissionsToApiParams = (p: ChangePermissionsParameters): Record<string, unknown> => permissionFields(p.permissions);

export const removePasswordToApiParams = (p: RemovePasswordParameters): Record<string, unknown> => ({ password: p.password });

export const validateRemovePassword = (p: RemovePasswordParameters): boolean => p.password !== '';

export const addPasswordOperationConfig = formTool<AddPasswordParameters>(
  'addPassword',
  ADD_PASSWORD_ENDPOINT,
  addPasswordToApiParams,
  defaultAddPasswordParameters,
);

export const changePermissionsOperationConfig = formTool<ChangePermissionsParameters>(
  'changePermissions',
  ADD_PASSWORD_ENDPOINT,
  changePermissionsToApiParams,
  defaultChangePermissionsParameters,
);

export const removePasswordOperationConfig = formTool<RemovePasswordParameters>(
  'removePassword',
  REMOVE_PASSWORD_ENDPOINT,
  removePasswordToApiParams,
  defaultRemovePasswordParameters,
  validateRemovePassword,
);

export const addPasswordHooks = toolHooks(addPasswordOperationConfig, 'add-password', (t) =>
  t('addPassword.error.failed', 'An error occurred while encrypting the PDF.'),
);
export const changePermissionsHooks = toolHooks(changePermissionsOperationConfig, 'add-password', (t) =>
  t('changePermissions.error.failed', 'An error occurred while changing PDF permissions.'),
);
export const removePasswordHooks = toolHooks(removePasswordOperationConfig, 'remove-password', (t) =>
  t('removePassword.error.failed', 'An error occurred while removing the password from the PDF.'),
);
