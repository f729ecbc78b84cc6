// The viewer for a document that is shown, not edited: the engine, its page overlays and its page toolbar, with the
// signature previews following the signing workspace's overlay. Nothing here writes a version or guards navigation.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ViewerToolbar } from '../controls/ViewerToolbar';
import { ViewerTools } from '../overlays/ViewerTools';
import { EditSession, EditSessionContext, type EditSessionValue } from './editSession';
import { EmbedPdfViewer, type ViewerDocument } from './EmbedPdfViewer';
import '../controls/controls.css';

let nextLoad = 1;

export default function OverlayViewer({ file, name = 'document.pdf' }: { file: Blob; name?: string }) {
  const { t } = useTranslation();
  const [doc, setDoc] = useState<ViewerDocument | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [session] = useState(() => new EditSession());
  const editValue = useMemo<EditSessionValue>(() => ({ session, selectedToolId: null }), [session]);
  const sectionRef = useRef<HTMLElement | null>(null);

  useEffect(() => {
    let live = true;
    setFailed(null);
    file.arrayBuffer().then(
      // Each document is a root of its own: the signed document is another file, not a version to carry a view to.
      (bytes) => {
        if (!live) return;
        const id = `overlay-${nextLoad++}`;
        setDoc({ id, name, bytes, root: id });
      },
      (error: unknown) => live && setFailed(error instanceof Error ? error.message : String(error)),
    );
    return () => {
      live = false;
    };
  }, [file, name]);

  const shown = useMemo(() => ({ fileKey: doc?.root ?? null, file }), [doc?.root, file]);
  let body;
  if (failed) body = <div className="viewer-message" role="alert">{failed}</div>;
  else if (!doc) body = <div className="viewer-message" role="status">{t('viewer.loadingDocument', 'Loading document...')}</div>;
  else
    body = (
      <EditSessionContext.Provider value={editValue}>
        <EmbedPdfViewer doc={doc} />
      </EditSessionContext.Provider>
    );
  return (
    <section ref={sectionRef} className="viewer" data-testid="viewer" aria-label={t('viewer.label', 'Viewer')} data-toolbar={!!doc || undefined}>
      <ViewerTools shown={shown} followsSigningOverlay>
        {body}
      </ViewerTools>
      {doc && <ViewerToolbar wheelTarget={sectionRef} />}
    </section>
  );
}
