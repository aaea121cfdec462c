// The bills screen on the real core with seeded bills: yesterday's bill found
// by its number and printed again, its quantity changed at the counter and
// the change listed in its history, a bill deleted with its stock back, and
// the screen drawn whole in both languages at the shop's window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, hasCount, noteShown, visible } from './lib/assert';
import { launchBrowser, screenshot, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { billsEn, billsHi } from '../web/bills/dict';
import { billingEn, billingHi } from '../web/billing/dict';
import { DAY_MS, dayBoxValue, startOfDay } from '../web/core/days';
import { en as coreEn, hi as coreHi } from '../web/core/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const ok = ipcOk;

async function product(core: RunningCore, name: string, pricePaise: number): Promise<number> {
  const p = await ok(core, 'save_product', {
    product: {
      id: null, name, variant: '', category: 'Grocery', barcode: '', sku: '', unit: 'Pcs', pricePaise, mrpPaise: pricePaise,
      purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 50, minStockAlert: 2, discount: 0,
      quickItem: false,
    },
  });
  return p.id as number;
}

/** A cash bill of one line, dated `at` when given. */
async function sale(core: RunningCore, item: { id: number; name: string; price: number }, qty: number,
  opts: { at?: number; customerId?: number } = {}): Promise<{ id: number; label: string }> {
  const total = item.price * qty;
  const bill = await ok(core, 'save_bill', {
    draft: {
      customerId: opts.customerId ?? null,
      lines: [{ productId: item.id, name: item.name, variant: '', pricePaise: item.price, qty, discount: 0, discountType: 'FIXED', totalPaise: total }],
      subtotalPaise: total, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: total,
      paymentMode: 'CASH', cashGivenPaise: total,
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: '', buyerGstin: '', billDate: opts.at ?? null },
    },
  });
  return { id: bill.id as number, label: bill.label as string };
}

const stockOf = async (core: RunningCore, id: number) => (await ok(core, 'get_product', { id })).stock as number;

