import { lazy, Suspense, type ComponentProps } from 'react';
import { seam } from '../app/seam';

// The desktop parts in the frame and provider tree.
/** The title strip is drawn by `NativeTitleBar`, which the sign-in gate wraps around every screen. */
export const DesktopTitleBar = seam('DesktopTitleBar');
export { NativeFileIntake } from './nativeFileIntake';
const UpdatePopup = lazy(() => import('./update/UpdateStartupPopup').then((m) => ({ default: m.UpdateStartupPopup })));

/**
 * Offers a newer processing-server version at start (only with a configured information service). It asks well
 * after the first view, so its code loads apart from the interface's launch scripts.
 */
export function UpdateStartupPopup(props: ComponentProps<typeof UpdatePopup>) {
  return (
    <Suspense fallback={null}>
      <UpdatePopup {...props} />
    </Suspense>
  );
}
