// The first screens of a new shop on the real core, as a shopkeeper meets
// them, in both languages at the shop screens' widths and the smallest
// window: the header's chips, its dialogs, the counter lock screen with its
// wait after wrong PINs. Every screenshot fails when something runs out of
// its box, and every page fails on a console error.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { contains, eventually, hasCount, visible } from './lib/assert';
import { launchBrowser, screenshot, startScreenGone, watchedPage } from './lib/browser';
import { ipc, ipcOk, withRealCore } from './lib/core';
import { OWNER_PERMS } from './lib/fakeshell';
import { en, hi } from './lib/texts';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

const OWNER = 'Ramesh Kumar';
const CASHIER = 'Sunil';
const PIN = '4826';
const CASHIER_PERMS = { ...OWNER_PERMS, role: 'cashier', reports: false, inventory: false, cost: false, edits: 'own_recent' };

/** Waits until the start screen is gone and every opening animation has ended. */
async function settled(page: Page): Promise<void> {
  await startScreenGone(page);
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== 'running'),
  );
}

/** Whether Tab, pressed from the top of the page, reaches the element. */
async function tabReaches(page: Page, target: Locator, presses = 40): Promise<boolean> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press('Tab');
    if (await target.evaluate((e) => e === document.activeElement)) return true;
  }
  return false;
}

/** Counts, in the page, the code requests that reach the phone-code page. */
async function countCodeRequests(page: Page): Promise<void> {
  await page.addInitScript(() => {
    if (window === window.top) return;
    window.addEventListener('message', (e) => {
      const top = window.top as unknown as { __codeRequests?: number };
      if (e.data?.type === 'tv-send-code') top.__codeRequests = (top.__codeRequests ?? 0) + 1;
    });
  });
}

/** Signs up a new shop with Enter in the number field, pressed twice; answers the code requests the page made. */
async function signUpWithEnter(page: Page, d: Record<string, string>): Promise<number> {
  await page.getByRole('button', { name: d.loginNew }).click();
  await page.getByRole('heading', { name: d.signupTitle }).waitFor();
  const number = page.locator('input[name=phone]');
  await number.fill('98765 43210');
  await number.press('Enter');
  await number.press('Enter').catch(() => {});
  // The code page takes the focus when it shows the code, so the second Enter
  // may already have confirmed it: read the code whether it still shows or not.
  const otp = page.frameLocator('iframe[title="Tavrelon"]');
  const codeText = otp.getByTestId('local-otp-code');
  await expect.poll(async () => (await codeText.textContent())?.trim() ?? '').toMatch(/^\d{6}$/);
  const code = ((await codeText.textContent()) ?? '').trim();
  if (await otp.locator('#card').isVisible()) await otp.locator('#go').click();
  await page.getByRole('heading', { name: d.obVerifyTitle }).waitFor();
  const requests = await page.evaluate(() => (window as unknown as { __codeRequests?: number }).__codeRequests ?? 0);
  await page.locator('input[name=code]').fill(code);
  await page.getByRole('heading', { name: d.obPasswordTitle }).waitFor();
  await page.locator('input[name=new-password]').fill('counter1');
  await page.locator('input[name=new-password-again]').fill('counter1');
  await page.getByRole('button', { name: d.obCreateAccount }).click();
  return requests;
}

