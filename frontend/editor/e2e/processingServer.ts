// Starts our processing server for browser tests the way the desktop shell does: the same JVM options
// and environment, port 0 on loopback, the port read from the announcement line on standard output.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const PORT_LINE = 'Vantorel PDF server running on port: ';
// (from the module's address as text: under the jsdom environment URL objects are not Node's own)
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

/** The server jar: $PROCESSING_SERVER_JAR, else built from the repository's processing-server/ with CMake. */
export async function findOrBuildServerJar(): Promise<string | null> {
  const fromEnv = process.env.PROCESSING_SERVER_JAR;
  if (fromEnv) return existsSync(fromEnv) ? fromEnv : null;
  const sources = path.join(repoRoot, 'processing-server');
  if (!existsSync(path.join(sources, 'CMakeLists.txt'))) return null;
  const build = await mkdtemp(path.join(tmpdir(), 'ludrin-server-build-'));
  for (const args of [['-S', sources, '-B', build], ['--build', build, '--target', 'vantorel_pdf_jar']]) {
    const run = spawnSync('cmake', args, { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`cmake ${args.join(' ')} failed:\n${run.stdout}\n${run.stderr}`);
  }
  const libs = path.join(build, 'resources', 'libs');
  const jar = readdirSync(libs).find((name) => /^vantorel-pdf-.*\.jar$/.test(name));
  return jar ? path.join(libs, jar) : null;
}

export interface ProcessingServer {
  url: string;
  stop(): Promise<void>;
}

/** `settings` are server settings given as "-Dvantorel.<key>=<value>" options; `env` adds to its environment. */
export async function startProcessingServer(jar: string, allowedOrigin: string, settings: Record<string, string> = {}, env: Record<string, string> = {}): Promise<ProcessingServer> {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'ludrin-server-data-'));
  const logDir = path.join(dataDir, 'logs');
  const shutdownFile = path.join(dataDir, `.backend-stop-${process.pid}-${Date.now()}`);
  const args = [
    '-Xmx2g',
    '-DBROWSER_OPEN=false',
    '-DVANTOREL_PDF_VELUN_MODE=true',
    `-Dlogging.file.path=${logDir}`,
    '-Dlogging.file.name=vantorel-pdf.log',
    '-Dserver.port=0',
    '-Dserver.forward-headers-strategy=none',
    '-Dsecurity.enableLogin=false',
    '-Dsecurity.csrfDisabled=true',
    // The page under test is served from its own loopback origin.
    `-Dvantorel.allowedOrigins=${allowedOrigin}`,
    `-Dpdfbox.fontcache=${dataDir}`,
    // A panel that sends a field its endpoint does not declare (an option the server would pass over) fails the run.
    '-Dvantorel.checkDeclaredFields=true',
    // The requests a server sends itself after its start would only share the machine with the tests.
    '-Dvantorel.warmUp=false',
    ...Object.entries(settings).map(([key, value]) => `-Dvantorel.${key}=${value}`),
    '-jar',
    jar,
  ];
  const child: ChildProcess = spawn('java', args, {
    cwd: dataDir,
    env: {
      ...process.env,
      HOME: dataDir,
      VELUN_PARENT_PID: String(process.pid),
      VANTOREL_PDF_CONFIG_DIR: path.join(dataDir, 'configs'),
      VANTOREL_PDF_LOG_DIR: logDir,
      VANTOREL_PDF_WORK_DIR: dataDir,
      VANTOREL_PDF_SHUTDOWN_FILE: shutdownFile,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr?.on('data', (chunk) => (stderr += chunk));
  const port = await new Promise<number>((resolve, reject) => {
    let out = '';
    // Several servers may start at once beside other test files: a limit against a server that never starts.
    const timer = setTimeout(() => reject(new Error(`no port line within 120 s\n${out}\n${stderr}`)), 120_000);
    child.stdout?.on('data', (chunk) => {
      out += chunk;
      const match = out.match(new RegExp(`${PORT_LINE}(\\d+)`));
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code}\n${out}\n${stderr}`));
    });
  });
  return {
    url: `http://127.0.0.1:${port}`,
    stop: async () => {
      const exited = new Promise<void>((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', () => resolve())));
      await writeFile(shutdownFile, '');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
      await exited;
      clearTimeout(timer);
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
