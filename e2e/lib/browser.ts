// Headless Debian Chromium through playwright-core, a static server of the
// built front end for plain-page runs, and screenshots kept as artifacts.
import { createServer, type Server } from 'node:http';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import type { AddressInfo } from 'node:net';
import { chromium, type Browser, type Page } from 'playwright-core';
import { artifactsDir, distDir } from './paths';

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
}

const TYPES: Record<string, string> = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.woff2': 'font/woff2', '.woff': 'font/woff', '.svg': 'image/svg+xml',
};

const scriptHash = (bytes: Buffer) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

/**
 * Serves web/dist like the shell does: a path that names no file gets the
 * single page, and the page goes out under the production page policy with a
 * fresh style nonce and the hashes of its two script files.
 */
export async function serveDist(): Promise<{ origin: string; close: () => Promise<void> }> {
  if (!existsSync(join(distDir, 'index.html'))) throw new Error('web/dist is missing: run npm run build first');
  const bundle = readdirSync(join(distDir, 'assets')).find((f) => f.endsWith('.js'))!;
  const hashes = [join(distDir, 'boot-show.js'), join(distDir, 'assets', bundle)].map((f) => scriptHash(readFileSync(f)));
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent((req.url ?? '/').split(/[?#]/)[0]);
    let file = normalize(join(distDir, path));
    if (!file.startsWith(distDir) || !existsSync(file) || statSync(file).isDirectory()) file = join(distDir, 'index.html');
    res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream');
    if (extname(file) === '.html') {
      const nonce = randomBytes(8).readBigUInt64BE().toString();
      res.setHeader('Content-Security-Policy', [
        "default-src 'self'", `script-src 'self' ${hashes.join(' ')}`, `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`,
        "img-src 'self' data: blob:", "font-src 'self' data:", "connect-src 'self'", "object-src 'none'", "base-uri 'none'",
        "form-action 'none'", "frame-ancestors 'none'",
      ].join('; '));
      res.end(readFileSync(file, 'utf8').replaceAll('__TAVRELON_STYLE_NONCE__', nonce));
      return;
    }
    res.end(readFileSync(file));
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((r) => server.close(() => r())),
  };
}

export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

/** Collects page errors and page-policy refusals, so a test can fail on them. */
export function watchErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error' && m.text().includes('Content Security Policy')) errors.push(m.text());
  });
  return errors;
}
