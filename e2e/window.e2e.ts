// The counter as a shop uses it in its window, on the real core: keys with
// Ctrl or Alt (the window's zoom) never change a bill; a start opens on
// Billing while a reload keeps the screen and a draft comes back whole; a
// chat link that does not open is offered to copy with its number; an
// exported file says where it went until the notice is closed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
import { launchBrowser, setLang, settled, shots, startScreenGone, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { catalogEn } from '../web/catalog/dict';
import { en as frameEn, hi as frameHi } from '../web/core/dict';
import { waEn } from '../web/wa/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const lines = (page: Page) => page.getByTestId('cart-line');
const current = (page: Page) => page.locator('nav [aria-current="page"]');

async function seed(core: RunningCore): Promise<void> {
  const product = {
    id: null, name: 'Atta 1kg', variant: '', category: 'Grocery', barcode: '8903000100500', sku: '', unit: 'Pcs',
    pricePaise: 9400, mrpPaise: 9400, purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false,
    trackStock: true, stock: 100, minStockAlert: 0, discount: 0, quickItem: false,
  };
  const saved = await ipc(core, 'save_product', { product });
  expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
}

describe('the counter window on the real core', () => {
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

  it('leaves the bill alone on Ctrl or Alt with - and =, and steps the line on the keys alone', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await page.reload();
    await focused(scanBox(page));
    for (let i = 0; i < 2; i++) {
      await page.keyboard.type('8903000100500');
      await page.keyboard.press('Enter');
    }
    await contains(page.getByTestId('to-pay'), '₹188.00');
    for (const key of ['Control+Equal', 'Control+Shift+Equal', 'Alt+Equal', 'Control+Minus', 'Alt+Minus', 'Control+Equal']) {
      await scanBox(page).press(key);
    }
    // A plain key after them is seen first: the total moves only by it.
    await scanBox(page).press('Equal');
    await contains(page.getByTestId('to-pay'), '₹282.00');
    await scanBox(page).press('Minus');
    await scanBox(page).press('Minus');
    await contains(page.getByTestId('to-pay'), '₹94.00');
    await hasCount(lines(page), 1);
  });

  it('offers the number and the link to copy when the chat link does not open', async () => {
    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    // The opener of a PC with no browser for the link answers as such a desktop does.
    await context.route('**/open', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ code: 'invalid', message: "couldn't open the link: Operation not supported" }) }));
    await page.getByRole('button', { name: waEn.sendWhatsApp }).click();
    await page.getByLabel(waEn.waSendBillMobile).fill('9876543210');
    await page.getByLabel(waEn.waSendBillMobile).press('Enter');
    const notice = page.getByRole('dialog', { name: frameEn.linkFailedTitle });
    await visible(notice);
    await contains(notice, frameEn.linkFailedWhy);
    await contains(notice.getByTestId('link-number'), '+91 98765 43210');
    expect(await notice.getByLabel(frameEn.linkLabel).inputValue()).toMatch(/^https:\/\/wa\.me\/919876543210\?text=/);
    await focused(notice.getByRole('button', { name: frameEn.okGotIt }));
    await startScreenGone(page);
    await settled(page);
    // The saved bill's receipt preview draws its rules to the paper's edge, as the printout does.
    await shots(page, 'link-failed-en', { mayCut: ['.receipt-sep', '.receipt-line-name'] });
    await page.keyboard.press('Enter');
    await hasCount(page.getByRole('dialog', { name: frameEn.linkFailedTitle }), 0);
    await focused(page.getByLabel(waEn.waSendBillMobile));
    await context.unroute('**/open');
  });

  it('says where the CSV went in a notice that stays until it is closed', async () => {
    await page.locator('nav').getByRole('button', { name: frameEn.navProducts }).click();
    await page.getByRole('button', { name: catalogEn.csv, exact: true }).click();
    const notice = page.getByRole('dialog', { name: frameEn.fileSavedTitle });
    await visible(notice);
    await contains(notice, frameEn.fileSavedIn);
    await contains(notice, '.csv');
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'csv-saved-en');
    await setLang(page, 'hi');
    await page.getByRole('button', { name: 'CSV', exact: true }).click();
    await visible(page.getByRole('dialog', { name: frameHi.fileSavedTitle }));
    await settled(page);
    await shots(page, 'csv-saved-hi');
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);
    await setLang(page, 'en');
  });

  it('opens a start on Billing, keeps the screen over a reload, and gives a draft back whole', async () => {
    const { core } = real;
    const supplier = await ipc(core, 'save_supplier', {
      supplier: { id: null, name: 'Mehta Traders', contactPerson: '', phone: '9876543210', gstin: '', address: '', category: '', creditDays: 0, openingPaise: 0, notes: '' },
    });
    expect(supplier.ok, JSON.stringify(supplier.body)).toBe(true);
    await page.reload();
    await page.locator('nav').getByRole('button', { name: frameEn.navSuppliers }).click();
    await page.getByRole('button', { name: catalogEn.newPurchase, exact: true }).click();
    const entry = page.getByRole('dialog', { name: catalogEn.newPurchase });
    await entry.getByLabel(catalogEn.supplierBillNo).fill('MT-81');
    const search = entry.getByRole('textbox', { name: catalogEn.addItemToPurchase });
    await search.fill('Atta');
    await visible(entry.getByRole('option', { name: /Atta/ }));
    await search.press('Enter');
    await hasCount(entry.getByTestId('purchase-line'), 1);

    await page.reload();
    await visible(page.getByRole('dialog', { name: catalogEn.newPurchase }));
    await contains(current(page), frameEn.navSuppliers);

    // A new start of the program: the same stored drafts, a fresh page session.
    const started = await context.newPage();
    await started.goto(core.url);
    await contains(current(started), frameEn.navBilling);
    await focused(scanBox(started));
    await started.keyboard.type('8903000100500');
    await started.keyboard.press('Enter');
    await hasCount(lines(started), 1);
    await started.locator('nav').getByRole('button', { name: frameEn.navSuppliers }).click();
    const back = started.getByRole('dialog', { name: catalogEn.newPurchase });
    await hasCount(back.getByTestId('purchase-line'), 1);
    expect(await back.getByLabel(catalogEn.supplierBillNo).inputValue()).toBe('MT-81');
    await started.close();
    expect(errors).toEqual([]);
  });
});
