// A test-only page: the compress panel with the real file context, registry and runner, talking to the
// processing server named by "?server=". Built by the browser tests alone; never shipped.
import { Suspense } from 'react';
import { createRoot } from 'react-dom/client';
import { QueryClientProvider } from '@tanstack/react-query';
import { I18nextProvider } from 'react-i18next';
import i18n from '../../src/app/i18n/instance';
import { createQueryClient } from '../../src/app/queryClient';
import { PreferencesProvider } from '../../src/app/preferences/PreferencesProvider';
import { ThemeProvider } from '../../src/app/theme/ThemeProvider';
import { FileContextProvider, useAllFiles } from '../../src/documents';
import { primeBackendForTests } from '../../src/desktop/backendBootstrap';
import { builtTools } from '../../src/tools/builtTools';
import { ToolRegistryProvider, useToolAvailability } from '../../src/workbench/toolRegistry';
import { toolDisplayState } from '../../src/workbench/toolRegistry/toolAvailability';

const server = new URLSearchParams(location.search).get('server');
if (server) primeBackendForTests(server);

/** The file context as the test reads it. */
function FileList() {
  const { fileStubs } = useAllFiles();
  return (
    <ul data-testid="file-list">
      {fileStubs.map((stub) => (
        <li
          key={stub.id}
          data-testid="file-entry"
          data-name={stub.name}
          data-size={stub.size}
          data-version={stub.versionNumber}
          data-history={stub.toolHistory.map((h) => h.toolId).join(',')}
        >
          {stub.name}
        </li>
      ))}
    </ul>
  );
}

function ToolHost() {
  const { toolRegistry, toolAvailability } = useToolAvailability();
  const compress = toolRegistry.compress;
  const Panel = compress?.component;
  return (
    <>
      <ul hidden data-testid="tool-states">
        {Object.entries(toolRegistry).map(([id, entry]) => (
          <li key={id} data-id={id} data-state={toolDisplayState(id, entry, toolAvailability[id]) ?? 'usable'} />
        ))}
      </ul>
      {Panel && (
        <Suspense fallback={null}>
          <Panel />
        </Suspense>
      )}
    </>
  );
}

createRoot(document.getElementById('root')!).render(
  <QueryClientProvider client={createQueryClient()}>
    <I18nextProvider i18n={i18n}>
      <PreferencesProvider>
        <ThemeProvider>
          <FileContextProvider>
            <ToolRegistryProvider tools={builtTools}>
              <ToolHost />
              <FileList />
            </ToolRegistryProvider>
          </FileContextProvider>
        </ThemeProvider>
      </PreferencesProvider>
    </I18nextProvider>
  </QueryClientProvider>,
);
document.body.dataset.ready = 'true';
