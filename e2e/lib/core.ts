// Starts the real core in its loopback serve mode on a fresh data folder
// (and a key folder beside it, so cores of files run in parallel share
// nothing), reads the address line it prints, and stops it. Set TAVRELON_E2E_BINARY to
// test another build than build/tavrelon.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';
import { repoRoot } from './paths';
import { WAIT_MS } from './wait';

export interface RunningCore {
  /** The printed address, token included: http://127.0.0.1:PORT/?token=TOKEN */
  url: string;
  origin: string;
  token: string;
  dataDir: string;
  stop: () => Promise<void>;
}

export const coreBinary = process.env.TAVRELON_E2E_BINARY || join(repoRoot, 'build', 'tavrelon');
const ADDRESS = /(http:\/\/127\.0\.0\.1:\d+)\/\?token=([A-Za-z0-9_\-.~%]+)/;

export interface CoreOptions {
  /** A data folder to reuse (kept on stop), for a restart of the same shop. */
  dataDir?: string;
  port?: number;
  env?: Record<string, string>;
  /** Another program than coreBinary, such as a copy in a folder of its own. */
  binary?: string;
}

/** The time the core may take to print its address: opening the shop takes seconds on a loaded machine. */
export const START_TIMEOUT_MS = WAIT_MS;

/** How long a stopped core may take to end on its own before it is killed. */
const STOP_GRACE_MS = 20_000;

/** The folder of the key secret that goes with a data folder. */
export const configDirOf = (dataDir: string) => `${dataDir}-config`;
/** The Documents folder of a data folder's core, so no two files' exports meet. */
export const documentsDirOf = (dataDir: string) => `${dataDir}-documents`;

function removeShop(dataDir: string): void {
  for (const dir of [dataDir, configDirOf(dataDir), documentsDirOf(dataDir)]) rmSync(dir, { recursive: true, force: true });
}

/** Resolves to the running core, or rejects with the reason serve mode is not available. */
export function startCore(timeoutMs = START_TIMEOUT_MS, opts: CoreOptions = {}): Promise<RunningCore> {
  const binary = opts.binary ?? coreBinary;
  if (!existsSync(binary)) return Promise.reject(new Error(`${binary} is not built`));
  const dataDir = opts.dataDir ?? mkdtempSync(join(tmpdir(), 'tavrelon-e2e-'));
  const removeData = () => {
    if (!opts.dataDir) removeShop(dataDir);
  };
  // The account service and the Cloud API stay on a closed loopback port: tests never reach out.
  const child: ChildProcess = spawn(binary, ['--serve', '--port', String(opts.port ?? 0)], {
    env: {
      ...process.env, TAVRELON_DATA_DIR: dataDir, TAVRELON_CONFIG_DIR: configDirOf(dataDir),
      TAVRELON_DOCUMENTS_DIR: documentsDirOf(dataDir), DISPLAY: '', WAYLAND_DISPLAY: '',
      TAVRELON_ACCOUNT_URL: 'http://127.0.0.1:9', TAVRELON_WA_CLOUD_URL: 'http://127.0.0.1:9', ...opts.env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const stop = () =>
    new Promise<void>((resolve) => {
      const done = () => {
        removeData();
        resolve();
      };
      if (child.exitCode !== null || child.signalCode !== null) return done();
      child.once('exit', done);
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), STOP_GRACE_MS).unref();
    });
  return new Promise((resolve, reject) => {
    let settled = false;
    const fail = (why: string) => {
      if (settled) return;
      settled = true;
      reject(new Error(`${why}; output: ${output.slice(-400)}`));
    };
    const timer = setTimeout(() => {
      fail(`no serve address within ${timeoutMs} ms`);
      void stop();
    }, timeoutMs);
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const m = ADDRESS.exec(output);
      if (m && !settled) {
        settled = true;
        clearTimeout(timer);
        resolve({ url: m[0], origin: m[1], token: decodeURIComponent(m[2]), dataDir, stop });
      }
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', (c: Buffer) => {
      output += c.toString();
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      removeData();
      fail(`the core ended (code ${code}) before printing an address`);
    });
  });
}

export interface RealCore {
  /** The running core; read it inside a test. */
  readonly core: RunningCore;
  /** Stops the core and starts it again on the same data folder and port. */
  restart(): Promise<RunningCore>;
}

/**
 * The real core for the tests of one describe group: started on a fresh data
 * folder before them, stopped (and the folder removed) after them. A core
 * that does not start fails every test of the group; none is skipped.
 */
export function withRealCore(opts: Omit<CoreOptions, 'dataDir'> = {}): RealCore {
  let running: RunningCore | null = null;
  let dataDir = '';
  beforeAll(async () => {
    dataDir = mkdtempSync(join(tmpdir(), 'tavrelon-e2e-'));
    running = await startCore(START_TIMEOUT_MS, { ...opts, dataDir });
  });
  afterAll(async () => {
    await running?.stop();
    running = null;
    if (dataDir) removeShop(dataDir);
  });
  return {
    get core() {
      if (!running) throw new Error('the core is not running');
      return running;
    },
    async restart() {
      if (!running) throw new Error('the core is not running');
      // The same port: the page's stored sign-in and token belong to its address.
      const port = Number(new URL(running.origin).port);
      await running.stop();
      running = null;
      running = await startCore(START_TIMEOUT_MS, { ...opts, dataDir, port });
      return running;
    },
  };
}

/** Calls a command of the running core with its token; answers whether it succeeded and its JSON body. */
export async function ipc(core: RunningCore, cmd: string, args: object = {}): Promise<{ ok: boolean; body: unknown }> {
  const res = await fetch(`${core.origin}/ipc/${cmd}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${core.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  return { ok: res.ok, body: await res.json() };
}

/** The body of a call that must succeed; a refusal fails the test with the command's answer. */
export async function ipcOk(core: RunningCore, cmd: string, args: object = {}): Promise<Record<string, unknown>> {
  const r = await ipc(core, cmd, args);
  if (!r.ok) throw new Error(`${cmd}: ${JSON.stringify(r.body)}`);
  return r.body as Record<string, unknown>;
}