describe('the bills screen on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const printed: string[] = [];
  let salt: { id: number; name: string; price: number };
  let soap: { id: number; name: string; price: number };
  let yesterday: { id: number; label: string };
  let today: { id: number; label: string };

  const detail = () => page.getByTestId('bill-detail');
  const rows = () => page.getByTestId('bill-row');
  const openBills = async () => {
    await page.locator('nav').getByRole('button', { name: coreEn.navBills, exact: true }).click();
    await visible(page.locator('[data-screen="bills"]'));
  };

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
    await page.route('**/ipc/print_bill_text', async (route) => {
      printed.push(route.request().postData() ?? '');
      await route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
    });
  });
  afterAll(async () => {
    await context?.close();
  });

  it('finds yesterday\'s bill by its number and prints it again', async () => {
    const { core } = real;
    await openNewShop(page, core.url);

    salt = { id: await product(core, 'Tata Salt', 2800), name: 'Tata Salt', price: 2800 };
    soap = { id: await product(core, 'Dettol Soap', 21000), name: 'Dettol Soap', price: 21000 };
    yesterday = await sale(core, salt, 2, { at: new Date(startOfDay(Date.now()) - DAY_MS).setHours(11, 15) });
    const meena = await ok(core, 'add_customer', { name: 'Meena', phone: '9988776655' });
    today = await sale(core, soap, 1, { customerId: meena.id as number });
    const newest = await sale(core, salt, 1);
    await ok(core, 'save_print_settings', {
      settings: {
        printer: 'Counter TVS', paperMm: 80, mode: 'auto', autoPrint: false, drawerOnCash: true, copies: 1, language: 'en',
        showLogo: false, showQr: false, showMrp: false, footerNote: '', exchangeDays: 7,
      },
    });
    await page.reload();
    await openBills();

    // Today lists only today's two bills, newest first, with the newest open.
    await hasCount(rows(), 2);
    await contains(rows().first(), `#${newest.label}`);
    await contains(detail(), `#${newest.label}`);
    await page.getByRole('button', { name: billsEn.periodYesterday, exact: true }).click();
    await hasCount(rows(), 1);
    await contains(rows().first(), billingEn.walkIn);
    await page.getByRole('button', { name: billsEn.periodAll, exact: true }).click();
    await hasCount(rows(), 3);
    await page.getByRole('searchbox').fill(yesterday.label);
    await hasCount(rows(), 1);
    await contains(rows().first(), `#${yesterday.label}`);
    await contains(detail(), `#${yesterday.label}`);
    await contains(detail(), billsEn.status_paid);

    const before = printed.length;
    await detail().getByRole('button', { name: billsEn.printAgain }).click();
    await expect.poll(() => printed.length).toBe(before + 1);
    expect(JSON.parse(printed[before])).toEqual({ billId: yesterday.id, openDrawer: false });

    // With automatic WhatsApp off, the button opens the customer's chat with
    // the bill as its text; the tab goes nowhere.
    const chats: string[] = [];
    await page.context().route('https://wa.me/**', (route) => {
      chats.push(route.request().url());
      return route.abort();
    });
    await page.getByRole('searchbox').fill(today.label);
    await hasCount(rows(), 1);
    await contains(detail(), `#${today.label}`);
    await contains(detail(), 'Meena');
    await detail().getByRole('button', { name: billsEn.billsWhatsApp }).click();
    await expect.poll(() => chats.length).toBe(1);
    const chat = new URL(chats[0]);
    expect(chat.origin + chat.pathname).toBe('https://wa.me/919988776655');
    expect(chat.searchParams.get('text')).toContain(`Bill ${today.label}`);

    // Escape empties the search box.
    await page.getByRole('searchbox').press('Escape');
    await hasCount(rows(), 3);
    expect(errors).toEqual([]);
  });

  it('changes the bill\'s quantity at the counter and lists the change', async () => {
    await page.getByRole('searchbox').fill(yesterday.label);
    await hasCount(rows(), 1);
    await detail().getByRole('button', { name: billsEn.editBill }).click();
    await visible(page.locator('[data-screen="billing"]'));
    await visible(page.getByText(billingEn.changingBill.replace('{label}', yesterday.label)));
    const qty = page.getByTestId('cart-line').first().locator('input[data-qty-box]');
    expect(await qty.inputValue()).toBe('2');
    await qty.fill('3');
    await qty.press('Enter');
    await page.keyboard.press('F12');
    await expect.poll(async () => (await ok(real.core, 'get_bill', { id: yesterday.id })).totalPaise).toBe(3 * salt.price);
    // The saved view asks for the one more salt only.
    await contains(page.getByTestId('saved-money'), billingEn.savedCollectMore.replace('{amount}', `₹${salt.price / 100}`));
    const saved = await ok(real.core, 'get_bill', { id: yesterday.id });
    // The bill keeps its day.
    expect(dayBoxValue(saved.timestamp as number)).toBe(dayBoxValue(Date.now() - DAY_MS));
    expect(await stockOf(real.core, salt.id)).toBe(50 - 3 - 1);

    await openBills();
    await page.getByRole('button', { name: billsEn.periodYesterday, exact: true }).click();
    await hasCount(rows(), 1);
    await contains(rows().first(), billsEn.editedBill);
    const history = detail().getByRole('button', { name: billsEn.editHistory.replace('{n}', '1') });
    await history.click();
    const versions = detail().getByTestId('bill-versions');
    await contains(versions, billsEn.version_edit);
    await contains(versions, `${billsEn.versionBefore}: ₹56`);
    expect(errors).toEqual([]);
  });

  it('deletes a bill: it leaves the list and its stock is back', async () => {
    await page.getByRole('button', { name: billsEn.periodToday, exact: true }).click();
    await hasCount(rows(), 2);
    await rows().filter({ hasText: `#${today.label}` }).click();
    await contains(detail(), 'Dettol Soap');
    expect(await stockOf(real.core, soap.id)).toBe(49);
    await detail().getByRole('button', { name: billsEn.deleteBill }).click();
    const ask = page.getByRole('alertdialog', { name: billsEn.deleteBillQ.replace('{label}', today.label) });
    await visible(ask);
    await ask.getByLabel(billsEn.deleteReason).fill('Billed twice by mistake');
    await ask.getByRole('button', { name: billsEn.deleteBill }).click();
    await noteShown(page, billsEn.billDeleted.replace('{label}', today.label));
    await hasCount(rows(), 1);
    const gone = await ok(real.core, 'get_bill', { id: today.id });
    expect((gone.extra as { deleted: boolean }).deleted).toBe(true);
    expect(await stockOf(real.core, soap.id)).toBe(50);

    // The gap in the numbers is explained: who deleted the bill, when and why.
    await page.getByRole('button', { name: billsEn.deletedBills, exact: true }).click();
    const deleted = page.getByTestId('deleted-row');
    await hasCount(deleted, 1);
    await contains(deleted, `#${today.label}`);
    await contains(deleted, 'Billed twice by mistake');
    await contains(deleted, 'by Owner');
    await hasCount(detail(), 0);
    await page.getByRole('button', { name: billsEn.deletedBills, exact: true }).click();
    await hasCount(rows(), 1);
    expect(errors).toEqual([]);
  });

  it('reaches every control with Tab and Enter', async () => {
    await page.getByRole('button', { name: billsEn.periodAll, exact: true }).click();
    await hasCount(rows(), 2);
    await page.locator('body').click({ position: { x: 5, y: 700 } });
    const seen = new Set<string>();
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press('Tab');
      seen.add(await page.evaluate(() => {
        const el = document.activeElement as HTMLElement | null;
        return (el?.getAttribute('aria-label') || el?.innerText || '').trim().split('\n')[0];
      }));
    }
    for (const want of [billsEn.periodYesterday, billsEn.filterDue, billsEn.deletedBills, billsEn.moreFilters, billsEn.printAgain, billsEn.editBill, billsEn.deleteBill, billsEn.searchBillsHint]) {
      expect([...seen].some((s) => s.includes(want)), `${want} in ${[...seen].join(' | ')}`).toBe(true);
    }
    // Enter on a focused row opens it.
    const second = rows().nth(1);
    await second.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => second.getAttribute('aria-current')).toBe('true');
    expect(errors).toEqual([]);
  });

  it('draws the screen whole in English and Hindi at both window sizes', async () => {
    for (const lang of ['en', 'hi'] as const) {
      await page.evaluate((l) => localStorage.setItem('tv.settings', JSON.stringify({ lang: l, langChosen: true })), lang);
      await page.reload();
      const texts = lang === 'en' ? billsEn : billsHi;
      await page.locator('nav').getByRole('button', { name: lang === 'en' ? coreEn.navBills : coreHi.navBills, exact: true }).click();
      await visible(page.locator('[data-screen="bills"]'));
      await page.getByRole('button', { name: texts.periodAll, exact: true }).click();
      await page.getByRole('button', { name: texts.moreFilters }).click();
      await hasCount(rows(), 2);
      // The changed bill with its history open.
      await rows().filter({ hasText: `#${yesterday.label}` }).click();
      await detail().getByRole('button', { name: texts.editHistory.replace('{n}', '1') }).click();
      await visible(detail().getByTestId('bill-versions'));
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        // The receipt's rule of dashes is cut to the paper's width on purpose.
        await screenshot(page, `bills-${lang}-${size.width}`, { mayCut: ['.receipt-sep', '.receipt-line-name'] });
      }
      await page.getByRole('button', { name: texts.deletedBills, exact: true }).click();
      await hasCount(page.getByTestId('deleted-row'), 1);
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await screenshot(page, `bills-deleted-${lang}-${size.width}`);
      }
      await page.getByRole('button', { name: texts.deletedBills, exact: true }).click();
      await hasCount(rows(), 2);
      await rows().filter({ hasText: `#${yesterday.label}` }).click();
      // The date boxes of a chosen range, and the question before a delete.
      await page.getByRole('button', { name: texts.periodCustom, exact: true }).click();
      await visible(page.getByLabel(texts.dateFrom, { exact: true }));
      await detail().getByRole('button', { name: texts.deleteBill }).click();
      await visible(page.getByRole('alertdialog'));
      await screenshot(page, `bills-dates-delete-${lang}-1200`, { mayCut: ['.receipt-sep', '.receipt-line-name'] });
      await page.keyboard.press('Escape');
      await page.setViewportSize({ width: 1366, height: 768 });
    }
    expect(errors).toEqual([]);
  });
});

