import { invoke } from './bridge/invoke';

export type DesktopOs = 'macos' | 'windows' | 'linux' | 'unknown';

/** A first guess from the browser's user agent. */
export function guessOsFromUserAgent(userAgent: string = navigator.userAgent): DesktopOs {
  if (userAgent.includes('Macintosh') || userAgent.includes('Mac OS X')) return 'macos';
  if (userAgent.includes('Windows')) return 'windows';
  if (userAgent.includes('Linux')) return 'linux';
  return 'unknown';
}

let asked: Promise<DesktopOs> | null = null;

/** The shell's answer, asked once per page; a failure gives "unknown". */
export function getDesktopOs(): Promise<DesktopOs> {
  if (!asked) {
    asked = invoke<string>('get_desktop_os').then(
      (os) => (os === 'macos' || os === 'windows' || os === 'linux' ? os : 'unknown'),
      () => 'unknown' as const,
    );
  }
  return asked;
}

export function resetDesktopOsForTests(): void {
  asked = null;
}
