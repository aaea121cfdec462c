// Spawn of serve mode -> first paint and first screen in Chromium, on a shop
// that already exists (a restart), beside the same page served by a plain
// static server that is already running.
//
//   node bench/first_paint.mjs        (after scripts/build.sh)
//
// The browser is started once before timing: at the counter it is the
// desktop shell's web view, already loaded when the page is asked for.
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = createRequire(join(root, 'web', 'package.json'))('playwright-core');
const binary = process.env.TAVRELON_BENCH_BINARY || join(root, 'build', 'tavrelon');
const dist = join(root, 'web', 'dist');
const RUNS = 12;

function fail(why) {
  console.error(`first_paint: ${why}`);
  process.exit(1);
}

if (!existsSync(binary)) fail(`${binary} is not built`);
if (!existsSync(join(dist, 'index.html'))) fail(`${dist} is not built`);

const data = mkdtempSync(join(tmpdir(), 'tavrelon-paint-'));
const env = {
  ...process.env, TAVRELON_DATA_DIR: join(data, 'shop'), TAVRELON_CONFIG_DIR: join(data, 'config'),
  DISPLAY: '', WAYLAND_DISPLAY: '', TAVRELON_ACCOUNT_URL: 'http://127.0.0.1:9',
};

/** Starts serve mode; resolves with its address and a stop function once it prints the address. */
function startCore() {
  const child = spawn(binary, ['--serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.once('exit', resolve);
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 5000).unref();
  });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => { void stop(); reject(new Error('no address within 30 s')); }, 30_000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /(http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ url: m[1], stop }); }
    });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`the core ended (${code}) before its address`)); });
  });
}

/** The built page from a server that is already up, under no page policy of the core. */
function staticServer() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml' };
  const server = createServer((req, res) => {
    let file = normalize(join(dist, decodeURIComponent((req.url ?? '/').split(/[?#]/)[0])));
    if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, 'index.html');
    res.setHeader('Content-Type', types[extname(file)] ?? 'application/octet-stream');
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/** Milliseconds from `t0` (epoch ms) to the page's first contentful paint, and to its first drawn screen. */
async function paintTimes(page, url, t0) {
  await page.goto(url, { waitUntil: 'commit' });
  const fcp = await page.evaluate(() => new Promise((resolve) => {
    const seen = performance.getEntriesByName('first-contentful-paint')[0];
    if (seen) return resolve(performance.timeOrigin + seen.startTime);
    new PerformanceObserver((list) => {
      const e = list.getEntriesByName('first-contentful-paint')[0];
      if (e) resolve(performance.timeOrigin + e.startTime);
    }).observe({ type: 'paint', buffered: true });
  }));
  // The first screen is drawn under the start screen, which then fades out
  // after its own minimum time; the figure is when the screen is there.
  await page.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0, null,
    { timeout: 30_000, polling: 'raf' });
  return [fcp - t0, Date.now() - t0];
}

function spread(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { p50: at(0.5), p99: at(0.99), max: s[s.length - 1], n: s.length };
}

function report(name, got, baseName, base, goal) {
  const line = (label, v) => console.log(`  ${label.padEnd(34)} p50 ${v.p50.toFixed(1)} ms, p99 ${v.p99.toFixed(1)} ms, max ${v.max.toFixed(1)} ms (n=${v.n})`);
  line(name, got);
  line(baseName, base);
  console.log(`  ${'ratio'.padEnd(34)} p50 ${(got.p50 / base.p50).toFixed(2)}x, p99 ${(got.p99 / base.p99).toFixed(2)}x   goal: ${goal}`);
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const server = await staticServer();
try {
  // The shop is made once; every timed start opens it again.
  const first = await startCore();
  await first.stop();

  const core = { fcp: [], screen: [] }, plain = { fcp: [], screen: [] };
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const page = await context.newPage();
    const t0 = Date.now();
    const running = await startCore();
    const [fcp, screen] = await paintTimes(page, running.url, t0);
    core.fcp.push(fcp);
    core.screen.push(screen);
    await context.close();
    await running.stop();

    const context2 = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const page2 = await context2.newPage();
    const t1 = Date.now();
    const [fcp2, screen2] = await paintTimes(page2, `http://127.0.0.1:${server.address().port}/`, t1);
    plain.fcp.push(fcp2);
    plain.screen.push(screen2);
    await context2.close();
  }
  console.log('first_paint');
  report('restart: spawn -> first paint', spread(core.fcp), 'static page: load -> first paint', spread(plain.fcp), '< 500 ms');
  report('restart: spawn -> first screen', spread(core.screen), 'static page: load -> first screen', spread(plain.screen), '-');
} finally {
  server.close();
  await browser.close();
  rmSync(data, { recursive: true, force: true });
}