describe('a bill to a GST buyer on the real core', () => {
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

  it('is listed under the buyer and found by the buyer\'s name and GSTIN, in English and Hindi', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    const cement = { id: await product(core, 'ACC Cement', 42000), name: 'ACC Cement', price: 42000 };
    const walkIn = await sale(core, cement, 1);
    const line = { productId: cement.id, name: cement.name, variant: '', pricePaise: 42000, qty: 10, discount: 0, discountType: 'FIXED', totalPaise: 420000 };
    const b2b = await ok(core, 'save_bill', {
      draft: {
        customerId: null, lines: [line], subtotalPaise: 420000, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0,
        totalPaise: 420000, paymentMode: 'UPI', cashGivenPaise: 0,
        extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: 'Mehta Traders', buyerGstin: '27AAPFU0939F1ZV', billDate: null },
      },
    });
    const rows = () => page.getByTestId('bill-row');
    for (const lang of ['en', 'hi'] as const) {
      await page.evaluate((l) => localStorage.setItem('tv.settings', JSON.stringify({ lang: l, langChosen: true })), lang);
      await page.reload();
      const texts = lang === 'en' ? billsEn : billsHi;
      await page.locator('nav').getByRole('button', { name: lang === 'en' ? coreEn.navBills : coreHi.navBills, exact: true }).click();
      await visible(page.locator('[data-screen="bills"]'));
      await page.getByRole('button', { name: texts.periodAll, exact: true }).click();
      await hasCount(rows(), 2);
      await contains(rows().filter({ hasText: `#${b2b.label as string}` }), 'Mehta Traders');
      await contains(rows().filter({ hasText: `#${walkIn.label}` }), lang === 'en' ? billingEn.walkIn : billingHi.walkIn);
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await screenshot(page, `bills-buyer-${lang}-${size.width}`, { mayCut: ['.receipt-sep', '.receipt-line-name'] });
      }
      const search = page.getByRole('searchbox', { name: texts.searchBillsHint });
      for (const query of ['mehta', '27aapfu0939f1zv', 'U0939F']) {
        await search.fill(query);
        await hasCount(rows(), 1);
        await contains(rows().first(), `#${b2b.label as string}`);
      }
      await search.press('Escape');
      await hasCount(rows(), 2);
    }
    expect(errors).toEqual([]);
  });
});

