// The dialogs' keys on the real core: in each main dialog Tab and Shift+Tab
// stay inside, Escape closes it, and the focus goes back to what opened it;
// and the page says which language it is in.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BrowserContext, Browser, Locator, Page } from 'playwright-core';
import { focused, hasCount, visible } from './lib/assert';
import { launchBrowser, setLang, shots, watchedPage } from './lib/browser';
import { ipcOk, withRealCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';
import { billingEn } from '../web/billing/dict';
import { catalogEn } from '../web/catalog/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const nav = (page: Page, label: string) => page.locator('nav').getByRole('button', { name: label, exact: true }).click();
const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const lang = (page: Page) => page.evaluate(() => document.documentElement.lang);

/** Tab `n` times one way; after each press the focus is inside `box`, and it has moved over more than one control. */
async function tabsStayInside(page: Page, box: Locator, n: number, shift: boolean): Promise<void> {
  const handle = await box.elementHandle();
  const seen = new Set<string>();
  for (let i = 0; i < n; i++) {
    await page.keyboard.press(shift ? 'Shift+Tab' : 'Tab');
    await page.waitForFunction((b) => !!b && b.contains(document.activeElement) && document.activeElement !== document.body, handle);
    seen.add(await page.evaluate(() => {
      const a = document.activeElement as HTMLElement;
      return `${a.tagName}:${a.getAttribute('aria-label') ?? ''}:${a.textContent?.slice(0, 30) ?? ''}:${[...document.querySelectorAll('*')].indexOf(a)}`;
    }));
  }
  expect(seen.size, `${shift ? 'Shift+Tab' : 'Tab'} stayed on one control`).toBeGreaterThan(1);
}

describe('dialogs on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('keep Tab and Shift+Tab inside, close on Escape and give the focus back to the opener', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await ipcOk(core, 'add_customer_full', { name: 'Ramesh Kumar', phone: '9876500011', address: '', openingPaise: 150_000, openingNote: 'Old balance' });
    await page.reload();

    const customersScreen = async () => {
      await nav(page, en.navCustomers);
      await page.getByRole('list', { name: en.navCustomers }).getByRole('button', { name: /Ramesh Kumar/ }).click();
      return page.locator('section[aria-label="Ramesh Kumar"]');
    };
    const counter = async () => {
      await nav(page, en.navBilling);
      await scanBox(page).focus();
      return scanBox(page);
    };
    const cases: { name: string; dialog: string; open: (page: Page) => Promise<Locator>; press?: string }[] = [
      { name: 'payment received', dialog: en.paymentReceived, open: async () => (await customersScreen()).getByRole('button', { name: en.paymentReceived }) },
      { name: 'give udhaar', dialog: en.giveUdhaar, open: async () => (await customersScreen()).getByRole('button', { name: en.giveUdhaar }) },
      { name: 'new customer', dialog: billingEn.newCustomer, open: async () => {
        await nav(page, en.navCustomers);
        return page.getByRole('button', { name: billingEn.newCustomer });
      } },
      { name: 'F2 customer picker', dialog: billingEn.keyCustomers, open: counter, press: 'F2' },
      { name: 'returns', dialog: billingEn.returnTitle, open: counter, press: 'F9' },
      { name: 'the catalogue\'s product drawer', dialog: catalogEn.newProduct, open: async () => {
        await nav(page, en.navProducts);
        return page.getByRole('button', { name: catalogEn.addProduct, exact: true }).first();
      } },
      { name: 'log out', dialog: en.logoutConfirm, open: async () => page.locator('header').getByRole('button', { name: en.logout }) },
    ];
    for (const c of cases) {
      const opener = await c.open(page);
      await visible(opener);
      if (c.press) {
        await focused(opener);
        await page.keyboard.press(c.press);
      } else {
        await opener.click();
      }
      const box = page.getByRole('dialog', { name: c.dialog });
      await visible(page.getByRole('dialog'));
      expect(await page.getByRole('dialog').getAttribute('aria-label') ?? await page.getByRole('dialog').textContent(), c.name).toContain(c.dialog);
      await tabsStayInside(page, box, 30, false);
      await tabsStayInside(page, box, 30, true);
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);
      await focused(opener);
    }
    expect(errors).toEqual([]);
  });

  it('shows a few dialogs whole at both window sizes in English and Hindi', async () => {
    for (const [l, words] of [['en', en], ['hi', hi]] as const) {
      await setLang(page, l);
      await nav(page, words.navCustomers);
      await page.getByRole('list', { name: words.navCustomers }).getByRole('button', { name: /Ramesh Kumar/ }).click();
      await page.locator('section[aria-label="Ramesh Kumar"]').getByRole('button', { name: words.paymentReceived }).click();
      await visible(page.getByRole('dialog', { name: words.paymentReceived }));
      await shots(page, `dialog-payment-${l}`);
      await page.keyboard.press('Escape');
      await nav(page, words.navBilling);
      await scanBox(page).focus();
      await page.keyboard.press('F2');
      await visible(page.getByRole('dialog'));
      await shots(page, `dialog-customer-picker-${l}`);
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);
    }
    expect(errors).toEqual([]);
  });

  it('marks the page with the screen\'s language, from the chooser and on every change', async () => {
    const { context: fresh, page: p, errors: errs } = await watchedPage(browser);
    await p.goto(real.core.url);
    await p.getByRole('button', { name: /Hindi/ }).waitFor();
    await p.getByRole('button', { name: /Hindi/ }).click();
    await expect.poll(() => lang(p)).toBe('hi');
    await p.reload();
    await expect.poll(() => lang(p)).toBe('hi');
    await setLang(p, 'en');
    await expect.poll(() => lang(p)).toBe('en');
    expect(errs).toEqual([]);
    await fresh.close();

    // In the layout, the header's switch changes it at once.
    await setLang(page, 'en');
    await visible(page.locator('nav'));
    expect(await lang(page)).toBe('en');
    await page.locator('header').getByRole('button', { name: 'Language / भाषा' }).click();
    await expect.poll(() => lang(page)).toBe('hi');
    await page.locator('header').getByRole('button', { name: 'Language / भाषा' }).click();
    await expect.poll(() => lang(page)).toBe('en');
  });
});
