// A test-only page: the real application (sign-in gate, frame, providers, workbench and the unsaved-changes
// dialog) plus one small view that holds "unsaved work" the way the editors will. Built by the browser tests alone.
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import '@mantine/core/styles.css';
import '../../src/app/theme/fonts';
import '../../src/app/theme/tokens.css';
import '../../src/app/app.css';
import '../../src/app/i18n/instance';
import { runStartupScript } from '../../src/app/boot/startup';
import { AppFrame } from '../../src/app/AppFrame';
import { AppProviders } from '../../src/app/AppProviders';
import { PageContent } from '../../src/app/PageContent';
import { SignInGate } from '../../src/services/auth/SignInGate';
import { useNavigationGuard } from '../../src/workbench/navigation/useNavigationGuard';

function DraftView() {
  const [dirty, setDirty] = useState(false);
  useNavigationGuard(() => dirty, { onDiscardAndContinue: () => setDirty(false) });
  return (
    <button type="button" data-testid="make-draft" data-dirty={dirty} onClick={() => setDirty(true)} style={{ position: 'fixed', right: 8, bottom: 8 }}>
      edit
    </button>
  );
}

runStartupScript();
createRoot(document.getElementById('root')!).render(
  <BrowserRouter>
    <SignInGate>
      <AppFrame>
        <AppProviders>
          <PageContent />
          <DraftView />
        </AppProviders>
      </AppFrame>
    </SignInGate>
  </BrowserRouter>,
);