describe('a bill paid off through the khata on the real core', () => {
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

  it('is no longer due once its customer has paid, and the totals agree', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    const kurta = { id: await product(core, 'Cotton Kurta', 209800), name: 'Cotton Kurta', price: 209800 };
    const dupatta = { id: await product(core, 'Dupatta', 79900), name: 'Dupatta', price: 79900 };
    const kavita = (await ok(core, 'add_customer', { name: 'Kavita', phone: '9828077777' })).id as number;
    const line = (i: { id: number; name: string; price: number }) =>
      ({ productId: i.id, name: i.name, variant: '', pricePaise: i.price, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: i.price });
    const draft = (i: { id: number; name: string; price: number }, paymentMode: string, extra: object, cashGivenPaise = 0) => ({
      customerId: kavita, lines: [line(i)], subtotalPaise: i.price, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0,
      roundOffPaise: 0, totalPaise: i.price, paymentMode, cashGivenPaise,
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: '', buyerGstin: '', billDate: null, ...extra },
    });
    // ₹2,098 with ₹1,000 paid and ₹1,098 on udhaar; ₹500 paid into the
    // khata; the last ₹598 paid with a later bill.
    const first = await ok(core, 'save_bill', { draft: draft(kurta, 'UDHAAR', { paidNowPaise: 100000 }) });
    await ok(core, 'add_ledger_entry', {
      entry: { customerId: kavita, kind: 'GIVE', amountPaise: 50000, note: '', mode: 'CASH', timestamp: null },
    });
    await ok(core, 'save_bill', { draft: draft(dupatta, 'CASH', { prevDuePaise: 59800 }, 79900 + 59800) });
    const ledger = await ok(core, 'customer_ledger', { id: kavita });
    expect((ledger.customer as { balancePaise: number }).balancePaise).toBe(0);

    await page.reload();
    await page.locator('nav').getByRole('button', { name: coreEn.navBills, exact: true }).click();
    await visible(page.locator('[data-screen="bills"]'));
    const rows = page.getByTestId('bill-row');
    await hasCount(rows, 2);
    const paidOff = rows.filter({ hasText: `#${first.label}` });
    await contains(paidOff, 'Kavita');
    await paidOff.click();
    const detail = page.getByTestId('bill-detail');
    await contains(detail, `#${first.label}`);
    await contains(detail, billsEn.status_settled);
    expect(await paidOff.textContent()).not.toContain(billsEn.filterPartial);
    expect(await paidOff.textContent()).not.toContain(`${billsEn.filterDue} ₹`);
    expect(await detail.textContent()).not.toContain(billsEn.status_partial);

    // Nothing is due: the summary names no due, all of the ₹2,897 is
    // collected, and the Due and Partly paid filters find no bill.
    const screen = page.locator('[data-screen="bills"]');
    await screenshot(page, 'bills-settled-en-1366', { mayCut: ['.receipt-sep', '.receipt-line-name'] });
    await contains(page.getByTestId('net-sales'), '₹2,897');
    expect(await screen.textContent()).not.toMatch(/Due ₹[\d,]+ · \d+ bill/);
    const summary = await ok(core, 'bill_summary', {
      filter: { fromMs: 0, toMs: 0, query: '', mode: '', offset: 0, limit: 0 }, prevFrom: 0, prevTo: 0,
    });
    expect([summary.netPaise, summary.collectedPaise, summary.duePaise, summary.dueBills]).toEqual([289700, 289700, 0, 0]);
    for (const filter of [billsEn.filterDue, billsEn.filterPartial]) {
      await page.getByRole('button', { name: filter, exact: true }).click();
      await hasCount(rows, 0);
      await page.getByRole('button', { name: filter, exact: true }).click();
      await hasCount(rows, 2);
    }
    expect(errors).toEqual([]);
  });
});
