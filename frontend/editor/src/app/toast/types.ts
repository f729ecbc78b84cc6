import type { ReactNode } from 'react';

export type ToastAlertType = 'success' | 'error' | 'warning' | 'neutral';

export type ToastLocation = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right' | 'bottom-center';

/**
 * How a progress number is read.
 * - "percent": the number is a percentage (1 means 1 %);
 * - "fraction": the number is a share of the whole (1 means done);
 * - "auto" (the default): values up to 1 are a fraction, larger ones a percentage. This cannot tell
 *   "1 %" from "done"; callers that report percentages should say "percent".
 */
export type ToastProgressUnit = 'auto' | 'percent' | 'fraction';

/** What a caller passes to showToast. */
export interface ToastOptions {
  alertType?: ToastAlertType;
  title?: string;
  body?: ReactNode;
  /** A caller-chosen id; a toast with its own id is never merged with another. */
  id?: string;
  location?: ToastLocation;
  durationMs?: number;
  isPersistentPopup?: boolean;
  expandable?: boolean;
  buttonText?: string;
  buttonCallback?: () => void;
  progressBarPercentage?: number;
  /** The unit of progressBarPercentage (default "auto"). */
  progressUnit?: ToastProgressUnit;
  icon?: ReactNode;
  glowColor?: string;
}

/** Changes accepted by updateToast: any option except the id. */
export type ToastUpdate = Omit<ToastOptions, 'id'> & { isExpanded?: boolean };

/** A toast as the provider holds it. */
export interface ToastInstance {
  id: string;
  alertType: ToastAlertType;
  title: string;
  body?: ReactNode;
  location: ToastLocation;
  durationMs: number;
  isPersistentPopup: boolean;
  expandable: boolean;
  isExpanded: boolean;
  buttonText?: string;
  buttonCallback?: () => void;
  /** The normalised percentage 0..100, or undefined for no progress bar. */
  progress?: number;
  justCompleted: boolean;
  createdAt: number;
  /** How many equal toasts this one stands for; absent means 1. */
  count?: number;
  icon?: ReactNode;
  glowColor?: string;
  /** True when the caller chose the id (such toasts are never merged). */
  hasOwnId: boolean;
}

export const TOAST_DEFAULT_DURATION_MS = 6000;
export const TOAST_TOGGLE_EVENT = 'toast:toggle';
