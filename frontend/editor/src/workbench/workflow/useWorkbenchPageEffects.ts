import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { useViewerOptional } from '../../viewer/context/ViewerContext';
import { useToolWorkflow } from './ToolWorkflowContext';
import { applyPageMeta, buildPageMeta, restorePageMeta, snapshotPageMeta, type PageMetaSnapshot } from '../routes/pageMeta';

export const DEFAULT_APP_NAME = 'Ludrin Rivor';
/** Set by another page to open the reader once the workbench mounts. */
export const OPEN_READER_FLAG = 'vantorelpdf.openReaderOnMount';

let pageMetaBeforeWorkbench: PageMetaSnapshot | null = null;

/** Reader mode and its address, Ctrl/Cmd+F in reader mode, and the page title with its description. */
export function useWorkbenchPageEffects() {
  const { t, i18n } = useTranslation();
  const { readerMode, setReaderMode, selectedTool } = useToolWorkflow();
  const { config } = useAppConfig();
  const viewer = useViewerOptional();
  const location = useLocation();
  const navigate = useNavigate();

  // A request from another page to open the reader.
  useEffect(() => {
    if (sessionStorage.getItem(OPEN_READER_FLAG) === null) return;
    sessionStorage.removeItem(OPEN_READER_FLAG);
    setReaderMode(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Reader mode to address, and address to reader mode.
  const lastPath = useRef(location.pathname);
  useEffect(() => {
    if (readerMode && !location.pathname.startsWith('/reader')) navigate('/reader', { replace: location.pathname === '/' });
    // Leaving the reader for another tool: that tool's own address is written by the address sync.
    else if (!readerMode && location.pathname.startsWith('/reader') && (selectedTool === null || selectedTool.id === 'read')) navigate('/');
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readerMode]);
  useEffect(() => {
    if (lastPath.current === location.pathname) return;
    lastPath.current = location.pathname;
    const wanted = location.pathname.startsWith('/reader');
    if (wanted !== readerMode) setReaderMode(wanted);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [location.pathname]);

  // In reader mode the viewer's own search replaces the browser's.
  useEffect(() => {
    if (!readerMode) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key.toLowerCase() !== 'f' || !(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
      if (event.target instanceof Element && event.target.closest('[role="dialog"]')) return;
      event.preventDefault();
      viewer?.searchInterfaceActions.open();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [readerMode, viewer]);

  // Title, description and preview tags, restored when the workbench goes away: to what the page had before the
  // workbench first wrote them, also when the workbench mounts again meanwhile.
  useEffect(() => {
    pageMetaBeforeWorkbench ??= snapshotPageMeta();
    const previous = pageMetaBeforeWorkbench;
    return () => restorePageMeta(previous);
  }, []);
  const appName = typeof config?.appNameNavbar === 'string' ? config.appNameNavbar : undefined;
  const baseUrl = typeof config?.baseUrl === 'string' ? config.baseUrl : undefined;
  useEffect(() => {
    applyPageMeta(
      buildPageMeta({
        appName: appName?.trim() || DEFAULT_APP_NAME,
        language: i18n.language || 'en-US',
        base: (baseUrl || window.location.origin).replace(/\/$/, ''),
        pathname: location.pathname,
        tool: selectedTool,
        appDescription: t('app.description', 'A free, private PDF editor you can run on any infrastructure.'),
      }),
    );
  }, [appName, baseUrl, selectedTool, location.pathname, t, i18n.language]);
}
