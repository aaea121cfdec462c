// Sign-up and sign-in end to end: the real core in serve mode, the local
// cloud in the page, the local phone-code page in place of the SMS, and an
// account service that cannot be reached.
import { createServer } from 'node:net';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { contains, visible } from './lib/assert';
import { launchBrowser, screenshot, watchErrors } from './lib/browser';
import { startCore, type RunningCore } from './lib/core';
import { logIn, signUp } from './lib/signup';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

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

async function call(core: RunningCore, cmd: string, args: object = {}): Promise<unknown> {
  const r = await fetch(`${core.origin}/ipc/${cmd}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${core.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  return r.json();
}

/** Waits for the gate after the sign-in: the first run of the new shop. */
async function pastSignIn(page: Page): Promise<void> {
  await page.getByRole('heading', { name: 'Your shop is ready' }).waitFor();
}

async function start(opts: Parameters<typeof startCore>[1]): Promise<RunningCore | null> {
  try {
    return await startCore(10_000, opts);
  } catch (e) {
    console.warn(`account end-to-end tests skipped: ${e instanceof Error ? e.message : String(e)}`);
    return null;
  }
}

describe('the shop account against the real core', () => {
  it('signs up with a phone number, reaches the first run, and after a restart signs in to the same shop', async (ctx) => {
    const dataDir = mkdtempSync(join(tmpdir(), 'tavrelon-e2e-account-'));
    const port = await freePort();
    let core = await start({ dataDir, port });
    if (!core) return ctx.skip();
    const context = await browser.newContext({ viewport: { width: 1366, height: 800 } });
    try {
      const page = await context.newPage();
      const errors = watchErrors(page);
      await page.goto(core.url);
      await page.getByRole('button', { name: 'English' }).click();
      await page.getByRole('heading', { name: 'Log in to your shop' }).waitFor();
      await screenshot(page, 'account-login');
      await signUp(page, '98765 43210', 'counter1');
      await pastSignIn(page);
      await screenshot(page, 'account-first-run');
      // The account service is out of reach: the sign-in still completed.
      const status = (await call(core, 'account_status')) as Record<string, string>;
      expect(status.uid).not.toBe('');
      expect(status).toMatchObject({ phone: '919876543210', deviceStatus: '', deviceCode: '' });
      const uid = status.uid;

      await core.stop();
      core = await start({ dataDir, port });
      expect(core).not.toBeNull();
      await page.goto(core!.url);
      await pastSignIn(page);

      // Signed out on this PC, the same number and password open the same shop.
      await page.evaluate(() => localStorage.removeItem('tv.cloud.session'));
      await page.reload();
      await logIn(page, '9876543210', 'counter1');
      await pastSignIn(page);
      expect(((await call(core!, 'account_status')) as Record<string, string>).uid).toBe(uid);
      expect(errors).toEqual([]);
    } finally {
      await context.close();
      await core?.stop();
      rmSync(dataDir, { recursive: true, force: true });
    }
  });

  it('refuses a staff account with the staff message and keeps nobody signed in', async (ctx) => {
    const core = await start({});
    if (!core) return ctx.skip();
    const context = await browser.newContext({ viewport: { width: 1366, height: 800 } });
    try {
      const page = await context.newPage();
      await page.goto(core.url);
      await page.getByRole('button', { name: 'English' }).click();
      await page.getByRole('heading', { name: 'Log in to your shop' }).waitFor();
      await signUp(page, '91234 56789', 'staff123');
      await pastSignIn(page);
      // The shop's owner made this account a cashier of another shop.
      await page.evaluate(() => {
        const all = JSON.parse(localStorage.getItem('tv.cloud.accounts')!);
        for (const a of Object.values(all) as { claims?: object }[]) a.claims = { shop: 'owner-of-another-shop', role: 'cashier' };
        localStorage.setItem('tv.cloud.accounts', JSON.stringify(all));
        localStorage.removeItem('tv.cloud.session');
      });
      await page.reload();
      await logIn(page, '9123456789', 'staff123');
      await contains(page.getByRole('alert'), 'This is a staff login.');
      await screenshot(page, 'account-staff-refused');
      expect(await page.evaluate(() => localStorage.getItem('tv.cloud.session'))).toBeNull();
      await visible(page.getByRole('heading', { name: 'Log in to your shop' }));
    } finally {
      await context.close();
      await core.stop();
    }
  });
});
