// A page showing every kit widget in its main states, built only for the browser tests.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@mantine/core/styles.css';
import '../../src/app/theme/fonts';
import '../../src/app/theme/tokens.css';
import '../../src/app/app.css';
import '../../src/app/i18n/i18n';
import { PreferencesProvider } from '../../src/app/preferences/PreferencesProvider';
import { ThemeProvider } from '../../src/app/theme/ThemeProvider';
import { showToast } from '../../src/app/toast';
import { Gallery } from './Gallery';

// Toasts asked for before the provider exists wait in the queue.
showToast({ alertType: 'error', title: 'Upload failed', body: 'The server did not answer.' });
showToast({ alertType: 'error', title: 'Upload failed', body: 'The server did not answer.' });
showToast({ alertType: 'error', title: 'Upload failed', body: 'The server did not answer.' });
showToast({ alertType: 'success', title: 'Merged 3 files', body: 'merged.pdf is ready.', isPersistentPopup: true });
showToast({
  id: 'compress',
  alertType: 'neutral',
  title: 'Compressing',
  progressBarPercentage: 40,
  progressUnit: 'percent',
  isPersistentPopup: true,
});
showToast({
  alertType: 'warning',
  title: 'File removed',
  body: 'report.pdf was moved to the bin.',
  buttonText: 'Undo',
  buttonCallback: () => {},
  isPersistentPopup: true,
  location: 'top-right',
  glowColor: '#f59e0b',
});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PreferencesProvider>
      <ThemeProvider>
        <Gallery />
      </ThemeProvider>
    </PreferencesProvider>
  </StrictMode>,
);
