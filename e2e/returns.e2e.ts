// Returns at the counter on the real core: a two-line bill found by its
// receipt number with F9, one line taken back as an exchange whose credit
// note pays part of the next bill, the other refunded in cash, the dialog
// drawn whole in both languages, and a cashier without the returns right who
// gets no button, and a word from F9.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, noteShown, visible } from './lib/assert';
import { launchBrowser, screenshot, settled, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { billingEn, billingHi } from '../web/billing/dict';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

const ITEMS = [['Cotton Kurta', 'M · Blue', 28000], ['Dupatta', 'Free size', 14000]] as const;
const barcode = (i: number) => `89020000${String(100 + i)}`;

async function seed(core: RunningCore): Promise<number[]> {
  const ids: number[] = [];
  for (const [i, [name, variant, price]] of ITEMS.entries()) {
    const product = {
      id: null, name, variant, category: 'Clothes', barcode: barcode(i), sku: '', unit: 'Pcs', pricePaise: price,
      mrpPaise: price, purchasePricePaise: 0, gstRate: 5, hsn: '', loose: false, trackStock: true, stock: 10,
      minStockAlert: 0, discount: 0, quickItem: false,
    };
    const saved = await ipc(core, 'save_product', { product });
    expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
    ids.push((saved.body as { id: number }).id);
  }
  return ids;
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const dialog = (page: Page, title = billingEn.returnTitle) => page.getByRole('dialog', { name: title });
const row = (page: Page, name: string) => page.getByTestId('return-line').filter({ hasText: name });

async function scan(page: Page, i: number, lines: number): Promise<void> {
  await page.keyboard.type(barcode(i));
  await page.keyboard.press('Enter');
  await hasCount(page.getByTestId('cart-line'), lines);
}

/** F9, the receipt number, Enter: the sale's lines. */
async function findSale(page: Page, label: string, title = billingEn.returnTitle): Promise<void> {
  await page.keyboard.press('F9');
  await visible(dialog(page, title));
  await focused(dialog(page, title).getByRole('textbox'));
  await page.keyboard.type(label);
  await page.keyboard.press('Enter');
  await hasCount(page.getByTestId('return-line'), 2);
}

describe('returns on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  let label = '';
  let note = '';
  let products: number[] = [];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('takes one line of a saved bill back as an exchange that pays part of the next bill', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    products = await seed(core);
    await page.reload();
    await visible(scanBox(page));
    await focused(scanBox(page));

    await scan(page, 0, 1);
    await scan(page, 1, 2);
    await page.getByRole('button', { name: billingEn.saveOnly }).click();
    const saved = page.locator('[data-screen="bill-saved"] h1');
    await visible(saved);
    label = /Bill (\S+) saved/.exec(await saved.innerText())![1];
    await page.keyboard.press('Enter');
    await visible(page.getByText(billingEn.startBill));

    await findSale(page, label);
    const box = dialog(page);
    await contains(box, `${billingEn.billNo} ${label}`);
    const send = box.getByRole('button', { name: billingEn.exchangeNow });
    expect(await send.isDisabled()).toBe(true);
    await expect.poll(() => box.getByRole('button', { name: billingEn.refundUdhaar }).count()).toBe(0);
    await row(page, 'Cotton Kurta').getByRole('button', { name: 'One more Cotton Kurta' }).click();
    await contains(box.getByTestId('money-back'), '₹280.00');
    // A second press finds nothing more to take.
    await row(page, 'Cotton Kurta').getByRole('button', { name: 'One more Cotton Kurta' }).click();
    await expect.poll(() => row(page, 'Cotton Kurta').getByTestId('return-qty').inputValue(), { timeout: 30_000 }).toBe('1');
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      await settled(page);
      await screenshot(page, `returns-bill-en-${size.width}`);
    }
    await page.setViewportSize({ width: 1366, height: 768 });

    await send.click();
    await hasCount(dialog(page), 0);
    const toast = await noteShown(page, /Credit note CN-\S+ \(₹280\) is on the bill/);
    note = /CN-\S+/.exec(toast)![0];
    await focused(scanBox(page));
    // The next bill: two kurtas, less the credit note.
    await scan(page, 0, 1);
    await page.keyboard.type(barcode(0));
    await page.keyboard.press('Enter');
    await visible(page.getByText(`${billingEn.creditNote} ${note}`, { exact: true }));
    await contains(page.getByTestId('to-pay'), '₹280.00');
    await page.getByRole('button', { name: billingEn.saveOnly }).click();
    await visible(page.locator('[data-screen="bill-saved"]'));
    // What the customer pays now, not the bill's total the credit note paid half of.
    const money = page.getByTestId('saved-money');
    await contains(money, `${billingEn.savedCollect}\n₹280\n`);
    await contains(money, `${billingEn.savedBill.replace('{amount}', '₹560')} · ${billingEn.savedCredit.replace('{amount}', '₹280')}`);
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      await settled(page);
      await screenshot(page, `returns-exchange-saved-en-${size.width}`, { mayCut: ['.receipt-sep', '.receipt-line-name'] });
    }
    await page.setViewportSize({ width: 1366, height: 768 });
    const found = await ipc(core, 'find_credit_note', { number: note });
    expect(found.body).toMatchObject({ amountPaise: 28000, usedPaise: 28000 });
    await page.keyboard.press('Enter');
    expect(errors).toEqual([]);
  });

  it('tells a spent credit note, typed in small letters, and refunds the other line in cash', async () => {
    await page.keyboard.press('F9');
    await page.keyboard.type(note.toLowerCase());
    await page.keyboard.press('Enter');
    await contains(dialog(page).getByRole('alert'), `Credit note ${note} is already used up`);
    await settled(page);
    await screenshot(page, 'returns-note-used-en-1366');
    await page.keyboard.press('Escape');
    await hasCount(dialog(page), 0);

    await findSale(page, label);
    const box = dialog(page);
    await contains(row(page, 'Cotton Kurta'), billingEn.allReturned);
    await contains(row(page, 'Cotton Kurta'), '1 came back earlier');
    // Tab from the text box reaches the find button, the stepper with its box and the refund buttons.
    await page.keyboard.press('Tab');
    await focused(box.getByRole('button', { name: billingEn.find }));
    await page.keyboard.press('Tab');
    await focused(row(page, 'Dupatta').getByRole('button', { name: 'One less Dupatta' }));
    await page.keyboard.press('Tab');
    await focused(row(page, 'Dupatta').getByTestId('return-qty'));
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await contains(box.getByTestId('money-back'), '₹140.00');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await focused(box.getByRole('button', { name: billingEn.refundCash }));
    await page.keyboard.press('Enter');
    await noteShown(page, 'Return saved · ₹140 back', { exact: true });
    await hasCount(dialog(page), 0);
    const source = await ipc(real.core, 'find_return_bill', { label });
    expect(source.body).toMatchObject({ refundedPaise: 42000 });
    expect(errors).toEqual([]);
  });

  it('draws a discounted bill whole in Hindi and closes on Escape', async () => {
    const { core } = real;
    const line = (i: number) => ({
      productId: products[i], name: ITEMS[i][0], variant: ITEMS[i][1], pricePaise: ITEMS[i][2], qty: 1, discount: 0,
      discountType: 'FIXED', totalPaise: ITEMS[i][2],
    });
    const draft = {
      customerId: null, lines: [line(0), line(1)], subtotalPaise: 42000, discountPaise: 2000, taxPaise: 0,
      addedTaxPaise: 0, roundOffPaise: 0, totalPaise: 40000, paymentMode: 'CASH', cashGivenPaise: 40000,
      extra: { paidNowPaise: 0, prevDuePaise: 0, billDate: null, gstOff: true, buyerName: '', buyerGstin: '', couponCode: '', couponDiscountPaise: 0 },
      salesmanId: null, creditNoteId: null, creditPaise: 0, gstLines: [], gstTotals: null,
    };
    const bill = await ipc(core, 'save_bill', { draft });
    expect(bill.ok, JSON.stringify(bill.body)).toBe(true);
    const second = (bill.body as { label: string }).label;

    await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'hi', langChosen: true })));
    await page.reload();
    await visible(scanBox(page));
    await findSale(page, second, billingHi.returnTitle);
    const box = dialog(page, billingHi.returnTitle);
    // A walk-in sale has no udhaar to lower.
    await visible(box.getByRole('button', { name: billingHi.refundCash }));
    expect(await box.getByRole('button', { name: billingHi.refundUdhaar }).count()).toBe(0);
    await row(page, 'Dupatta').getByRole('button', { name: 'Dupatta एक और' }).click();
    await contains(box.getByTestId('money-back'), '₹133.33');
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      await settled(page);
      await screenshot(page, `returns-bill-hi-${size.width}`);
    }
    await page.keyboard.press('Escape');
    await hasCount(dialog(page, billingHi.returnTitle), 0);
    await focused(scanBox(page));
    await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'en', langChosen: true })));
    expect(errors).toEqual([]);
  });

  it('gives a cashier without the returns right no return button, and F9 says why', async () => {
    const { core } = real;
    await page.reload();
    await visible(scanBox(page));
    const returnButton = () => page.getByRole('button', { name: new RegExp(`^${billingEn.returnBill}`) }).count();
    await expect.poll(returnButton).toBe(1);
    const owner = await ipc(core, 'save_user', {
      form: { user: { id: null, name: 'Asha', perms: { role: 'owner', modes: ['CASH', 'UPI', 'UDHAAR'], maxDisc: 100, returns: true, reports: true, cost: true, inventory: true, udhaar: true, edits: 'all', editMin: 10 }, isActive: true }, pin: '4826' },
    });
    expect(owner.ok, JSON.stringify(owner.body)).toBe(true);
    const cashier = await ipc(core, 'save_user', {
      form: { user: { id: null, name: 'Ravi', perms: { role: 'cashier', modes: ['CASH', 'UPI'], maxDisc: 0, returns: false, reports: false, cost: false, inventory: false, udhaar: false, edits: 'none', editMin: 10 }, isActive: true }, pin: '5931' },
    });
    expect(cashier.ok, JSON.stringify(cashier.body)).toBe(true);
    const unlocked = await ipc(core, 'unlock_counter', { id: (cashier.body as { id: number }).id, pin: '5931' });
    expect(unlocked.ok, JSON.stringify(unlocked.body)).toBe(true);

    await page.reload();
    await visible(scanBox(page));
    await visible(page.getByRole('button', { name: new RegExp(billingEn.recall) }));
    expect(((await ipc(core, 'session_info')).body as { user: { name: string } }).user.name).toBe('Ravi');
    await expect.poll(returnButton).toBe(0);
    // F9 tells him why it opens nothing: F2 right after it opens the customer picker, and only that.
    await page.keyboard.press('F9');
    await noteShown(page, billingEn.returnsNotAllowed);
    await page.keyboard.press('F2');
    await visible(page.getByRole('dialog', { name: billingEn.keyCustomers }));
    await hasCount(page.getByRole('dialog'), 1);
    expect(errors).toEqual([]);
  });
});
