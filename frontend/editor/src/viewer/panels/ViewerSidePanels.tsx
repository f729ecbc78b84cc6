import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { showToast } from '../../app/toast';
import { useAllFiles, useFileManagement, type VantorelFile } from '../../documents';
import { useViewer } from '../context';
import { extensionOf, isViewable, mimeTypeFor } from '../previews/previewModel';
import { AttachmentsPanel, type PortfolioSession } from './AttachmentsPanel';
import { BookmarksPanel } from './BookmarksPanel';
import { CommentsPanel } from './CommentsPanel';
import { LayersPanel, useDocumentLayers } from './LayersPanel';
import { panelRightOffsets } from './panelsModel';
import { readPortfolio, type Portfolio, type PortfolioMember } from './pdfStructures';
import { ThumbnailsPanel } from './ThumbnailsPanel';
import './panels.css';

const isPdfFile = (file: File) => file.type === 'application/pdf' || extensionOf(file.name) === 'pdf';

/** Portfolios read so far, by file id. */
const portfolios = new Map<string, Promise<Portfolio | null>>();

function portfolioOf(file: VantorelFile): Promise<Portfolio | null> {
  let found = portfolios.get(file.fileId);
  if (!found) {
    found = file.arrayBuffer().then(readPortfolio).catch(() => null);
    portfolios.set(file.fileId, found);
  }
  return found;
}

function download(bytes: Uint8Array, name: string) {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mimeTypeFor(name) }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name || 'attachment';
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

interface Session {
  portfolioId: string;
  portfolio: Portfolio;
  /** Member index → the workbench file it was imported as. */
  imported: Map<number, string>;
}

/** A PDF portfolio shown in the viewer, kept while its members are shown. */
function usePortfolioSession(shown: File | null, isPreview: boolean): PortfolioSession | null {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { fileIds } = useAllFiles();
  const { addFiles } = useFileManagement();
  const [session, setSession] = useState<Session | null>(null);
  const opened = useRef(new Set<string>());
  const importing = useRef(0);
  const shownId = !isPreview && shown && 'fileId' in shown ? (shown as VantorelFile).fileId : null;

  useEffect(() => {
    // A member being imported may be shown before its import is recorded: the session stays meanwhile.
    if (session && (importing.current > 0 || session.portfolioId === shownId || (shownId && [...session.imported.values()].includes(shownId)))) return;
    if (!shownId || !shown || !isPdfFile(shown)) return setSession(null);
    let cancelled = false;
    void portfolioOf(shown as VantorelFile).then((portfolio) => {
      if (cancelled) return;
      if (!portfolio) return setSession(null);
      setSession({ portfolioId: shownId, portfolio, imported: new Map() });
      // The member list opens by itself the first time the portfolio is shown.
      if (!opened.current.has(shownId)) {
        opened.current.add(shownId);
        if (!viewer.isAttachmentSidebarVisible) viewer.toggleAttachmentSidebar();
      }
    });
    return () => {
      cancelled = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shownId]);

  return useMemo(() => {
    if (!session) return null;
    const bytesOf = (member: PortfolioMember) => {
      const bytes = session.portfolio.read(member.index);
      if (!bytes) showToast({ alertType: 'error', title: t('viewer.panels.memberUnreadable', 'This file could not be read from the portfolio.') });
      return bytes;
    };
    const importMember = async (member: PortfolioMember) => {
      const existing = session.imported.get(member.index);
      if (existing && fileIds.includes(existing)) return viewer.setActiveFileId(existing);
      const bytes = bytesOf(member);
      if (!bytes) return;
      importing.current += 1;
      try {
        const [added] = await addFiles([new File([bytes as BlobPart], member.name || 'attachment', { type: member.mimeType || mimeTypeFor(member.name) })]);
        if (!added) throw new Error('not added');
        session.imported.set(member.index, added.fileId);
        viewer.setActiveFileId(added.fileId);
      } catch (error) {
        console.error('[Portfolio] Could not add the member:', error);
        showToast({ alertType: 'error', title: t('viewer.panels.memberNotAdded', 'This file could not be added to your workspace.') });
      } finally {
        importing.current -= 1;
      }
    };
    return {
      members: session.portfolio.members,
      importMember: (member) => void importMember(member),
      open: (member) => {
        if (isViewable(member.name, member.mimeType)) return void importMember(member);
        const bytes = bytesOf(member);
        if (bytes) download(bytes, member.name);
      },
    };
  }, [session, fileIds, addFiles, viewer, t]);
}

/** The side panels of the viewer at the right of the page area, stacked in their fixed order. */
export function ViewerSidePanels({ shown, documentKey, isPreview, isPdf }: { shown: File | null; documentKey: string | null; isPreview: boolean; isPdf: boolean }) {
  const viewer = useViewer();
  const portfolio = usePortfolioSession(shown, isPreview);
  const layers = useDocumentLayers(isPdf ? shown : null, isPdf ? documentKey : null);
  const offsets = panelRightOffsets({
    thumbnails: viewer.isThumbnailSidebarVisible && isPdf,
    bookmarks: viewer.isBookmarkSidebarVisible && isPdf,
    attachments: viewer.isAttachmentSidebarVisible && (isPdf || !!portfolio),
    layers: viewer.isLayerSidebarVisible && isPdf,
    comments: viewer.isCommentsSidebarVisible && isPdf,
  });
  const pdfKey = isPdf ? documentKey : null;
  return (
    <>
      {offsets.thumbnails !== undefined && pdfKey && <ThumbnailsPanel documentKey={pdfKey} right={offsets.thumbnails} />}
      {offsets.bookmarks !== undefined && <BookmarksPanel documentKey={pdfKey} right={offsets.bookmarks} file={isPreview ? null : shown} />}
      {offsets.attachments !== undefined && <AttachmentsPanel documentKey={pdfKey} right={offsets.attachments} portfolio={portfolio} />}
      {offsets.layers !== undefined && <LayersPanel file={shown} layers={layers} right={offsets.layers} />}
      {offsets.comments !== undefined && <CommentsPanel right={offsets.comments} />}
    </>
  );
}
