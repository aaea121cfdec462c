// The counter on the real core with a seeded catalogue: a ten-item bill made
// with the keyboard alone, saved once however often F12 is pressed, the next
// bill starting clean, a held bill and an open one that survive a reload, and the full cart
// drawn whole in both languages at the shop's window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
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

const ITEMS = [
  ['Tata Salt', '1 kg', 2800], ['Aashirvaad Atta', '5 kg', 29500], ['Amul Butter', '500 g', 27500],
  ['Parle-G Biscuits', 'Family pack', 1000], ['Surf Excel Detergent Powder', '1 kg', 14500], ['Colgate Toothpaste', '200 g', 11800],
  ['Maggi Noodles', '12 pack', 16800], ['Fortune Sunflower Oil', '1 L', 18500], ['Red Label Tea', '250 g', 14000],
  ['Dettol Soap', '4 x 125 g', 21000], ['Sugar', 'Loose', 4500], ['Haldiram Bhujia', '400 g', 11000],
] as const;

const barcode = (i: number) => `89010000${String(100 + i)}`;

async function seed(core: RunningCore): Promise<void> {
  for (const [i, [name, variant, price]] of ITEMS.entries()) {
    const product = {
      id: null, name, variant, category: 'Grocery', barcode: barcode(i), sku: '', unit: 'Pcs', pricePaise: price,
      mrpPaise: price + 500, purchasePricePaise: 0, gstRate: 5, hsn: '', loose: false, trackStock: true, stock: 50,
      minStockAlert: 2, discount: 0, quickItem: i < 4,
    };
    const saved = await ipc(core, 'save_product', { product });
    expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
  }
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();

describe('the counter on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  let saves = 0;

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
    page.on('request', (r) => {
      if (r.url().endsWith('/ipc/save_bill')) saves += 1;
    });
  });
  afterAll(async () => {
    await context?.close();
  });

  it('makes a ten-item bill with the keyboard alone and saves it once', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await page.reload();
    const box = scanBox(page);
    await visible(box);
    await expect.poll(() => box.evaluate((e) => e === document.activeElement)).toBe(true);

    for (let i = 0; i < 9; i++) {
      await page.keyboard.type(barcode(i));
      await page.keyboard.press('Enter');
      await hasCount(page.getByTestId('cart-line'), i + 1);
    }
    // A name search with a quantity: the suggestion list answers, Enter adds the highlighted row.
    await page.keyboard.type('3*bhujia');
    await visible(page.getByRole('option', { name: /Haldiram Bhujia/ }));
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 10);
    const last = page.getByTestId('cart-line').last();
    await contains(last, 'Haldiram Bhujia');
    expect(await last.locator('input[data-qty-box]').inputValue()).toBe('3');
    // The same barcode again merges into its line.
    await page.keyboard.type(barcode(0));
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('cart-line').first().locator('input[data-qty-box]').inputValue()).toBe('2');

    await settled(page);
    await screenshot(page, 'counter-full-cart-en-1366');
    await page.setViewportSize({ width: 1200, height: 680 });
    await settled(page);
    await screenshot(page, 'counter-full-cart-en-1200');
    // Four favourites fill the row at 1366 but not at 1200: the narrower window offers the rest.
    await visible(page.getByRole('button', { name: billingEn.showAll.replace('{n}', '4') }));
    const before = saves;
    await page.keyboard.press('F12');
    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    expect(saves - before).toBe(1);
    await settled(page);
    await screenshot(page, 'counter-saved-en');
    const listed = await ipc(core, 'bills_since', { fromMs: 0 });
    expect((listed.body as unknown[]).length).toBe(1);

    // Enter on the saved bill starts the next one, empty.
    await page.keyboard.press('Enter');
    await visible(page.getByText(billingEn.startBill));
    await hasCount(page.getByTestId('cart-line'), 0);
    await contains(page.locator('[data-testid="to-pay"]'), '₹0.00');
    await expect.poll(() => scanBox(page).evaluate((e) => e === document.activeElement)).toBe(true);
    expect(errors).toEqual([]);
  });

  it('keeps a held bill across a reload and recalls it by its number', async () => {
    await page.reload();
    await visible(scanBox(page));
    await page.keyboard.type(barcode(2));
    await page.keyboard.press('Enter');
    await page.keyboard.type(barcode(3));
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 2);
    await page.keyboard.press('F4');
    await hasCount(page.getByTestId('cart-line'), 0);
    // The held list reaches the core before the page goes.
    await expect.poll(async () => JSON.parse(String((await ipc(real.core, 'load_held')).body)).length).toBe(1);
    await page.reload();
    await visible(scanBox(page));
    await page.keyboard.press('F5');
    const list = page.getByRole('dialog', { name: billingEn.heldBills });
    await visible(list);
    await contains(list, `${billingEn.walkIn} · ${billingEn.lineCountMany.replace('{n}', '2')}`);
    await page.keyboard.press('1');
    await hasCount(page.getByTestId('cart-line'), 2);
    await contains(page.getByTestId('cart-lines'), 'Amul Butter');

    // F8 opens the discount box with the focus in it; Enter applies and gives the scan box back.
    await page.keyboard.press('F8');
    await page.keyboard.type('10');
    await page.keyboard.press('Enter');
    await contains(page.getByTestId('to-pay'), '₹275.00');
    await expect.poll(() => scanBox(page).evaluate((e) => e === document.activeElement)).toBe(true);
    // Ctrl+D removes the selected line (the last recalled one); cash short of the bill keeps it unsaved.
    await page.keyboard.press('Control+d');
    await hasCount(page.getByTestId('cart-line'), 1);
    await contains(page.getByTestId('to-pay'), '₹265.00');
    await page.getByLabel(billingEn.cashReceived).fill('200');
    await visible(page.getByText(billingEn.moreNeeded.replace('{amount}', '₹65')));
    expect(await page.getByRole('button', { name: /Save & Print/ }).isDisabled()).toBe(true);
    await page.getByLabel(billingEn.cashReceived).fill('500');
    await contains(page.getByTestId('change'), '₹235');
    expect(errors).toEqual([]);
  });

  it('draws a full cart whole in Hindi at both window sizes', async () => {
    await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'hi', langChosen: true })));
    await page.reload();
    await visible(scanBox(page));
    // The bill left open before the reload is back; it is cleared for a fresh one.
    await hasCount(page.getByTestId('cart-line'), 1);
    await page.getByRole('button', { name: billingHi.clearBill }).click();
    await page.getByRole('button', { name: billingHi.yesClear }).click();
    await hasCount(page.getByTestId('cart-line'), 0);
    await expect.poll(() => scanBox(page).evaluate((e) => e === document.activeElement)).toBe(true);
    for (let i = 0; i < 10; i++) {
      await page.keyboard.type(barcode(i));
      await page.keyboard.press('Enter');
      await hasCount(page.getByTestId('cart-line'), i + 1);
    }
    await visible(page.getByText(billingHi.saveAndPrint));
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      await settled(page);
      await screenshot(page, `counter-full-cart-hi-${size.width}`);
    }
    expect(errors).toEqual([]);
  });
});

