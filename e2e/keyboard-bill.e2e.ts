// A GST shop's counter by keys alone: an item found by name and stepped up,
// a second by barcode, a line discount through the line's dialog, cash with
// change; then a bill on udhaar, part paid, to a customer added on the spot;
// and that customer's next udhaar bill, with the old due taken too, keeping
// every row of the sum in sight at both window sizes in both languages.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
import { launchBrowser, overlapFaults, setLang, shots, startScreenGone, summaryRowsCut, watchedPage, drawn } from './lib/browser';
import { ipc, ipcOk, withRealCore, type RunningCore } from './lib/core';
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
  { name: 'Tata Salt', variant: '1 kg', pricePaise: 2800, barcode: '8901000200', gstRate: 5, loose: false, unit: 'Pcs' },
  { name: 'Aashirvaad Atta', variant: '5 kg', pricePaise: 29500, barcode: '8901000201', gstRate: 5, loose: false, unit: 'Pcs' },
  { name: 'Amul Butter', variant: '500 g', pricePaise: 27550, barcode: '8901000202', gstRate: 12, loose: false, unit: 'Pcs' },
  { name: 'Sugar', variant: 'Loose', pricePaise: 4500, barcode: '8901000203', gstRate: 0, loose: true, unit: 'Kg' },
];
const [SALT, ATTA, BUTTER, SUGAR] = ITEMS;

async function seed(core: RunningCore): Promise<void> {
  // Prices without GST: the summary has a GST row and a round off.
  await ipcOk(core, 'update_shop', {
    form: { name: 'Sharma General Store', address: '12 Main Bazaar', phone: '9811122233', gstin: '07AAACS1234F1ZU', gstType: 'REGULAR', gstExclusive: true, gstDefaultRate: 5, roundOff: true },
  });
  for (const item of ITEMS) {
    const product = {
      id: null, ...item, category: 'Grocery', sku: '', mrpPaise: item.pricePaise + 500, purchasePricePaise: 0, hsn: '',
      trackStock: true, stock: 50, minStockAlert: 2, discount: 0, quickItem: false,
    };
    const saved = await ipc(core, 'save_product', { product });
    expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
  }
}

interface SavedRow {
  id: number; paymentMode: string; cashGivenPaise: number; totalPaise: number; customer: { name: string } | null;
  lines: { name: string; qty: number; discount: number; totalPaise: number }[]; extra: { paidNowPaise: number };
}

