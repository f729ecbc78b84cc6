// The styles stay with the entry page, so the first paint already has the page's colours and fonts while the
// interface's scripts load.
import '@mantine/core/styles.css';
import './app/theme/fonts';
import './app/theme/tokens.css';
import './app/app.css';
import { markStartup, watchStartupPaints } from './app/boot/startupTimeline';
import { warmUpForLaunchFiles } from './app/boot/launchWarmup';

// The entry script is kept small: it asks the shell for the window's launch files and, with one, starts the
// viewer's engine (its worker and the binary's compile) and the read of the file's bytes before the interface's
// scripts are even loaded; those come after, in a chunk of their own.
markStartup('script-running');
watchStartupPaints();
warmUpForLaunchFiles();
void import('./app/boot/startApp');
