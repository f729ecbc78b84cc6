// The toast functions, usable from any code (also before the toast provider has mounted).
export { showToast, updateToast, updateToastProgress, dismissToast } from './toastBridge';
export type {
  ToastAlertType,
  ToastLocation,
  ToastOptions,
  ToastProgressUnit,
  ToastUpdate,
  ToastInstance,
} from './types';
