import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import '@mantine/core/styles.css';
import './app/theme/fonts';
import './app/theme/tokens.css';
import './app/app.css';
import { runStartupScript } from './app/boot/startup';
import { markStartup, watchStartupPaints } from './app/boot/startupTimeline';
import { warmUpForLaunchFiles } from './app/boot/launchWarmup';
import './app/i18n/instance';
import { getBasePath } from './app/basePath';
import { AppRoutes } from './app/AppRoutes';
import { SignInGate } from './services/auth/SignInGate';

markStartup('script-running');
watchStartupPaints();
warmUpForLaunchFiles();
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
