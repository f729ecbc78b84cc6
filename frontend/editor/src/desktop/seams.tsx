import { seam } from '../app/seam';

// Seams of the desktop bridge in the frame and provider tree; replaced by the real components.
/** The window's title bar drawn by the page. */
export const DesktopTitleBar = seam('DesktopTitleBar');
/** Receives files the shell opens and hands them to the file context. */
export const NativeFileIntake = seam('NativeFileIntake');
/** Offers a pending update at start. */
export const UpdateStartupPopup = seam('UpdateStartupPopup');
