import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useFileState } from '../../documents/fileContext/hooks';
import { useViewerOptional } from '../../viewer/context/ViewerContext';
import { useNavigationActions, useNavigationState } from './NavigationContext';
import { isViewRestoreInProgress } from '../../documents/session/sessionRecord';
import { onHandedCopy } from '../../app/sync/NativeIntakeBridge';
import { reachableView, switchForAddress, switchForFileCount, switchForShownFile } from './autoSwitch';

/** The switches the workbench makes by itself: on added files, on the Files and signing addresses, and back. */
export function useWorkbenchAutoSwitch({ readerMode = false }: { readerMode?: boolean } = {}) {
  const { state: fileState } = useFileState();
  const count = fileState.files.ids.length;
  const { workbench, selectedTool } = useNavigationState();
  const nav = useNavigationActions();
  const viewer = useViewerOptional();
  const location = useLocation();
  const navigate = useNavigate();

  const previousCount = useRef(count);
  useEffect(() => {
    const change = switchForFileCount(previousCount.current, count, workbench, selectedTool, isViewRestoreInProgress());
    previousCount.current = count;
    if (!change) return;
    nav.setWorkbench(reachableView(change.workbench));
    if (change.activeIndex !== undefined) viewer?.setActiveFileIndex(change.activeIndex);
    // Only a change of the count switches views.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [count]);

  // An open file handed over again comes on screen as a newly added one would.
  const latest = useRef({ ids: fileState.files.ids, workbench, selectedTool });
  latest.current = { ids: fileState.files.ids, workbench, selectedTool };
  useEffect(
    () =>
      onHandedCopy((fileId) => {
        const { ids, workbench: view, selectedTool: tool } = latest.current;
        const change = switchForShownFile(ids.indexOf(fileId), view, tool);
        if (!change) return;
        if (change.workbench !== view) nav.setWorkbench(reachableView(change.workbench));
        if (change.activeIndex !== undefined) viewer?.setActiveFileIndex(change.activeIndex);
      }),
    [nav, viewer],
  );

  // Address to view, when the pathname differs from the one last used.
  useEffect(() => {
    if (nav.lastViewPathRef.current === location.pathname) return;
    nav.lastViewPathRef.current = location.pathname;
    const change = switchForAddress(location.pathname, workbench, count);
    if (!change) return;
    // Leaving the Files page or signing workspace for the workbench waits while a session restore sets the view.
    const toFilesOrSigning = change.workbench === 'myFiles' || change.workbench === 'signing';
    if (!toFilesOrSigning && isViewRestoreInProgress()) return;
    if (change.clearTool) nav.setSelectedTool(null);
    nav.setWorkbench(reachableView(change.workbench));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [location.pathname]);

  // View to address: the Files page has its own address.
  const previousWorkbench = useRef(workbench);
  useEffect(() => {
    const left = previousWorkbench.current;
    previousWorkbench.current = workbench;
    if (workbench === 'myFiles' && !location.pathname.startsWith('/files')) {
      nav.lastViewPathRef.current = '/files';
      navigate('/files');
    } else if (left === 'myFiles' && workbench !== 'myFiles' && location.pathname.startsWith('/files') && !readerMode) {
      nav.lastViewPathRef.current = '/';
      navigate('/');
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [workbench]);
}
