import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import { runStartupScript } from './startup';
import '../i18n/instance';
import { getBasePath } from '../basePath';
import { AppRoutes } from '../AppRoutes';
import { SignInGate } from '../../services/auth/SignInGate';

// The interface: loaded by the entry script once a launch file's engine and bytes are on their way.
runStartupScript();

const container = document.getElementById('root');
if (!container) throw new Error('Root container missing in index.html');

createRoot(container).render(
  <StrictMode>
    <BrowserRouter basename={getBasePath() || undefined}>
      <SignInGate>
        <AppRoutes />
      </SignInGate>
    </BrowserRouter>
  </StrictMode>,
);
