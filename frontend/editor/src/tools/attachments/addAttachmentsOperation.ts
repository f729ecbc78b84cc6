// Manage Attachments as an operation (what Automate runs): it adds the chosen files to each PDF.
import { objectToFormData } from '../../services/http';
import { singleFile } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';

export interface AddAttachmentsParameters {
  attachments: File[];
  convertToPdfA3b: boolean;
}

export const defaultAddAttachmentsParameters: AddAttachmentsParameters = { attachments: [], convertToPdfA3b: false };

export const ADD_ATTACHMENTS_ENDPOINT = '/api/v1/misc/add-attachments';

export const validateAddAttachmentsParameters = (p: AddAttachmentsParameters) => p.attachments.length > 0;

export const addAttachmentsOperationConfig = singleFile<AddAttachmentsParameters>({
  operationType: 'addAttachments',
  endpoint: ADD_ATTACHMENTS_ENDPOINT,
  defaultParameters: defaultAddAttachmentsParameters,
  validateParams: validateAddAttachmentsParameters,
  toApiParams: (p) => ({ convertToPdfA3b: p.convertToPdfA3b }),
  buildFormData: (p, file) =>
    objectToFormData({ convertToPdfA3b: p.convertToPdfA3b }, { fileInput: file, attachments: p.attachments }),
});

export function useAddAttachmentsParameters() {
  return useToolParameters<AddAttachmentsParameters>({
    defaultParameters: defaultAddAttachmentsParameters,
    endpointName: 'add-attachments',
    validateFn: validateAddAttachmentsParameters,
  });
}

/** The runner of the panel: the manager saves through its own requests, so this one only scopes the files. */
export function useAddAttachmentsOperation() {
  return useToolOperation<AddAttachmentsParameters>(addAttachmentsOperationConfig);
}
