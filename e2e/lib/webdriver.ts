// The desktop program's own window, driven through WebKit's WebDriver on an
// X server of its own (xvfb-run): the program is started by the driver with
// its automation flag, and a session drives the main window's view.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { repoRoot } from './paths';
import { WAIT_MS } from './wait';

export const desktopBinary = join(repoRoot, 'build', 'tavrelon-desktop');
const DRIVER = '/usr/bin/WebKitWebDriver';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
/** WebDriver's key codes. */
export const KEY = { tab: '\uE004', escape: '\uE00C' };

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address() as { port: number };
      s.close(() => resolve(port));
    });
  });
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface Desktop {
  /** Runs a script in the page and answers what it returns (elements as their references). */
  run<T = unknown>(script: string, ...args: unknown[]): Promise<T>;
  /** The element a script returns, once it returns one (polled up to the suite's wait). */
  element(what: string, script: string, ...args: unknown[]): Promise<string>;
  click(el: string): Promise<void>;
  type(el: string, text: string): Promise<void>;
  value(el: string): Promise<string>;
  /** Polls `read` until it answers `want`; fails with the last answer. */
  until<T>(what: string, read: () => Promise<T>, want: T): Promise<void>;
  /** What the window shows, once the page has drawn two more frames. */
  screenshot(): Promise<Buffer>;
  close(): Promise<void>;
}

/**
 * Starts the driver under xvfb-run with `env` (the program inherits it) and
 * opens a session on the desktop program. A program or driver that is
 * missing fails; nothing is skipped.
 */
export async function openDesktop(env: NodeJS.ProcessEnv): Promise<Desktop> {
  for (const need of [DRIVER, desktopBinary, '/usr/bin/xvfb-run']) {
    if (!existsSync(need)) throw new Error(`${need} is missing (scripts/install-deps.sh installs the driver; scripts/build.sh the program)`);
  }
  const port = await freePort();
  let output = '';
  const driver: ChildProcess = spawn('xvfb-run', ['-a', '-s', '-screen 0 1366x768x24', DRIVER, `--port=${port}`], {
    env, stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  driver.stdout!.on('data', (c: Buffer) => (output += c.toString()));
  driver.stderr!.on('data', (c: Buffer) => (output += c.toString()));
  // The driver, the X server and the program the driver started are one process group.
  const group = (signal: NodeJS.Signals | 0) => {
    try {
      process.kill(-driver.pid!, signal);
      return true;
    } catch {
      return false;
    }
  };
  const stop = async () => {
    group('SIGTERM');
    // The program folds its log into the database as it ends: the shop is whole once the group is gone.
    const end = Date.now() + WAIT_MS;
    while (group(0) && Date.now() < end) await pause(100);
    group('SIGKILL');
  };
  const base = `http://127.0.0.1:${port}`;
  const call = async (method: string, path: string, body?: unknown) => {
    const r = await fetch(base + path, {
      method, headers: { 'content-type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(WAIT_MS),
    });
    const json = (await r.json()) as { value: unknown };
    if (!r.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value).slice(0, 300)}`);
    return json.value;
  };
  try {
    const end = Date.now() + WAIT_MS;
    for (;;) {
      try {
        await call('GET', '/status');
        break;
      } catch (e) {
        if (Date.now() > end || driver.exitCode !== null) throw new Error(`the driver did not start: ${String(e)}; ${output.slice(-400)}`);
        await pause(100);
      }
    }
    const made = (await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: desktopBinary, args: ['--automation'] } } },
    })) as { sessionId: string };
    const s = `/session/${made.sessionId}`;
    const run = async <T>(script: string, ...args: unknown[]) => (await call('POST', `${s}/execute/sync`, { script, args })) as T;
    const until = async <T>(what: string, read: () => Promise<T>, want: T) => {
      const end = Date.now() + WAIT_MS;
      let last: T | undefined;
      for (;;) {
        last = await read().catch(() => undefined);
        if (JSON.stringify(last) === JSON.stringify(want)) return;
        if (Date.now() > end) throw new Error(`${what}: ${JSON.stringify(last)}, not ${JSON.stringify(want)}`);
        await pause(100);
      }
    };
    return {
      run,
      until,
      async element(what, script, ...args) {
        const end = Date.now() + WAIT_MS;
        for (;;) {
          let why = '';
          const found = await run<Record<string, string> | null>(script, ...args).catch((e: Error) => ((why = e.message), null));
          if (found && found[ELEMENT]) return found[ELEMENT];
          if (Date.now() > end) {
            const shown = await run<string>('return document.body.innerText').catch(() => '');
            throw new Error(`no ${what} in the window (${why}); it shows: ${shown.replace(/\s+/g, ' ').slice(0, 300)}`);
          }
          await pause(100);
        }
      },
      // As a person waits: an opening screen or a dialog's fade may still lie over the element.
      async click(el) {
        const end = Date.now() + WAIT_MS;
        for (;;) {
          try {
            return void (await call('POST', `${s}/element/${el}/click`, {}));
          } catch (e) {
            if (Date.now() > end || !/intercepted|not interactable/.test(String(e))) throw e;
            await pause(100);
          }
        }
      },
      type: async (el, text) => void (await call('POST', `${s}/element/${el}/value`, { text })),
      value: async (el) => (await call('GET', `${s}/element/${el}/property/value`)) as string,
      async screenshot() {
        await call('POST', `${s}/execute/async`, {
          script: 'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));', args: [],
        });
        return Buffer.from((await call('GET', `${s}/screenshot`)) as string, 'base64');
      },
      async close() {
        await call('DELETE', s).catch(() => {});
        await stop();
      },
    };
  } catch (e) {
    await stop();
    throw e;
  }
}
