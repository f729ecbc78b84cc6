// A test-only page: the viewer host's engine view with the real viewer context, showing whatever document the
// test hands to `window.__showDocument`. Built by the browser tests alone; never shipped.
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClientProvider } from '@tanstack/react-query';
import { I18nextProvider } from 'react-i18next';
import i18n from '../../src/app/i18n/instance';
import { createQueryClient } from '../../src/app/queryClient';
import { PreferencesProvider } from '../../src/app/preferences/PreferencesProvider';
import { FileContextProvider } from '../../src/documents';
import { ViewerProvider, useViewer } from '../../src/viewer/providers';
import { EmbedPdfViewer, type ViewerDocument } from '../../src/viewer/host/EmbedPdfViewer';
import * as pageEngine from '../../src/documents/engine/pdfiumEngine';

type Shown = Omit<ViewerDocument, 'bytes'> & { base64: string };

declare global {
  interface Window {
    __showDocument?: (doc: Shown) => void;
    __viewer?: ReturnType<typeof useViewer>;
    /** The engine layer the thumbnails draw with, beside the viewer's own engine. */
    __pageEngine?: typeof pageEngine;
  }
}

const bytesOf = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)).buffer;

function Host() {
  const viewer = useViewer();
  const [doc, setDoc] = useState<ViewerDocument | null>(null);
  useEffect(() => {
    window.__viewer = viewer;
  }, [viewer]);
  useEffect(() => {
    window.__showDocument = ({ base64, ...rest }) => setDoc({ ...rest, bytes: bytesOf(base64) });
    window.__pageEngine = pageEngine;
    document.body.dataset.ready = 'true';
  }, []);
  return <div style={{ height: '100vh', display: 'flex' }}>{doc && <EmbedPdfViewer doc={doc} />}</div>;
}

createRoot(document.getElementById('root')!).render(
  <QueryClientProvider client={createQueryClient()}>
    <I18nextProvider i18n={i18n}>
      <PreferencesProvider>
        <FileContextProvider>
          <ViewerProvider>
            <Host />
          </ViewerProvider>
        </FileContextProvider>
      </PreferencesProvider>
    </I18nextProvider>
  </QueryClientProvider>,
);
