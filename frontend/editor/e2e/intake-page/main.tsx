// A test-only page: the real file context (with storage, the password dialog and the session restore)
// and a file input, for the browser tests of file intake. Built by those tests alone, never shipped.
import '@mantine/core/styles.css';
import { MantineProvider } from '@mantine/core';
import { createRoot } from 'react-dom/client';
import '../../src/app/i18n/instance';
import '../../src/documents/engineSetup';
import { primeBackendForTests } from '../../src/desktop/backendBootstrap';
import { FileContextProvider } from '../../src/documents/fileContext/FileContextProvider';
import { useFileContext, useFileState } from '../../src/documents/fileContext/hooks';
import { WorkbenchSessionRestore } from '../../src/documents/session/WorkbenchSessionRestore';

const backend = new URLSearchParams(location.search).get('backend');
if (backend) primeBackendForTests(backend);

function Files() {
  const { actions } = useFileContext();
  const { state } = useFileState();
  Object.assign(window, { intakeTest: { actions, state } });
  return (
    <>
      <input
        type="file"
        multiple
        data-testid="add"
        onChange={(event) => {
          const files = [...(event.currentTarget.files ?? [])];
          event.currentTarget.value = '';
          void actions.addFiles(files);
        }}
      />
      <ol data-testid="files">
        {state.files.ids.map((id) => {
          const stub = state.files.byId[id];
          return (
            <li key={id} data-version={stub.versionNumber} data-pages={stub.processedFile?.totalPages ?? ''} data-locked={String(!!stub.processedFile?.isEncrypted)}>
              {stub.name}
            </li>
          );
        })}
      </ol>
    </>
  );
}

createRoot(document.getElementById('root')!).render(
  <MantineProvider>
    <FileContextProvider>
      <Files />
      <WorkbenchSessionRestore account={{ user: null, loading: false, offline: false }} />
    </FileContextProvider>
  </MantineProvider>,
);
document.body.dataset.ready = 'true';
