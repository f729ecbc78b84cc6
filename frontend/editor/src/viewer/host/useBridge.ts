import { useEffect } from 'react';
import { useViewer, type ViewerBridge, type ViewerSlot } from '../context';

/** Keeps one slot of the viewer context filled while `bridge` exists; empties it on unmount. */
export function useBridge(slot: ViewerSlot, bridge: ViewerBridge | null) {
  const { registerBridge } = useViewer();
  useEffect(() => {
    registerBridge(slot, bridge);
  }, [registerBridge, slot, bridge]);
  useEffect(() => () => registerBridge(slot, null), [registerBridge, slot]);
}