async function lastBill(core: RunningCore): Promise<SavedRow> {
  const bills = (await ipc(core, 'bills_since', { fromMs: 0 })).body as SavedRow[];
  return bills.reduce((a, b) => (b.id > a.id ? b : a));
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const lines = (page: Page) => page.getByTestId('cart-line');
const saved = (page: Page) => page.locator('[data-screen="bill-saved"]');

/** Tabs on until the focus is on `target`, within `most` presses. */
async function tabTo(page: Page, target: ReturnType<Page['locator']>, most = 40): Promise<void> {
  for (let i = 0; i < most; i++) {
    if (await target.evaluate((e) => e === document.activeElement)) return;
    await page.keyboard.press('Tab');
  }
  await focused(target);
}

describe('a GST counter by keys alone', () => {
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

  it('bills by name, step, barcode and a line discount for cash with change, then on udhaar to a new customer', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await page.reload();
    await startScreenGone(page);
    await focused(scanBox(page));

    await page.keyboard.type('tata');
    await visible(page.getByRole('option', { name: /Tata Salt/ }));
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);
    await page.keyboard.press('+');
    await expect.poll(() => lines(page).first().locator('input[data-qty-box]').inputValue()).toBe('2');
    await page.keyboard.type(BUTTER.barcode);
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 2);

    // The line's name opens its dialog; 10 % off a piece, and Enter gives the scan box back.
    await tabTo(page, lines(page).nth(1).getByRole('button', { name: BUTTER.name, exact: true }));
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: billingEn.changeLine });
    await visible(dialog);
    await tabTo(page, dialog.getByLabel(billingEn.discPerPiece), 10);
    await page.keyboard.type('10');
    await page.keyboard.press('Enter');
    await hasCount(dialog, 0);
    await focused(scanBox(page));
    await contains(lines(page).nth(1), '₹247.95');
    // 56 + 247.95 = 303.95; GST 2.80 + 29.75; 336.50 rounds to 337 (a half rounds up).
    await contains(page.getByTestId('to-pay'), '₹337.00');

    await page.keyboard.press('Alt+R');
    await focused(page.getByLabel(billingEn.cashReceived));
    await page.keyboard.type('500');
    await contains(page.getByTestId('change'), '₹163');
    // The cash chips' key caps keep clear of their amounts.
    expect(await overlapFaults(page, '[data-testid="payment"]')).toEqual([]);
    await page.keyboard.press('Enter');
    await visible(saved(page));
    expect(await lastBill(core)).toMatchObject({
      paymentMode: 'CASH', cashGivenPaise: 50000, totalPaise: 33700,
      lines: [{ name: SALT.name, qty: 2, totalPaise: 5600 }, { name: BUTTER.name, qty: 1, discount: 10, totalPaise: 24795 }],
    });
    await page.keyboard.press('Enter');
    await focused(scanBox(page));

    await page.keyboard.type(ATTA.barcode);
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);
    await page.keyboard.press('F2');
    const picker = page.getByRole('dialog', { name: billingEn.keyCustomers });
    await focused(picker.getByLabel(billingEn.customerSearch));
    // By hand: a burst as fast as a scanner's would be read as a barcode.
    await page.keyboard.type('9123456789', { delay: 60 });
    await page.keyboard.press('Enter');
    await visible(page.getByRole('dialog', { name: billingEn.newCustomer }));
    await page.keyboard.type('Ravi Kumar', { delay: 60 });
    await page.keyboard.press('Enter');
    await hasCount(page.getByRole('dialog'), 0);
    await visible(page.getByText('9123456789'));
    await focused(scanBox(page));
    await page.keyboard.press('Alt+H');
    await page.keyboard.press('Alt+R');
    await focused(page.getByLabel(billingEn.paidNow, { exact: true }));
    await page.keyboard.type('100');
    // 295 + 14.75 GST = 309.75, rounded to 310.
    await contains(page.getByTestId('payment'), `${billingEn.onUdhaar} ₹210`);
    await page.keyboard.press('F12');
    await visible(saved(page));
    expect(await lastBill(core)).toMatchObject({ paymentMode: 'UDHAAR', totalPaise: 31000, customer: { name: 'Ravi Kumar' }, extra: { paidNowPaise: 10000 } });
    await page.keyboard.press('Enter');
    await focused(scanBox(page));
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('keeps every row of the sum in sight on udhaar for a customer who owes, the old due taken or not', async () => {
    const wholeAtBothSizes = async (what: string) => {
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await drawn(page);
        expect(await summaryRowsCut(page), `${what} at ${size.width}: the summary's rows scrolled`).toBeLessThanOrEqual(0);
        expect([what, size.width, await overlapFaults(page)]).toEqual([what, size.width, []]);
      }
    };
    const oldDue = page.getByRole('checkbox', { name: /₹210/ });

    await page.keyboard.type(SUGAR.barcode);
    await page.keyboard.press('Enter');
    await focused(lines(page).first().locator('input[data-qty-box]'));
    await page.keyboard.type('1.5');
    await page.keyboard.press('Enter');
    await focused(scanBox(page));
    await page.keyboard.type(BUTTER.barcode);
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 2);
    await page.keyboard.press('F2');
    await page.keyboard.type('ravi', { delay: 60 });
    await visible(page.getByRole('dialog').getByRole('button', { name: /Ravi Kumar/ }));
    await page.keyboard.press('Enter');
    await hasCount(page.getByRole('dialog'), 0);
    await page.keyboard.press('Alt+H');
    await visible(oldDue);
    // 67.50 + 275.50 = 343; GST 33.06; 376.06 rounds to 376.
    await contains(page.getByTestId('to-pay'), '₹376.00');
    await wholeAtBothSizes('en');
    await page.keyboard.press(await oldDue.getAttribute('aria-keyshortcuts') ?? '');
    await expect.poll(() => oldDue.isChecked()).toBe(true);
    await wholeAtBothSizes('en, old due taken');
    await shots(page, 'keyboard-udhaar-old-due-en');

    await setLang(page, 'hi');
    await startScreenGone(page);
    await hasCount(lines(page), 2);
    await visible(page.getByLabel(billingHi.paidNow, { exact: true }));
    await wholeAtBothSizes('hi, old due taken');
    await shots(page, 'keyboard-udhaar-old-due-hi');
    await page.getByRole('checkbox', { name: /₹210/ }).uncheck();
    await wholeAtBothSizes('hi');
    await shots(page, 'keyboard-udhaar-hi');
    await setLang(page, 'en');
    expect(errors, errors.join('\n')).toEqual([]);
  });
});
