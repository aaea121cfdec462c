// The counter by keyboard alone on the real core: a ten-line bill with a
// scanned 2*barcode paid by UPI, the next paid in cash with the ₹500 quick
// amount; the bill in progress kept across a restart of the core; and the
// payment panel whole, nothing covered, at the shop's window sizes in both
// languages.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
import { launchBrowser, screenshot, settled, startScreenGone, summaryRowsCut, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { billingEn, billingHi } from '../web/billing/dict';
import { loyaltyEn } from '../web/loyalty/dict';

// The saved bill's receipt preview draws its rules to the paper's edge, as the printout does.
const RECEIPT_RULES = ['.receipt-sep', '.receipt-line-name'];

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

// Ten lines of these come to ₹462, whose quick amounts are ₹462, ₹470, ₹500 and ₹2,000.
const PRICES = [15, 22, 28, 35, 40, 48, 52, 60, 75, 87];
const barcode = (i: number) => `89030000${String(100 + i)}`;

async function seed(core: RunningCore): Promise<void> {
  for (const [i, rupees] of [...PRICES, 199, 249].entries()) {
    const product = {
      id: null, name: `Item ${i + 1}`, variant: '', category: 'Grocery', barcode: barcode(i), sku: '', unit: 'Pcs',
      pricePaise: rupees * 100, mrpPaise: rupees * 100, purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false,
      trackStock: true, stock: 100, minStockAlert: 0, discount: i >= 10 ? 7.5 : 0, quickItem: false,
    };
    const saved = await ipc(core, 'save_product', { product });
    expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
  }
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const lines = (page: Page) => page.getByTestId('cart-line');

/** The keyboard, counted: every character typed and every key pressed is one key. */
function keyboard(page: Page) {
  let keys = 0;
  return {
    type: async (text: string) => {
      keys += text.length;
      await page.keyboard.type(text);
    },
    press: async (key: string) => {
      keys += 1;
      await page.keyboard.press(key);
    },
    get keys() {
      return keys;
    },
  };
}

/** Ten lines by their barcodes, the first one with a quantity typed before it. */
async function scanTen(page: Page, kb: ReturnType<typeof keyboard>, first = ''): Promise<void> {
  for (let i = 0; i < 10; i++) {
    await kb.type(`${i === 0 ? first : ''}${barcode(i)}`);
    await kb.press('Enter');
    await hasCount(lines(page), i + 1);
  }
}

/** The control is on the screen without scrolling and nothing covers it. */
async function inSight(control: Locator, where: string, viewHeight: number): Promise<void> {
  const hit = await control.evaluate((el, vh) => {
    const r = el.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { inside: r.top >= 0 && r.bottom <= vh, uncovered: !!top && (el === top || el.contains(top) || top.contains(el)) };
  }, viewHeight);
  expect(hit, `${where}: ${await control.evaluate((e) => e.outerHTML.slice(0, 80))}`).toEqual({ inside: true, uncovered: true });
}

/** No row of the sum is hidden in the summary's own scroll, and the summary itself shows whole in the column. */
async function summaryWhole(page: Page, where: string): Promise<void> {
  const summary = page.getByTestId('bill-summary');
  expect(await summaryRowsCut(page), `${where}: summary rows cut`).toBeLessThanOrEqual(0);
  expect(await summary.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const box = el.parentElement!.getBoundingClientRect();
    return r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
  }), `${where}: the summary is scrolled out of the column`).toBe(true);
}

interface SavedRow {
  id: number; timestamp: number; paymentMode: string; cashGivenPaise: number; totalPaise: number; lines: { qty: number; name: string }[];
  extra: Record<string, unknown>;
}

async function lastBill(core: RunningCore): Promise<SavedRow> {
  const bills = (await ipc(core, 'bills_since', { fromMs: 0 })).body as SavedRow[];
  return bills.reduce((a, b) => (b.id > a.id ? b : a));
}

