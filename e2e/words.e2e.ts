// Figures and words that read right, on the real core: a quantity too small
// for its unit held back in red, the profit told of the same sales as the
// sales card, an advance in words, a bill's khata row named once, and the
// core's own notes and the dates in Hindi on a Hindi screen.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { contains, hasCount, lacks, noteShown, visible } from './lib/assert';
import { launchBrowser, setLang, settled, shots, startScreenGone, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { billingEn, billingHi } from '../web/billing/dict';
import { en as frameEn, hi as frameHi } from '../web/core/dict';
import { customersEn } from '../web/customers/dict';
import { reportsEn } from '../web/reports/dict';
import { shownAt } from '../web/core/days';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function ok(core: RunningCore, cmd: string, args: Record<string, unknown> = {}): Promise<Record<string, unknown>> {
  const r = await ipc(core, cmd, args);
  expect(r.ok, JSON.stringify(r.body)).toBe(true);
  return r.body as Record<string, unknown>;
}

const SUGAR = '8901000000555';

async function product(core: RunningCore, name: string, pricePaise: number, extra: Record<string, unknown> = {}): Promise<number> {
  const p = await ok(core, 'save_product', {
    product: {
      id: null, name, variant: '', category: '', barcode: '', sku: '', unit: 'Pcs', pricePaise, mrpPaise: 0, purchasePricePaise: 0,
      gstRate: 0, hsn: '', loose: false, trackStock: false, stock: 0, minStockAlert: 0, discount: 0, quickItem: false, ...extra,
    },
  });
  return p.id as number;
}

/** A bill of one line of `pricePaise`, `offPaise` off the bill. */
async function sale(core: RunningCore, productId: number, name: string, pricePaise: number, mode: string, customerId: number | null = null, offPaise = 0) {
  const total = pricePaise - offPaise;
  await ok(core, 'save_bill', {
    draft: {
      customerId, lines: [{ productId, name, variant: '', pricePaise, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: pricePaise }],
      subtotalPaise: pricePaise, discountPaise: offPaise, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: total,
      paymentMode: mode, cashGivenPaise: mode === 'CASH' ? total : 0, gstLines: [],
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
    },
  });
}

describe('figures and words on the real core', () => {
  const real = withRealCore();
  let page: Page;
  let errors: string[];
  const scanBox = () => page.locator('input[data-scan-target]').first();
  const nav = (label: string) => page.locator('nav').getByRole('button', { name: label, exact: true }).click();

  beforeAll(async () => {
    ({ page, errors } = await watchedPage(browser));
  });

  it('shows "0.4g" on a Kg item in red and keeps Save off until the quantity is mended', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await product(core, 'Sugar', 4500, { variant: 'loose', barcode: SUGAR, unit: 'Kg', loose: true, purchasePricePaise: 4000 });
    await page.reload();
    await visible(scanBox());
    await scanBox().fill(SUGAR);
    await scanBox().press('Enter');
    const line = page.getByTestId('cart-line');
    await hasCount(line, 1);
    const qty = line.locator('input[data-qty-box]');
    await qty.click();
    await page.keyboard.type('0.4g');
    await page.keyboard.press('Enter');
    await visible(line.getByText(billingEn.qtyZero));
    expect(await qty.getAttribute('aria-invalid')).toBe('true');
    const save = page.getByRole('button', { name: new RegExp(billingEn.saveAndPrint) });
    expect(await save.isDisabled()).toBe(true);
    await page.keyboard.press('F12');
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'words-qty-zero-en');
    await setLang(page, 'hi');
    await visible(page.getByTestId('cart-line').getByText(billingHi.qtyZero));
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'words-qty-zero-hi');
    await setLang(page, 'en');
    const bills = await ok(core, 'list_bills', { filter: { offset: 0, limit: 5 } });
    expect((bills.rows as unknown[]).length).toBe(0);

    // The box's whole text is replaced, whether or not a click would have selected it.
    const box = page.getByTestId('cart-line').locator('input[data-qty-box]');
    await box.fill('400g');
    await box.press('Enter');
    await hasCount(page.getByTestId('cart-line').getByText(billingEn.qtyZero), 0);
    expect(await page.getByRole('button', { name: new RegExp(billingEn.saveAndPrint) }).isDisabled()).toBe(false);
    expect(errors).toEqual([]);
  });

  it('tells the profit of the same sales as the total sales card when a bill has a discount', async () => {
    const { core } = real;
    // A bill of ₹1,000 with ₹10 off: its line says ₹1,000, the bill ₹990.
    await sale(core, await product(core, 'Ghee 1L', 100000, { purchasePricePaise: 90000 }), 'Ghee 1L', 100000, 'CASH', null, 1000);
    await nav(frameEn.navReports);
    const overview = page.locator('[data-view="overview"]');
    await contains(overview, '₹990.00');
    const profit = page.locator('[data-card="profit"]');
    await contains(profit, 'of sales ₹990,');
    await lacks(profit, '₹1,000');
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'words-profit-en');
    await setLang(page, 'hi');
    await contains(page.locator('[data-card="profit"]'), 'बिक्री ₹990 में');
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'words-profit-hi');
    await setLang(page, 'en');
    expect(reportsEn.profitDetail).toContain('{sales}');
    expect(errors).toEqual([]);
  });

  it('names a bill once in the khata, says an advance in words, and shows the core\'s notes and dates in Hindi', async () => {
    const { core } = real;
    const lata = await ok(core, 'add_customer', { name: 'Lata Bhosale', phone: '9988776655' });
    await sale(core, await product(core, 'Atta 5kg', 30000), 'Atta 5kg', 30000, 'UDHAAR', lata.id as number);
    await nav(frameEn.navCustomers);
    await page.getByRole('list', { name: frameEn.navCustomers }).getByRole('button', { name: /Lata Bhosale/ }).click();
    const detail = page.locator('section[aria-label="Lata Bhosale"]');
    const billRow = detail.getByRole('listitem').filter({ hasText: customersEn.billEntry.replace(' #{no}', '') });
    await visible(billRow);
    await lacks(billRow, '· Bill');
    expect((await billRow.innerText()).match(/\bBill\b/g)?.length).toBe(1);

    // ₹500 received against ₹300 due leaves ₹200 with the shop.
    await detail.getByRole('button', { name: customersEn.paymentReceived }).click();
    const pay = page.getByRole('dialog', { name: customersEn.paymentReceived });
    await pay.getByLabel(billingEn.amount).fill('500');
    const saved = noteShown(page, 'Saved: Lata Bhosale now −₹200 advance');
    await pay.getByRole('button', { name: frameEn.save, exact: true }).click();
    await saved;
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'words-khata-en');

    await setLang(page, 'hi');
    await nav(frameHi.navCustomers);
    await page.getByRole('list', { name: frameHi.navCustomers }).getByRole('button', { name: /Lata Bhosale/ }).click();
    const hiDetail = page.locator('section[aria-label="Lata Bhosale"]');
    // The payment's title once, and its mode beside it.
    const paidRow = hiDetail.getByRole('listitem').filter({ hasText: 'पैसे मिले' });
    await contains(paidRow, 'नकद');
    await lacks(paidRow, 'पैसे मिले (नकद)');
    await lacks(hiDetail, 'Payment received');
    await contains(hiDetail, shownAt(Date.now(), 'dayMonthShortYear', 'hi'));
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'words-khata-hi');
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });
});
