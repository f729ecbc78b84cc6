export { apiClient, type ApiRequestOptions, type ApiResponse, type ResponseType } from './apiClient';
export { ApiError, isApiError } from './ApiError';
export { objectToFormData } from './formData';
export { getFilenameFromHeaders, createFileFromApiResponse, processResponse, type ResponseHandler } from './responses';
export { extractErrorMessage, handle422FileErrors, passwordErrorMessage, isCancellation } from './errorMessages';
export { httpErrorHandler, MARK_ERROR_EVENT } from './httpErrorHandler';
export { reportFileRunFailure, reportRemovedFiles } from './reports';
export { getBrowserId } from './browserId';