describe('the counter by keyboard alone', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  // A call cut by the core's restart, or sent with the old core's token, fails.
  const staleAfterRestart = (e: string) => /net::ERR_|status of 401/.test(e);

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('bills ten lines with 2*barcode by UPI, then ten in cash with the ₹500 quick amount', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await page.reload();
    await focused(scanBox(page));

    const upi = keyboard(page);
    await scanTen(page, upi, '2*');
    const itemKeys = upi.keys;
    await contains(page.getByTestId('to-pay'), '₹477.00');
    await upi.press('Alt+U');
    await expect.poll(() => page.getByRole('button', { name: billingEn.modeUpi }).getAttribute('aria-pressed')).toBe('true');
    await focused(scanBox(page));
    await upi.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    const first = await lastBill(core);
    expect(first.paymentMode).toBe('UPI');
    expect(first.totalPaise).toBe(47700);
    expect(first.lines[0]).toMatchObject({ name: 'Item 1', qty: 2 });
    await contains(page.getByTestId('saved-money'), '₹477');
    await upi.press('Enter');
    await focused(scanBox(page));
    console.log(`UPI bill: ${upi.keys} keys, ${upi.keys - itemKeys} of them after the items`);

    const cash = keyboard(page);
    await scanTen(page, cash);
    const cashItemKeys = cash.keys;
    await contains(page.getByTestId('to-pay'), '₹462.00');
    // The key is read off the ₹500 button, as a cashier reads it.
    const chip = page.getByTestId('payment').getByRole('button', { name: /₹500/ });
    const key = await chip.getAttribute('aria-keyshortcuts');
    expect(key).toMatch(/^Alt\+[A-Z]$/);
    await cash.press(key!);
    await contains(page.getByTestId('change'), '₹38');
    await focused(scanBox(page));
    await cash.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    await contains(page.locator('[data-screen="bill-saved"]'), billingEn.changeToGive.replace('{amount}', '₹38'));
    await settled(page);
    await screenshot(page, 'counter-saved-cash-en-1366', { mayCut: RECEIPT_RULES });
    const second = await lastBill(core);
    expect(second).toMatchObject({ paymentMode: 'CASH', totalPaise: 46200, cashGivenPaise: 50000 });
    await cash.press('Enter');
    await focused(scanBox(page));
    console.log(`cash bill: ${cash.keys} keys, ${cash.keys - cashItemKeys} of them after the items`);
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('reaches the cash box and every mode by its key', async () => {
    await page.keyboard.type(barcode(3));
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);
    await page.keyboard.press('Alt+R');
    await focused(page.getByLabel(billingEn.cashReceived));
    await page.keyboard.type('100');
    await contains(page.getByTestId('change'), '₹65');
    // A mode key from the cash box gives the focus back to the scan box.
    await page.keyboard.press('Alt+K');
    await expect.poll(() => page.getByRole('button', { name: billingEn.modeCard }).getAttribute('aria-pressed')).toBe('true');
    await focused(scanBox(page));
    await page.keyboard.press('Alt+H');
    await visible(page.getByRole('button', { name: billingEn.needCustomer }));
    await page.keyboard.press('Alt+C');
    await expect.poll(() => page.getByLabel(billingEn.cashReceived).inputValue()).toBe('');
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('keeps the bill in progress across a restart of the core, and forgets it once saved', async () => {
    await page.keyboard.type(`3*${barcode(4)}`);
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 2);
    await page.keyboard.press('F8');
    await page.keyboard.type('10');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Alt+U');
    await contains(page.getByTestId('to-pay'), '₹145.00');
    await expect.poll(async () => String((await ipc(real.core, 'load_open_cart')).body)).toContain('"payMode":"UPI"');

    // A new core gives a new token: the page is opened at its new address.
    // The old page's calls that met no core while it was down are not the page's faults.
    await page.goto((await real.restart()).url);
    await startScreenGone(page);
    errors.splice(0, errors.length, ...errors.filter((e) => !staleAfterRestart(e)));
    await hasCount(lines(page), 2);
    await contains(page.getByTestId('to-pay'), '₹145.00');
    expect(await page.getByRole('button', { name: billingEn.modeUpi }).getAttribute('aria-pressed')).toBe('true');
    expect(await lines(page).last().locator('input[data-qty-box]').inputValue()).toBe('3');

    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    await expect.poll(async () => (await ipc(real.core, 'load_open_cart')).body).toBe('null');
    await page.reload();
    await startScreenGone(page);
    await visible(page.getByText(billingEn.startBill));
    await hasCount(lines(page), 0);
    expect(errors.filter((e) => !staleAfterRestart(e)), errors.join('\n')).toEqual([]);
  });

  it('shows every control of the payment uncovered, without scrolling, at both sizes in both languages', async () => {
    // Eleven lines, two of them with a line discount (a paise total, so a round-off), and a bill discount.
    for (let i = 0; i < 12; i++) {
      if (i === 5) continue;
      await page.keyboard.type(barcode(i));
      await page.keyboard.press('Enter');
    }
    await hasCount(lines(page), 11);
    await page.keyboard.press('F8');
    await page.keyboard.type('20');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Alt+R');
    await page.keyboard.type('2000');
    await visible(page.getByTestId('change'));

    const controls = (dict: typeof billingEn) => [
      page.getByRole('button', { name: dict.modeCash }), page.getByRole('button', { name: dict.modeUpi }),
      page.getByRole('button', { name: dict.modeCard }), page.getByRole('button', { name: dict.modeUdhaar }),
      page.getByLabel(dict.cashReceived), ...[0, 1, 2, 3].map((i) => page.getByTestId('payment').locator('button').nth(4 + i)),
      page.getByTestId('change'), page.getByRole('button', { name: new RegExp(dict.saveAndPrint) }),
    ];
    for (const [lang, dict] of [['en', billingEn], ['hi', billingHi]] as const) {
      if (lang === 'hi') {
        await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'hi', langChosen: true })));
        await page.reload();
        await startScreenGone(page);
        // The cash typed is part of the bill kept across the reload.
        await hasCount(lines(page), 11);
        await visible(page.getByTestId('change'));
      }
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await settled(page);
        for (const control of controls(dict)) await inSight(control, `${lang} ${size.width}`, size.height);
        await summaryWhole(page, `${lang} ${size.width}`);
        await screenshot(page, `counter-payment-${lang}-${size.width}`);
      }
    }
    // The saved view of the cash bill, in Hindi at both sizes.
    await page.keyboard.press('F12');
    await contains(page.getByTestId('saved-money'), '₹808');
    await contains(page.locator('[data-screen="bill-saved"]'), billingHi.changeToGive.replace('{amount}', '₹1,192'));
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      await settled(page);
      await screenshot(page, `counter-saved-hi-${size.width}`, { mayCut: RECEIPT_RULES });
    }
    await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'en', langChosen: true })));
    expect(errors.filter((e) => !staleAfterRestart(e)), errors.join('\n')).toEqual([]);
  });

  /** Presses the key a control names, after checking its button shows the key as the payment keys show theirs. */
  const pressItsKey = async (control: Locator, shown: Locator) => {
    const key = await control.getAttribute('aria-keyshortcuts');
    expect(key).toMatch(/^Alt\+[A-Z]$/);
    await contains(shown, key!);
    await page.keyboard.press(key!);
  };

  it('uses points, applies a coupon and takes the old due by keys, and the payment with the old due fits', async () => {
    const { core } = real;
    const lata = await ipc(core, 'add_customer_full', { name: 'Lata Bhosale', phone: '9876500077', address: '', openingPaise: 139100, openingNote: '' });
    expect(lata.ok, JSON.stringify(lata.body)).toBe(true);
    const id = (lata.body as { customer: { id: number } }).customer.id;
    for (const [cmd, args] of [
      ['save_loyalty_settings', { settings: { enabled: true, otpWhatsapp: false } }],
      ['loyalty_set_member', { customerId: id, status: 'in' }],
      ['loyalty_adjust', { customerId: id, points: 300, reason: 'opening points' }],
      ['coupon_save', { coupon: { code: 'WELCOME10', title: 'Welcome', kind: 'percent', percent: 10, maxDiscountPaise: 15000 } }],
    ] as const) {
      const r = await ipc(core, cmd, args);
      expect(r.ok, `${cmd}: ${JSON.stringify(r.body)}`).toBe(true);
    }
    await page.reload();
    await focused(scanBox(page));
    for (const code of [barcode(10), barcode(11)]) {
      await page.keyboard.type(code);
      await page.keyboard.press('Enter');
    }
    await hasCount(lines(page), 2);
    await page.keyboard.press('F2');
    const picker = page.getByRole('dialog', { name: billingEn.keyCustomers });
    await focused(picker.getByLabel(billingEn.customerSearch));
    await page.keyboard.type('98765000', { delay: 40 });
    await visible(picker.getByRole('button', { name: /Lata Bhosale/ }));
    await page.keyboard.press('Enter');
    await hasCount(picker, 0);

    const usePoints = page.getByTestId('loyalty-line').getByRole('button', { name: new RegExp(loyaltyEn.pointsUse) });
    await visible(usePoints);
    await focused(scanBox(page));
    await pressItsKey(usePoints, usePoints);
    const redeem = page.getByRole('dialog', { name: 'Use points · Lata Bhosale' });
    await visible(redeem);
    await page.keyboard.press('Escape');
    await hasCount(redeem, 0);

    const coupon = page.getByRole('button', { name: new RegExp(billingEn.applyCoupon) });
    await pressItsKey(coupon, coupon);
    await focused(page.getByLabel(billingEn.couponCode));
    await page.keyboard.type('WELCOME10');
    await page.keyboard.press('Enter');
    await visible(page.getByText(`${billingEn.coupon} WELCOME10`));
    await focused(scanBox(page));

    const oldDue = page.getByRole('checkbox', { name: /₹1,391/ });
    await pressItsKey(oldDue, page.getByTestId('payment').locator('label').filter({ has: oldDue }));
    expect(await oldDue.isChecked()).toBe(true);
    const received = page.getByTestId('payment').getByLabel(billingEn.receivedNow);
    await focused(received);
    expect(await received.inputValue()).toBe('1391');

    for (const [lang, dict] of [['en', billingEn], ['hi', billingHi]] as const) {
      if (lang === 'hi') {
        await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'hi', langChosen: true })));
        await page.reload();
        await startScreenGone(page);
        await visible(page.getByRole('checkbox', { name: /₹1,391/ }));
      }
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await settled(page);
        await screenshot(page, `counter-old-due-${lang}-${size.width}`);
        const payment = page.getByTestId('payment');
        // The whole panel shows in the column: none of it scrolled away.
        expect(await payment.evaluate((el) => {
          const r = el.getBoundingClientRect();
          const box = el.parentElement!.getBoundingClientRect();
          return r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
        }), `${lang} ${size.width}: the payment is cut`).toBe(true);
        for (const control of [
          page.getByRole('checkbox', { name: /₹1,391/ }), payment.getByLabel(dict.receivedNow),
          page.getByRole('button', { name: new RegExp(dict.saveAndPrint) }), page.getByRole('button', { name: dict.saveOnly, exact: true }),
        ]) await inSight(control, `${lang} ${size.width}`, size.height);
        await summaryWhole(page, `${lang} ${size.width}`);
      }
    }
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    expect((await lastBill(core)).extra).toMatchObject({ prevDuePaidPaise: 139100, couponCode: 'WELCOME10' });
    await page.evaluate(() => localStorage.setItem('tv.settings', JSON.stringify({ lang: 'en', langChosen: true })));
    expect(errors.filter((e) => !staleAfterRestart(e)), errors.join('\n')).toEqual([]);
  });

  it('starts the next bill with a name typed on the saved bill, and gives the keys back once a back date is chosen', async () => {
    const saved = page.locator('[data-screen="bill-saved"]');
    await page.reload();
    await startScreenGone(page);
    await focused(scanBox(page));
    await page.keyboard.type(barcode(2));
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);
    await page.keyboard.press('F12');
    await visible(saved);
    await page.keyboard.type('Item 1');
    await hasCount(saved, 0);
    await focused(scanBox(page));
    expect(await scanBox(page).inputValue()).toBe('Item 1');
    await visible(page.getByRole('option', { name: /Item 1\b/ }).first());
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);

    // The day is typed day first and Enter takes it; the next keys are the counter's.
    const day = await page.evaluate(() => {
      const d = new Date(Date.now() - 3 * 86_400_000);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    await page.getByRole('button', { name: billingEn.today, exact: true }).click();
    const dateBox = page.getByRole('textbox', { name: billingEn.billDate });
    await focused(dateBox);
    await page.keyboard.type(day.split('-').reverse().join('/'));
    await page.keyboard.press('Enter');
    await visible(page.getByRole('button', { name: new RegExp(billingEn.backDate) }));
    await focused(scanBox(page));
    await page.keyboard.press('F12');
    await visible(saved);
    const bill = await lastBill(real.core);
    expect(await page.evaluate((ms) => {
      const d = new Date(ms);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    }, bill.timestamp)).toBe(day);
    expect(errors.filter((e) => !staleAfterRestart(e)), errors.join('\n')).toEqual([]);
  });
});
