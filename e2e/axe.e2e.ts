// The screens checked by axe-core on the real core, in English and Hindi at
// 1366×768: no critical or serious finding (the palette's contrast aside),
// and every screen has its main landmark and a first-level heading.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { hasCount, visible } from './lib/assert';
import { findings } from './lib/axe';
import { launchBrowser, setLang, shots, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { signUp } from './lib/signup';
import { en, hi } from './lib/texts';
import { OWNER_PERMS } from './lib/fakeshell';
import { catalogEn, catalogHi } from '../web/catalog/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function seed(core: RunningCore): Promise<void> {
  const product = await ipcOk(core, 'save_product', {
    product: {
      id: null, name: 'Parle-G 100g', variant: '', category: 'Biscuits', barcode: '8901719100017', sku: '', unit: 'Pcs', pricePaise: 1_000, mrpPaise: 1_000,
      purchasePricePaise: 800, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 40, minStockAlert: 5, discount: 0, quickItem: false,
    },
  });
  await ipcOk(core, 'add_customer_full', { name: 'Ramesh Kumar', phone: '9876500011', address: '', openingPaise: 15_000, openingNote: 'Old balance' });
  await ipcOk(core, 'save_bill', {
    draft: {
      customerId: null,
      lines: [{ productId: product.id, name: 'Parle-G 100g', variant: '', pricePaise: 1_000, qty: 2, discount: 0, discountType: 'FIXED', totalPaise: 2_000 }],
      subtotalPaise: 2_000, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: 2_000,
      paymentMode: 'CASH', cashGivenPaise: 2_000, gstLines: [],
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
    },
  });
}

describe('axe on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    ({ context, page } = await watchedPage(browser, { bypassCSP: true }));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('finds nothing critical or serious on the main screens in English and Hindi', async () => {
    const faults: string[] = [];
    const check = async (where: string) => faults.push(...(await findings(page, where)));
    await page.goto(real.core.url);
    await visible(page.getByRole('button', { name: /Hindi/ }));
    await check('language chooser');
    await page.getByRole('button', { name: 'English' }).click();
    await visible(page.getByRole('heading', { name: en.loginTitle }));
    await check('login');
    await signUp(page, '98765 43210', 'counter1');
    await visible(page.getByRole('button', { name: en.setupLater }));
    // The GST switch is named by its label.
    await visible(page.getByRole('switch', { name: en.obGst }));
    await check('wizard en');
    await setLang(page, 'hi');
    await visible(page.locator('h1'));
    await check('wizard hi');
    await setLang(page, 'en');
    await page.getByRole('button', { name: en.setupLater }).click();
    await seed(real.core);
    await ipcOk(real.core, 'save_supplier', {
      supplier: { id: null, name: 'Mehta Traders', contactPerson: '', phone: '9876543210', gstin: '', address: '', category: '', creditDays: 0, openingPaise: 0, notes: '' },
    });

    for (const [lang, words] of [['en', en], ['hi', hi]] as const) {
      await setLang(page, lang);
      await visible(page.locator('nav [aria-current="page"]'));
      const navLabels = await page.locator('nav button').evaluateAll((bs) => bs.map((b) => b.getAttribute('aria-label') || b.textContent || ''));
      for (const label of navLabels) {
        await page.locator('nav').getByRole('button', { name: label, exact: true }).click();
        await visible(page.locator('nav [aria-current="page"]'));
        await check(`${lang} ${label}`);
        // Each tab of the screen, where it has tabs.
        const tabs = await page.locator('main [role="tab"]').evaluateAll((ts) => ts.map((el) => el.textContent ?? ''));
        for (const name of tabs) {
          // By the page's own click: a screen that redraws its tabs as its status comes in (WhatsApp) never holds one still for a pointer.
          await page.evaluate((n) => [...document.querySelectorAll<HTMLElement>('main [role="tab"]')].find((el) => el.textContent === n)?.click(), name);
          await check(`${lang} ${label} › ${name}`);
        }
      }
      // A customer's page and a bill's detail.
      await page.locator('nav').getByRole('button', { name: words.navCustomers, exact: true }).click();
      await page.getByRole('list', { name: words.navCustomers }).getByRole('button', { name: /Ramesh Kumar/ }).click();
      await visible(page.locator('section[aria-label="Ramesh Kumar"]'));
      await check(`${lang} a customer`);
      await page.locator('nav').getByRole('button', { name: words.navBills, exact: true }).click();
      // The newest bill opens by itself.
      await visible(page.getByTestId('bill-detail'));
      await check(`${lang} a bill`);
      await page.locator('nav').getByRole('button', { name: words.navSuppliers, exact: true }).click();
      await page.getByRole('button', { name: /Mehta Traders/ }).first().click();
      await page.getByRole('button', { name: (lang === 'en' ? catalogEn : catalogHi).newPurchase, exact: true }).first().click();
      await visible(page.getByRole('dialog'));
      await check(`${lang} a purchase entry`);
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);
    }
    await hasCount(page.getByRole('dialog'), 0);
    expect(faults).toEqual([]);
  });

  it('shows the pin of a quick tile the keys are on', async () => {
    for (const lang of ['en', 'hi'] as const) {
      await setLang(page, lang);
      await page.locator('nav').getByRole('button', { name: (lang === 'en' ? en : hi).navBilling, exact: true }).click();
      const tile = page.locator('[aria-keyshortcuts="Shift+F10"]').first();
      await visible(tile);
      // By the keys, so the tile shows the keyboard's focus.
      await tile.focus();
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      await expect.poll(() => tile.evaluate((el) => el === document.activeElement && getComputedStyle(el.querySelector('[title*="Shift+F10"]')!).opacity)).toBe('1');
      await shots(page, `quick-tile-focused-${lang}`);
    }
  });

  it("finds nothing critical or serious on the counter's lock screens", async () => {
    const saved = await ipcOk(real.core, 'save_user', { form: { user: { id: null, name: 'Ramesh Kumar', perms: OWNER_PERMS, isActive: true }, pin: '4826' } });
    expect(saved).toBeTruthy();
    const faults: string[] = [];
    for (const [lang, words] of [['en', en], ['hi', hi]] as const) {
      await setLang(page, lang);
      await page.getByRole('button', { name: new RegExp(` · ${words.switchUser}$`) }).click();
      await visible(page.locator('[data-gate="pin"]'));
      // One user is chosen at once; several are offered as tiles first.
      const tiles = page.getByTestId('user-tiles');
      if (await tiles.isVisible()) {
        faults.push(...(await findings(page, `${lang} who is billing`)));
        await tiles.getByRole('button', { name: /Ramesh Kumar/ }).click();
      }
      await visible(page.getByText(words.enterPin.replace('{name}', 'Ramesh Kumar')));
      faults.push(...(await findings(page, `${lang} the PIN`)));
      for (const d of '4826') await page.getByRole('button', { name: d, exact: true }).click();
      await page.getByRole('button', { name: words.unlock, exact: true }).click();
      await visible(page.locator('nav [aria-current="page"]'));
    }
    expect(faults).toEqual([]);
  });
});
