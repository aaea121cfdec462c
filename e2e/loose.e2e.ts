// A fruit shop's day on the real core: price-mode scale labels charged what
// they print, a weight typed into the weight box as written (or refused, or
// asked about), a scanner's burst that lands in the scan and not in a weight,
// the drawer chip that follows every bill, a khata payment by UPI that is no
// drawer cash, a cash-out beyond the drawer that is asked about, the count's
// running difference, and a loose line returned by the weight typed. Drawn in
// both languages at the shop's window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, noteShown, visible } from './lib/assert';
import { holdClock, launchBrowser, setLang, settled, shots, startScreenGone, watchedPage } from './lib/browser';
import { ipc, ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { billingEn, billingHi } from '../web/billing/dict';
import { cashEn } from '../web/cash/dict';
import { en as frameEn } from '../web/core/dict';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

/** A scale label: "21", the item code, five digits of paise, and the EAN-13 check digit. */
function label(code: string, paise: number): string {
  const twelve = `21${code}${String(paise).padStart(5, '0')}`;
  const sum = [...twelve].reduce((s, d, i) => s + Number(d) * (i % 2 ? 3 : 1), 0);
  return twelve + String((10 - (sum % 10)) % 10);
}

async function seed(core: RunningCore): Promise<void> {
  const product = {
    id: null, name: 'Apples', variant: '', category: 'Fruit', barcode: '', sku: '00007', unit: 'Kg', pricePaise: 8650,
    mrpPaise: 0, purchasePricePaise: 0, gstRate: 0, hsn: '', loose: true, trackStock: true, stock: 12, minStockAlert: 0,
    discount: 0, quickItem: false,
  };
  const saved = await ipc(core, 'save_product', { product });
  expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
  await ipcOk(core, 'save_scale_settings', { settings: { enabled: true, mode: 'price' } });
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const header = (page: Page) => page.locator('header');
const lines = (page: Page) => page.getByTestId('cart-line');
const qtyBox = (page: Page, i: number) => lines(page).nth(i).locator('[data-qty-box]');
const cash = (page: Page) => page.getByRole('dialog', { name: cashEn.cashTitle });
const ask = (page: Page) => page.getByRole('alertdialog');
const typeByHand = (page: Page, text: string) => page.keyboard.type(text, { delay: 60 });

/** The line's amount: the last text of its row. */
const amountOf = (page: Page, i: number) =>
  expect.poll(async () => (await lines(page).nth(i).innerText()).trim().split('\n').pop(), { timeout: 30_000 });

async function scan(page: Page, code: string, count: number): Promise<void> {
  await page.keyboard.type(code);
  await page.keyboard.press('Enter');
  await hasCount(lines(page), count);
}

async function bothSizes(page: Page, name: string): Promise<void> {
  await settled(page);
  await shots(page, name);
}

describe('a fruit shop counter on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  let weighedBill = '';

  beforeAll(async () => {
    // The clock is held while a scanner types into the weight box, so a loaded
    // machine's slow keys still come as one burst.
    ({ context, page, errors } = await watchedPage(browser, { prepare: (c) => c.clock.install() }));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('charges price labels what they print, and the drawer chip follows the bill', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await page.reload();
    await startScreenGone(page);
    await visible(scanBox(page));

    await header(page).getByRole('button', { name: cashEn.cashOpenChip }).click();
    await focused(cash(page).getByLabel(cashEn.cashAmount));
    await typeByHand(page, '3000');
    await page.keyboard.press('Enter');
    await visible(cash(page).getByText(cashEn.cashCloseStart));
    await page.keyboard.press('Escape');
    await hasCount(cash(page), 0);
    await focused(scanBox(page));

    const printed = [1000, 10000, 5000, 500];
    for (const [i, paise] of printed.entries()) await scan(page, label('00007', paise), i + 1);
    for (const [i, amount] of ['₹10', '₹100', '₹50', '₹5'].entries()) await amountOf(page, i).toBe(amount);
    // The weight each label stands for.
    expect(await qtyBox(page, 0).inputValue()).toBe('0.116');
    expect(await qtyBox(page, 1).inputValue()).toBe('1.156');
    await hasCount(page.locator('[data-testid="cart-line"] .line-through'), 0);
    await bothSizes(page, 'loose-labels-en');
    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    const shift = await ipcOk(core, 'current_shift');
    expect(shift).toMatchObject({ cashSalesPaise: 16500, expectedPaise: 316500 });
    await contains(header(page), 'Drawer ₹3,165');
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 0);
    expect(errors).toEqual([]);
  });

  it('takes a typed weight as written, refuses or asks about the rest, and keeps a scan out of the weight box', async () => {
    await focused(scanBox(page));
    await typeByHand(page, 'Apples');
    await visible(page.getByRole('option').first());
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);
    await focused(qtyBox(page, 0));
    for (const typed of ['-1', '1,5']) {
      await typeByHand(page, typed);
      await page.keyboard.press('Enter');
      await noteShown(page, billingEn.qtyWrongKg);
      // The refused text stays in its box, and the keys go back to the scan box.
      await focused(scanBox(page));
      await expect.poll(() => qtyBox(page, 0).inputValue()).toBe(typed);
      await qtyBox(page, 0).click();
      await focused(qtyBox(page, 0));
    }
    await typeByHand(page, '250');
    await page.keyboard.press('Enter');
    // 1.908 kg went on the labels' bill.
    await contains(ask(page), '250 Kg of Apples? Only 10.092 Kg in stock.');
    await bothSizes(page, 'loose-weight-ask-en');
    await ask(page).getByRole('button', { name: billingEn.qtyChange }).click();
    await hasCount(ask(page), 0);
    await focused(qtyBox(page, 0));
    await page.keyboard.press('Control+A');
    await typeByHand(page, '0.19');
    await page.keyboard.press('Enter');
    await focused(scanBox(page));
    // 0.19 kg at ₹86.50 is ₹16.435: ₹16.44, and no discount.
    await amountOf(page, 0).toBe('₹16.44');
    await hasCount(page.locator('[data-testid="cart-line"] .line-through'), 0);

    // A second weighing waits in its box when the scanner sends a label.
    await typeByHand(page, 'Apples');
    await visible(page.getByRole('option').first());
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 2);
    await focused(qtyBox(page, 1));
    await holdClock(page);
    try {
      await page.keyboard.type(label('00007', 1000));
      await page.keyboard.press('Enter');
    } finally {
      await page.clock.resume();
    }
    await hasCount(lines(page), 3);
    await amountOf(page, 2).toBe('₹10');
    // The weighing's box gets back what it held once the label has gone to the scan box.
    await expect.poll(() => qtyBox(page, 1).inputValue()).toBe('1');
    await lines(page).nth(1).getByRole('button', { name: frameEn.remove }).click();
    await hasCount(lines(page), 2);

    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    const saved = await page.locator('[data-screen="bill-saved"] h1').innerText();
    weighedBill = /Bill (\S+) saved/.exec(saved)![1];
    // ₹16.44 and ₹10.00, rounded off to ₹26.
    await contains(page.getByTestId('saved-money'), '₹26');
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 0);
    await contains(header(page), 'Drawer ₹3,191');
    expect(errors).toEqual([]);
  });

  it('returns part of a weight by the weight typed', async () => {
    await focused(scanBox(page));
    await page.keyboard.press('F9');
    const box = page.getByRole('dialog', { name: billingEn.returnTitle });
    await visible(box);
    await page.keyboard.type(weighedBill);
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('return-line'), 2);
    const apples = page.getByTestId('return-line').filter({ hasText: '0.19' });
    await apples.getByTestId('return-qty').click();
    await page.keyboard.press('Control+A');
    await typeByHand(page, '0.09');
    await page.keyboard.press('Enter');
    // 0.09 of 0.19 kg of a ₹16.44 line, with the bill's round-off: 778.74 × 2600 / 2644.
    await contains(box.getByTestId('money-back'), '₹7.66');
    await bothSizes(page, 'loose-return-en');
    await box.getByRole('button', { name: billingEn.refundCash }).click();
    await hasCount(box, 0);
    await contains(header(page), 'Drawer ₹3,183.34');
    expect(errors).toEqual([]);
  });

  it('counts a khata payment by UPI outside the drawer, asks before a cash-out beyond it, and shows the count as typed', async () => {
    const { core } = real;
    const asha = await ipcOk(core, 'add_customer', { name: 'Asha', phone: '9876500011' });
    await ipcOk(core, 'add_ledger_entry', { entry: { customerId: asha.id, kind: 'TAKE', amountPaise: 10000, note: '', mode: '' } });
    await ipcOk(core, 'add_ledger_entry', { entry: { customerId: asha.id, kind: 'GIVE', amountPaise: 5000, note: '', mode: 'CASH' } });
    await ipcOk(core, 'add_ledger_entry', { entry: { customerId: asha.id, kind: 'GIVE', amountPaise: 2000, note: '', mode: 'UPI' } });

    await header(page).getByRole('button', { name: /Drawer/ }).click();
    await visible(cash(page).getByText(cashEn.cashCloseStart));
    const summary = cash(page).getByTestId('shift-summary');
    await contains(summary, cashEn.cashUdhaarReceived);
    await contains(summary, '+₹50.00');
    await contains(summary, 'UPI / card ₹20');
    await contains(summary, '₹3,233.34');

    await focused(cash(page).getByLabel(cashEn.cashAmount, { exact: true }));
    await typeByHand(page, '5000');
    await cash(page).getByRole('button', { name: cashEn.cashOutButton }).click();
    await contains(ask(page), cashEn.cashOutBelowZero.replace('{amount}', '₹5,000.00').replace('{drawer}', '₹3,233.34'));
    await bothSizes(page, 'loose-cash-out-ask-en');
    await ask(page).getByRole('button', { name: 'Cancel' }).click();
    await hasCount(ask(page), 0);
    expect(((await ipcOk(core, 'current_shift')).moves as unknown[]).length).toBe(0);
    await cash(page).getByRole('button', { name: cashEn.cashOutButton }).click();
    await ask(page).getByRole('button', { name: cashEn.cashOutAnyway }).click();
    await contains(summary, '−₹1,766.66');
    await contains(header(page), 'Drawer −₹1,766.66');

    await cash(page).getByRole('button', { name: cashEn.cashCloseStart }).click();
    await focused(cash(page).getByLabel(cashEn.cashCounted));
    await typeByHand(page, '10');
    await contains(cash(page).getByTestId('count-difference'), cashEn.cashExtraBy.replace('{amount}', '₹1,776.66'));
    await bothSizes(page, 'loose-counting-en');
    await page.keyboard.press('Escape');
    await hasCount(cash(page), 0);
    expect(errors).toEqual([]);
  });

  it('draws the counter and its questions in Hindi', async () => {
    await setLang(page, 'hi');
    await visible(scanBox(page));
    await startScreenGone(page);
    await scan(page, label('00007', 5000), 1);
    await contains(lines(page).nth(0), billingHi.unitKg);
    await typeByHand(page, 'Apples');
    await visible(page.getByRole('option').first());
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 2);
    await focused(qtyBox(page, 1));
    await typeByHand(page, '250');
    await page.keyboard.press('Enter');
    await visible(ask(page));
    await bothSizes(page, 'loose-weight-ask-hi');
    await ask(page).getByRole('button', { name: billingHi.qtyChange }).click();
    await hasCount(ask(page), 0);
    await focused(qtyBox(page, 1));
    await typeByHand(page, '1,5');
    await page.keyboard.press('Enter');
    await noteShown(page, billingHi.qtyWrongKg);
    await bothSizes(page, 'loose-labels-hi');
    await header(page).getByRole('button', { name: /गल्ला/ }).click();
    await visible(page.getByRole('dialog'));
    // Keys sent before the amount box has the focus would go to the counter.
    await expect
      .poll(() => page.evaluate(() => document.activeElement instanceof HTMLInputElement && !!document.activeElement.closest('[role="dialog"]')))
      .toBe(true);
    await typeByHand(page, '9000');
    await page.getByRole('dialog').getByRole('button', { name: 'कैश निकालें' }).click();
    await visible(ask(page));
    await bothSizes(page, 'loose-cash-out-ask-hi');
    expect(errors).toEqual([]);
  });
});