for (const lang of ['en', 'hi'] as const) {
  const d = lang === 'en' ? en : hi;

  describe(`a new shop on the real core (${lang})`, () => {
    const real = withRealCore();
    // One page for the group: the local cloud keeps its sign-in in the page's storage.
    let context: BrowserContext;
    let page: Page;
    let errors: string[];
    beforeAll(async () => {
      ({ context, page, errors } = await watchedPage(browser));
      await countCodeRequests(page);
    });
    afterAll(async () => {
      await context?.close();
    });

    it('signs up, sets up, and shows the header whole at 1366, 1280 and 1200 wide', async () => {
      const { core } = real;
      await page.goto(core.url);
      await page.getByRole('button', { name: lang === 'en' ? 'English' : 'हिंदी' }).click();
      await page.getByRole('heading', { name: d.loginTitle }).waitFor();
      expect(await signUpWithEnter(page, d)).toBe(1);
      await page.getByRole('heading', { name: d.obShopTitle }).waitFor();
      await settled(page);
      await screenshot(page, `new-shop-first-run-${lang}`);
      await page.getByRole('button', { name: d.setupLater }).click();
      await page.locator('nav [aria-current="page"]').waitFor();

      // Counter users: the first one saved is logged in at once.
      for (const [name, perms, pin] of [[OWNER, OWNER_PERMS, PIN], [CASHIER, CASHIER_PERMS, '1357']] as const) {
        const saved = await ipc(core, 'save_user', { form: { user: { id: null, name, perms, isActive: true }, pin } });
        expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
      }
      await page.reload();
      const header = page.locator('header');
      await contains(header, OWNER);

      for (const width of [1366, 1280]) {
        await page.setViewportSize({ width, height: 768 });
        await settled(page);
        // This PC has no device code, so the pill names the sync problem rather than "Online".
        await visible(header.getByRole('button', { name: d.syncError }));
        for (const text of [d.askShort, `· ${d.switchUser}`]) await visible(header.getByText(text));
        await visible(header.getByRole('button', { name: 'Language / भाषा' }).locator('svg'));
        await visible(header.getByText(OWNER, { exact: true }));
        await screenshot(page, `new-shop-layout-${lang}-${width}`);
      }
      await page.setViewportSize({ width: 1200, height: 680 });
      await settled(page);
      await screenshot(page, `new-shop-layout-${lang}-1200`);

      // Every header control is on the Tab path.
      for (const button of await header.getByRole('button').all()) {
        expect([await button.getAttribute('title'), await tabReaches(page, button)]).toEqual([await button.getAttribute('title'), true]);
      }

      // The connection pill opens the cloud sync dialog; the log-out question fits its box.
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await header.getByRole('button', { name: d.syncError }).click();
        await visible(page.getByRole('dialog', { name: d.syncTitle }));
        await settled(page);
        await screenshot(page, `new-shop-sync-${lang}-${size.width}`);
        await page.keyboard.press('Escape');
        await header.getByRole('button', { name: d.logout }).click();
        const ask = page.getByRole('dialog', { name: d.logoutConfirm });
        await visible(ask);
        await settled(page);
        await screenshot(page, `new-shop-logout-${lang}-${size.width}`);
        await ask.getByRole('button').filter({ hasText: d.cancel }).click();
        await hasCount(page.getByRole('dialog'), 0);
      }
      expect(errors).toEqual([]);
    });

    it('shows the counter line whole beside the WhatsApp chip, and a long shop name whole on hover', async () => {
      const { core } = real;
      const name = 'Gupta Kirana & General Stores';
      await ipcOk(core, 'update_shop', {
        form: { name, address: '', phone: '', gstin: '', gstType: '', gstExclusive: false, gstDefaultRate: 0, roundOff: true },
      });
      const wa = await ipcOk(core, 'wa_settings');
      await ipcOk(core, 'wa_save_settings', { settings: { ...wa, mode: 'linked' } });
      await page.setViewportSize({ width: 1366, height: 768 });
      await page.reload();
      const header = page.locator('header');
      await visible(header.getByRole('button', { name: /^WhatsApp \d+\/\d+/ }));
      const line = `${d.counter} 1 · ${d.cashier}: ${OWNER} · +919876543210`;
      await contains(header, line);

      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await settled(page);
        // The counter line breaks onto a second line to show all of itself; a
        // name too long for the header is cut but whole in its tooltip.
        const lines = await header.locator('div').first().locator(':scope > div').evaluateAll((els) => els.map((e) => ({
          text: (e.textContent ?? '').trim(),
          whole: e.scrollWidth <= e.clientWidth + 1 && e.scrollHeight <= e.clientHeight + 1,
          title: e.getAttribute('title'),
        })));
        expect(lines.map((l) => [l.text, l.whole || l.title === l.text])).toEqual([[name, true], [line, true]]);
        expect([size.width, lines[1].whole]).toEqual([size.width, true]);
        await screenshot(page, `header-long-name-${lang}-${size.width}`, { mayCut: ['header > div:first-child > [title]'] });
      }
      await ipcOk(core, 'wa_save_settings', { settings: { ...wa, mode: 'off' } });
      await page.setViewportSize({ width: 1366, height: 768 });
      expect(errors).toEqual([]);
    });

    it('locks the counter: Enter picks a tile, the pad keeps its place, and the wait counts down', async () => {
      await page.setViewportSize({ width: 1200, height: 680 });
      await page.locator('nav [aria-current="page"]').waitFor();
      await page.getByRole('button', { name: new RegExp(` · ${d.switchUser}$`) }).click();
      await page.locator('[data-gate="pin"]').waitFor();
      await settled(page);
      await screenshot(page, `lock-tiles-${lang}`);

      const tile = page.getByRole('button', { name: new RegExp(CASHIER) });
      expect(await tabReaches(page, tile)).toBe(true);
      await page.keyboard.press('Enter');
      await visible(page.getByText(d.enterPin.replace('{name}', CASHIER)));

      const one = page.getByRole('button', { name: '1', exact: true });
      const fontSize = await one.evaluate((e) => [getComputedStyle(e).fontSize, getComputedStyle(e).fontWeight]);
      expect(fontSize).toEqual(['30px', '700']);
      const before = await one.boundingBox();
      for (let round = 0; round < 6; round++) {
        for (const digit of '0000') await page.keyboard.press(digit);
        await page.keyboard.press('Enter');
        await visible(page.getByRole('alert'));
        await hasCount(page.locator('[data-testid="pin-dots"] [data-filled="true"]'), 0);
      }
      expect(await one.boundingBox()).toEqual(before);
      const wait = new RegExp(`^${d.pinWait.split('{n}').map((p) => p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('(\\d+)')}$`);
      const seconds = async () => Number(wait.exec((await page.getByRole('alert').innerText()).trim())?.[1] ?? NaN);
      // Read a moment after the wrong PIN's answer: on a loaded machine some seconds have gone.
      const first = await seconds();
      expect(first).toBeGreaterThan(15);
      expect(first).toBeLessThanOrEqual(30);
      await settled(page);
      await screenshot(page, `lock-wait-${lang}`);
      await eventually('expected the wait to count down', async () => (await seconds()) < first, async () => page.getByRole('alert').innerText());
      expect(await page.getByRole('button', { name: d.unlock }).isDisabled()).toBe(true);
      expect(errors).toEqual([]);
    });
  });
}
