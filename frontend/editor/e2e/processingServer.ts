import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, readdirSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// The processing server for browser tests: the real archive when one is built (VANTOREL_PDF_JAR, or a
// build folder of the repository), else a stand-in for the few endpoints a test names.

export interface ProcessingServer {
  url: string;
  real: boolean;
  close(): Promise<void>;
}

const repoRoot = fileURLToPath(new URL('../../..', import.meta.url));

export function findServerJar(): string | null {
  const fromEnv = process.env.VANTOREL_PDF_JAR;
  if (fromEnv) return existsSync(fromEnv) ? fromEnv : null;
  for (const dir of readdirSync(repoRoot).filter((d) => d.startsWith('build'))) {
    const libs = path.join(repoRoot, dir, 'resources', 'libs');
    if (!existsSync(libs)) continue;
    const jar = readdirSync(libs).find((f) => /^vantorel-pdf-.*\.jar$/.test(f));
    if (jar) return path.join(libs, jar);
  }
  return null;
}

/** Starts the real server as the shell does, allowing requests from `origin` only. */
async function startReal(jar: string, origin: string): Promise<ProcessingServer> {
  const appData = await mkdtemp(path.join(tmpdir(), 'ludrin-ps-'));
  const child: ChildProcess = spawn(
    'java',
    [
      '-Xmx512m',
      '-Djava.awt.headless=true',
      '-DBROWSER_OPEN=false',
      '-DVANTOREL_PDF_VELUN_MODE=true',
      '-Dserver.port=0',
      `-Dvantorel.allowedOrigins=${origin}`,
      '-jar',
      jar,
    ],
    {
      cwd: appData,
      env: {
        ...process.env,
        HOME: appData,
        VELUN_PARENT_PID: String(process.pid),
        VANTOREL_PDF_CONFIG_DIR: path.join(appData, 'configs'),
        VANTOREL_PDF_LOG_DIR: path.join(appData, 'logs'),
        VANTOREL_PDF_WORK_DIR: appData,
        VANTOREL_PDF_SHUTDOWN_FILE: path.join(appData, '.stop'),
      },
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  const port = await new Promise<number>((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`no port line from the server: ${seen}`)), 30_000);
    child.stdout!.on('data', (chunk: Buffer) => {
      seen += chunk.toString();
      const m = /running on port: (\d+)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.on('exit', (code) => reject(new Error(`server exited with ${code}: ${seen}`)));
  });
  return {
    url: `http://127.0.0.1:${port}`,
    real: true,
    close: async () => {
      child.kill();
      await rm(appData, { recursive: true, force: true });
    },
  };
}

/** A stand-in that answers the password removal: the right password gets `unlocked`, others the password error. */
async function startDouble(origin: string, password: string, unlocked: Uint8Array): Promise<ProcessingServer> {
  const server = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Access-Control-Allow-Credentials', 'true');
    res.setHeader('Access-Control-Allow-Headers', 'X-Browser-Id, Content-Type');
    res.setHeader('Access-Control-Expose-Headers', 'Content-Disposition');
    if (req.method === 'OPTIONS') return void res.writeHead(204).end();
    if (req.url !== '/api/v1/security/remove-password' || req.method !== 'POST') return void res.writeHead(404).end();
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('latin1');
      const given = /name="password"\r\n\r\n([^\r]*)\r\n/.exec(body)?.[1];
      const name = /name="fileInput"; filename="([^"]*)"/.exec(body)?.[1] ?? 'file.pdf';
      if (given !== password) {
        res.writeHead(400, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ message: 'The PDF document is passworded and either the password was not provided or was incorrect', errorCode: 'pdf-password' }));
        return;
      }
      res.writeHead(200, { 'content-type': 'application/pdf', 'content-disposition': `attachment; filename="${name}"` });
      res.end(Buffer.from(unlocked));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('no address');
  return { url: `http://127.0.0.1:${address.port}`, real: false, close: () => new Promise((r) => server.close(() => r())) };
}

export async function startProcessingServer(
  origin: string,
  double: { password: string; unlocked: Uint8Array },
): Promise<ProcessingServer> {
  const jar = findServerJar();
  if (jar) return startReal(jar, origin);
  return startDouble(origin, double.password, double.unlocked);
}
