import { seam } from '../app/seam';

// The desktop parts in the frame and provider tree.
/** The title strip is drawn by `NativeTitleBar`, which the sign-in gate wraps around every screen. */
export const DesktopTitleBar = seam('DesktopTitleBar');
export { NativeFileIntake } from './nativeFileIntake';
/** Offers a newer processing-server version at start (only with a configured information service). */
export { UpdateStartupPopup } from './update/UpdateStartupPopup';
