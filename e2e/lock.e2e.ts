// The counter lock screen with one active counter user: it opens on the PIN
// pad, a seventh digit is ignored, a wrong PIN clears the dots and the right
// one opens billing. Run through the scripted page interface, and against
// the real core in its loopback serve mode.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { hasCount, hasText, visible } from './lib/assert';
import { launchBrowser, screenshot, serveDist, watchedPage } from './lib/browser';
import { ipc, withRealCore } from './lib/core';
import { installFakeShell, OWNER_PERMS, seedSignedIn, SHOP } from './lib/fakeshell';
import { signUp } from './lib/signup';

const NAME = 'Asha Verma';
const PIN = '4826';

async function unlockWithPad(page: Page, shot: string): Promise<void> {
  await page.locator('[data-gate="pin"]').waitFor();
  await visible(page.getByText(`${NAME}, type your PIN`));
  const filled = page.locator('[data-testid="pin-dots"] [data-filled="true"]');

  for (const d of '1234567') await page.keyboard.press(d);
  await hasCount(filled, 6);
  await screenshot(page, `${shot}-six-digits`);
  await page.keyboard.press('Enter');
  await hasText(page.getByRole('alert'), 'Wrong PIN');
  await hasCount(filled, 0);
  await visible(page.getByText(`${NAME}, type your PIN`));
  await screenshot(page, `${shot}-wrong-pin`);

  for (const d of PIN) await page.getByRole('button', { name: d, exact: true }).click();
  await page.getByRole('button', { name: 'Open', exact: true }).click();
  await page.locator('nav [aria-current="page"]').waitFor();
  await hasText(page.locator('nav [aria-current="page"]'), 'Billing');
}

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

describe('counter lock screen through the page interface of the shell', () => {
  let site: { origin: string; close: () => Promise<void> };
  beforeAll(async () => {
    site = await serveDist();
  });
  afterAll(async () => {
    await site?.close();
  });

  it('opens on the PIN pad for the only active user', async () => {
    const { context, page, errors } = await watchedPage(browser, { viewport: { width: 1366, height: 800 } });
    const asha = { id: 4, name: NAME, perms: OWNER_PERMS, isActive: true, staffPhone: '' };
    const gone = { id: 5, name: 'Gone', perms: { ...OWNER_PERMS, role: 'cashier' }, isActive: false, staffPhone: '' };
    await installFakeShell(page, {
      answers: {
        app_ready: null, restore_needed: false, shop_info: SHOP, verify_bills: null, current_shift: null,
        list_users: [asha, gone],
        session_info: {
          usersEnabled: true, locked: true, user: null,
          perms: { role: 'cashier', modes: [], maxDisc: 0, returns: false, reports: false, cost: false, inventory: false, udhaar: false, edits: 'none', editMin: 10 },
        },
      },
      unlocks: { [`4:${PIN}`]: { usersEnabled: true, locked: false, user: asha, perms: OWNER_PERMS } },
    });
    await seedSignedIn(page);
    await page.goto(site.origin);
    await unlockWithPad(page, 'lock-shell');
    const tried = await page.evaluate(() =>
      window.__fake.calls.filter((c) => c.cmd === 'unlock_counter').map((c) => c.payload));
    expect(tried).toEqual([{ id: 4, pin: '123456' }, { id: 4, pin: PIN }]);
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('counter lock screen on the real core', () => {
  const real = withRealCore();

  it('opens on the PIN pad for the one user and logs in with the right PIN', async () => {
    const { core } = real;
    const { context, page, errors } = await watchedPage(browser, { viewport: { width: 1366, height: 800 } });
    // A new shop account on this PC: its owner lands on the first run.
    await page.goto(core.url);
    await page.getByRole('button', { name: 'English' }).click();
    await signUp(page, '98765 43210', 'counter1');
    await page.getByRole('heading', { name: 'Tell us about your shop' }).waitFor();
    expect((await ipc(core, 'finish_setup')).ok).toBe(true);

    const saved = await ipc(core, 'save_user', {
      form: { user: { id: null, name: NAME, perms: OWNER_PERMS, isActive: true }, pin: PIN },
    });
    expect(saved.ok).toBe(true);
    expect((await ipc(core, 'lock_counter')).ok).toBe(true);

    await page.reload();
    await unlockWithPad(page, 'lock-core');
    const info = (await ipc(core, 'session_info')).body as { locked: boolean; user: { name: string } };
    expect(info.locked).toBe(false);
    expect(info.user.name).toBe(NAME);
    expect(errors).toEqual([]);
    await context.close();
  });
});
