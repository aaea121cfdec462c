// The shell in serve mode, end to end in headless Chromium against the real
// core: pages from the embedded table under their policy, the token, the
// page interface, window rights, and events to the customer display tab.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { eventually } from './lib/assert';
import { displayListens, launchBrowser, screenshot, startScreenGone } from './lib/browser';
import { withRealCore, type RunningCore } from './lib/core';
import { repoRoot } from './lib/paths';

// The core's schema version: one migration file a version.
const SCHEMA = readdirSync(join(repoRoot, 'src', 'db', 'migrations')).filter((f) => f.endsWith('.sql')).length;

let browser: Browser;
const real = withRealCore();
let core: RunningCore;

beforeAll(async () => {
  browser = await launchBrowser();
  core = real.core;
});

afterAll(async () => {
  await browser?.close();
});

async function newPage(): Promise<{ context: BrowserContext; page: Page; csp: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1366, height: 800 } });
  const page = await context.newPage();
  const csp: string[] = [];
  page.on('console', (m) => {
    if (m.text().includes('Content Security Policy')) csp.push(m.text());
  });
  return { context, page, csp };
}

function call(cmd: string, body: unknown, headers: Record<string, string> = {}): Promise<Response> {
  return fetch(`${core.origin}/ipc/${cmd}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
}

const bearer = () => ({ Authorization: `Bearer ${core.token}` });
const styleNonce = (html: string) => /<style nonce="(\d+)">/.exec(html)?.[1];

describe('serve mode', () => {
  it('answers the root, a screen address and the display page with the single page and its own nonce', async () => {
    const nonces = new Set<string>();
    for (const path of ['/', '/billing', '/index.html?display=1', '/']) {
      const res = await fetch(core.origin + path);
      expect(res.status).toBe(200);
      expect(res.headers.get('content-type')).toBe('text/html');
      const html = await res.text();
      expect(html).toContain('<div id="boot"');
      const nonce = styleNonce(html);
      expect(nonce, path).toBeDefined();
      nonces.add(nonce!);
      const policy = res.headers.get('content-security-policy')!;
      expect(policy).toContain(`'nonce-${nonce}'`);
      expect(policy.match(/'nonce-\d+'/g)).toHaveLength(1);
      expect(policy).toMatch(/script-src 'self'[^;]* 'sha256-[A-Za-z0-9+/]{43}=' 'sha256-[A-Za-z0-9+/]{43}='/);
    }
    expect(nonces.size).toBe(4);
  });

  it('serves every font as application/font-woff', async () => {
    const html = await (await fetch(core.origin + '/')).text();
    const css = /href="(\/assets\/[^"]+\.css)"/.exec(html)![1];
    const sheet = await (await fetch(core.origin + css)).text();
    const fonts = [...new Set([...sheet.matchAll(/url\(\s*["']?([^"')]+\.woff2?)/g)].map((m) => m[1]))];
    expect(fonts.some((f) => f.endsWith('.woff'))).toBe(true);
    expect(fonts.some((f) => f.endsWith('.woff2'))).toBe(true);
    for (const font of fonts) {
      const res = await fetch(new URL(font, core.origin + css));
      expect(res.status, font).toBe(200);
      expect(res.headers.get('content-type'), font).toBe('application/font-woff');
    }
  });

  it('refuses calls without the right token or from another origin, and answers app_info with it', async () => {
    expect((await call('app_info', {})).status).toBe(401);
    const wrong = await call('app_info', {}, { Authorization: 'Bearer not-the-token' });
    expect(wrong.status).toBe(401);
    expect(await wrong.json()).toBe('missing or wrong token');
    const foreign = await call('app_info', {}, { ...bearer(), Origin: 'http://example.com' });
    expect(foreign.status).toBe(403);
    const ok = await call('app_info', {}, bearer());
    expect(ok.status).toBe(200);
    expect(await ok.json()).toEqual({ version: '0.1.5', schema: SCHEMA, encrypted: true, shopsRebuilt: false });
    const unknown = await call('App_info', {}, bearer());
    expect(unknown.status).toBe(400);
    expect(await unknown.json()).toContain('App_info');
  });

  it('draws the start page from the embedded table: its style applies, an injected inline script does not run', async () => {
    const { context, page } = await newPage();
    // Without the application code the start screen stays up to be looked at.
    await page.route('**/assets/*.js', (route) => route.abort());
    await page.goto(core.url);
    const boot = page.locator('#boot');
    expect(await boot.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe('rgb(244, 246, 248)');
    expect(await boot.evaluate((e) => getComputedStyle(e).position)).toBe('fixed');
    expect(page.url()).not.toContain('token=');
    expect(await page.evaluate(() => window.__TAVRELON_IN_SHELL__)).toBe(true);
    await screenshot(page, 'shell-start-screen');

    const refused = await page.evaluate(
      () =>
        new Promise<string>((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
          const s = document.createElement('script');
          s.textContent = 'window.__injected = true';
          document.head.appendChild(s);
        }),
    );
    expect(refused).toMatch(/^script-src/);
    expect(await page.evaluate(() => (window as { __injected?: boolean }).__injected)).toBeUndefined();
    await context.close();
  });

  it('the page sends app_ready with the token, and its own files raise no policy refusal', async () => {
    const { context, page, csp } = await newPage();
    const ready = page.waitForRequest((r) => r.url().endsWith('/ipc/app_ready'));
    await page.goto(core.url);
    const request = await ready;
    expect(request.headers()['authorization']).toBe(`Bearer ${core.token}`);
    const response = await request.response();
    expect(response!.status()).toBe(200);
    expect(await response!.text()).toBe('null');
    const info = await page.evaluate(() => window.__TAVRELON_SHELL__!.invoke('app_info', {}));
    expect(info).toEqual({ version: '0.1.5', schema: SCHEMA, encrypted: true, shopsRebuilt: false });
    await startScreenGone(page);
    expect(csp).toEqual([]);
    await screenshot(page, 'shell-first-screen');
    await context.close();
  });

  it('the display tab receives display-update, and may do nothing else', async () => {
    const { context, page: main } = await newPage();
    // The chat link opens as a tab of the browser; nothing leaves this machine.
    const chats: string[] = [];
    await context.route('https://wa.me/**', (route) => {
      chats.push(route.request().url());
      return route.abort();
    });
    await main.goto(core.url);
    const display = await context.newPage();
    const listening = displayListens(context, 'display-update');
    await display.goto(`${core.origin}/index.html?display=1&token=${core.token}`);
    await listening;

    const payload = { shop: 'Sharma General Store', lines: [], totalPaise: 0, savingsPaise: 0, qr: '', done: null, extra: [1, 'x'] };
    // Its own listener, in before the update is sent.
    await display.evaluate(() =>
      window.__TAVRELON_SHELL__!.listen('display-update', (p) => ((window as unknown as { got?: unknown }).got = p)).then(() => undefined),
    );
    await main.evaluate((p) => window.__TAVRELON_SHELL__!.invoke('display_update', { payload: p }), payload);
    const got = () => display.evaluate(() => (window as unknown as { got?: unknown }).got);
    await eventually('expected display-update on the display tab', async () => (await got()) !== undefined, async () => JSON.stringify(await got()));
    expect(await got()).toEqual(payload);
    await screenshot(display, 'shell-display');

    const fromDisplay = await display.evaluate(() =>
      window.__TAVRELON_SHELL__!.invoke('app_info', {}).then(() => 'answered', (e: unknown) => e),
    );
    expect(fromDisplay).toBe('command `app_info` not allowed on window `display`');

    const mail = await main.evaluate(() =>
      window.__TAVRELON_SHELL__!.open('mailto:shop@example.com').then(() => 'opened', (e: unknown) => e),
    );
    expect(mail).toBe('not allowed to open the URL `mailto:shop@example.com`');
    await main.evaluate(() => window.__TAVRELON_SHELL__!.open('https://wa.me/919876543210?text=hi'));
    await eventually('expected the chat tab to open', async () => chats.length > 0, async () => JSON.stringify(chats));
    expect(chats).toEqual(['https://wa.me/919876543210?text=hi']);
    await context.close();
  });
});