describe('customers at the counter on the real core', () => {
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
  // As a person types: a burst as fast as a scanner's is read as a barcode.
  const typeByHand = (text: string) => page.keyboard.type(text, { delay: 60 });

  it('finds a customer by phone, adds one, and shows the due of an udhaar bill in the card', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    const known = await ipc(core, 'add_customer', { name: 'Asha Verma', phone: '9876500011' });
    expect(known.ok, JSON.stringify(known.body)).toBe(true);
    await page.reload();
    await visible(scanBox(page));

    // Found by part of the number; Enter takes the highlighted row.
    await page.keyboard.press('F2');
    const picker = page.getByRole('dialog', { name: billingEn.keyCustomers });
    await focused(picker.getByLabel(billingEn.customerSearch));
    await typeByHand('98765000');
    await visible(picker.getByRole('button', { name: /Asha Verma/ }));
    await settled(page);
    await screenshot(page, 'counter-customer-found-en-1366');
    // On a loaded machine the next frame comes late: F2 reopens the picker before the
    // closed one hands the focus back to the scan box, and the new picker keeps it.
    await page.evaluate(() => {
      const frame = window.requestAnimationFrame.bind(window);
      (window as unknown as { frameOnTime: typeof frame }).frameOnTime = frame;
      window.requestAnimationFrame = (cb) => window.setTimeout(() => frame(cb), 300);
    });
    await page.keyboard.press('Enter');
    await page.keyboard.press('F2');
    await page.evaluate(() => new Promise<void>((done) => {
      const w = window as unknown as { frameOnTime: typeof requestAnimationFrame };
      requestAnimationFrame(() => {
        window.requestAnimationFrame = w.frameOnTime;
        done();
      });
    }));
    await visible(page.getByText('Asha Verma'));

    // A number nobody has: Enter opens the form with it, and the new customer goes on the bill.
    await focused(picker.getByLabel(billingEn.customerSearch));
    await typeByHand('9123456780');
    await expect.poll(() => picker.getByRole('button', { name: /9\d{9}/ }).count()).toBe(0);
    await page.keyboard.press('Enter');
    await visible(page.getByRole('dialog', { name: billingEn.newCustomer }));
    await typeByHand('Ravi Kumar');
    await page.keyboard.press('Enter');
    await hasCount(page.getByRole('dialog'), 0);
    await visible(page.getByText('9123456780'));
    const stored = await ipc(core, 'search_customers', { query: '9123456780' });
    expect(stored.body).toEqual([{ id: 2, name: 'Ravi Kumar', phone: '9123456780', udhaarPaise: 0 }]);

    // Two items on udhaar, saved; the next bill finds Ravi owing their total.
    await page.keyboard.type(barcode(0));
    await page.keyboard.press('Enter');
    await page.keyboard.type(barcode(3));
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 2);
    await page.getByRole('button', { name: billingEn.modeUdhaar }).click();
    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    await page.keyboard.press('Enter');
    await visible(page.getByText(billingEn.startBill));

    await page.keyboard.press('F2');
    await visible(picker);
    await typeByHand('ravi');
    await visible(picker.getByRole('button', { name: /Ravi Kumar/ }));
    await contains(picker, '₹38');
    const owes = await ipc(core, 'customer_ledger', { id: 2 });
    expect((owes.body as { entries: { kind: string; note: string; amountPaise: number }[] }).entries)
      .toMatchObject([{ kind: 'TAKE', note: 'Bill', amountPaise: 3800 }]);
    await page.keyboard.press('Enter');
    await contains(page.getByText(billingEn.udhaarDue).first(), '₹38');
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      await settled(page);
      await screenshot(page, `counter-customer-due-en-${size.width}`);
    }
    expect(await page.getByText(/Barcode .* not found/).count()).toBe(0);

    // With an item on the bill and the old due taken, the discount row stays whole at the small size.
    await page.keyboard.type(barcode(0));
    await page.keyboard.press('Enter');
    await page.getByRole('checkbox', { name: /Take old due/ }).check();
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      await settled(page);
      const fit = await page.evaluate(() => {
        const card = document.querySelector('[data-testid="bill-summary"]')!.firstElementChild!.getBoundingClientRect();
        const discount = [...document.querySelectorAll('[data-testid="bill-summary"] button')]
          .find((b) => b.textContent?.includes('Add discount'))!.getBoundingClientRect();
        return discount.top >= card.top && discount.bottom <= card.bottom;
      });
      expect([size.width, fit]).toEqual([size.width, true]);
      await screenshot(page, `counter-old-due-taken-en-${size.width}`);
    }
    await page.getByRole('checkbox', { name: /Take old due/ }).uncheck();
    await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'hi', langChosen: true })));
    await page.reload();
    await visible(scanBox(page));
    await page.keyboard.press('F2');
    await typeByHand('98765');
    await visible(page.getByRole('dialog').getByRole('button', { name: /Asha Verma/ }));
    await settled(page);
    await screenshot(page, 'counter-customer-found-hi-1200');
    expect(errors).toEqual([]);
  });
});
