// Crore figures on the khata and the suppliers' books, as a wholesale
// customer's or a big supplier's account grows them: every amount of the
// summary cards, the age chips, the entries and the reports stays whole on one line, in
// both languages at the shop's two window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { contains, hasCount, visible } from './lib/assert';
import { drawn, launchBrowser, setLang, shots, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';
import { suppliersEn, suppliersHi } from '../web/suppliers/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const CUSTOMER = 'Venkatalakshmi Wholesale Buyer';
const SUPPLIER = 'Maheshwari Commission Agents';
// A supplier's own invoice number, as long as they come.
const BILL_NO = 'MCA/2026-27/000123';

async function seed(core: RunningCore): Promise<void> {
  const price = 12_34_567_00;
  const item = await ipcOk(core, 'save_product', {
    product: {
      id: null, name: 'Mustard Oil Tanker', variant: '', category: '', barcode: '', sku: '', unit: 'Pcs', pricePaise: price, mrpPaise: price,
      purchasePricePaise: 9_87_653_60, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 10, minStockAlert: 0, discount: 0, quickItem: false,
    },
  });
  const made = await ipcOk(core, 'add_customer_full', { name: CUSTOMER, phone: '9876510000', address: '', openingPaise: 98_76_543_21, openingNote: '' });
  const customerId = (made.customer as { id: number }).id;
  const total = price * 3;
  await ipcOk(core, 'save_bill', {
    draft: {
      customerId, lines: [{ productId: item.id, name: 'Mustard Oil Tanker', variant: '', pricePaise: price, qty: 3, discount: 0, discountType: 'FIXED', totalPaise: total }],
      subtotalPaise: total, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: total,
      paymentMode: 'UDHAAR', cashGivenPaise: 0, gstLines: [], extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
    },
  });
  await ipcOk(core, 'add_ledger_entry', { entry: { customerId, kind: 'GIVE', amountPaise: 5_00_000_00, note: '', mode: 'CASH' } });
  // A cash bill of crores and a return from it: the day's figures and the bills list run to crores too.
  const big = price * 20;
  const cash = await ipcOk(core, 'save_bill', {
    draft: {
      customerId: null, lines: [{ productId: item.id, name: 'Mustard Oil Tanker', variant: '', pricePaise: price, qty: 20, discount: 0, discountType: 'FIXED', totalPaise: big }],
      subtotalPaise: big, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: big,
      paymentMode: 'CASH', cashGivenPaise: big, gstLines: [], extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
    },
  });
  const source = await ipcOk(core, 'return_source', { billId: cash.id });
  await ipcOk(core, 'save_return', { input: { billId: cash.id, lines: [{ itemId: (source.lines as { itemId: number }[])[0].itemId, qty: 2 }], mode: 'CASH' } });
  const s = await ipcOk(core, 'save_supplier', {
    supplier: { id: null, name: SUPPLIER, contactPerson: '', phone: '9811120000', gstin: '', address: '', category: '', creditDays: 15, openingPaise: 98_76_543_21, notes: '' },
  });
  await ipcOk(core, 'save_purchase', {
    purchase: {
      supplierId: s.id, kind: 'PURCHASE', billNumber: BILL_NO, billDate: Date.now(), discountPaise: 0, otherChargesPaise: 0, note: '',
      lines: [{ itemId: item.id, itemName: 'Mustard Oil Tanker', unit: 'Pcs', qty: 100, ratePaise: 9_87_653_60, taxPct: 5, sellingPricePaise: price }],
    },
  });
}

/** The amounts under `box` (its tabular figures) that are cut or broken onto a second line. */
async function brokenAmounts(box: Locator): Promise<string[]> {
  return box.locator('.tabular-nums').evaluateAll((els) => els.flatMap((el) => {
    const text = (el.textContent ?? '').trim();
    if (!text || el.getClientRects().length === 0) return [];
    const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
    const cut = el.scrollWidth > el.clientWidth + 1;
    const broken = el.getBoundingClientRect().height > lineHeight * 1.5;
    return cut || broken ? [`${text}${cut ? ' cut' : ''}${broken ? ' on two lines' : ''}`] : [];
  }));
}

async function wholeAtBothSizes(page: Page, box: Locator, name: string, mayCut: string[] = []): Promise<void> {
  for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
    await page.setViewportSize(size);
    expect([size.width, await brokenAmounts(box)]).toEqual([size.width, []]);
  }
  await shots(page, name, { mayCut: ['.truncate', ...mayCut] });
}

for (const lang of ['en', 'hi'] as const) {
  const d = lang === 'en' ? en : hi;
  const sd = lang === 'en' ? suppliersEn : suppliersHi;
  describe(`crore figures (${lang})`, () => {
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

    it('stay whole on the khata cards, age chips and entries', async () => {
      await openNewShop(page, real.core.url);
      await seed(real.core);
      await setLang(page, lang);
      await page.locator('nav').first().getByRole('button', { name: d.navCustomers, exact: true }).click();
      const side = page.locator('section[aria-label]').first();
      // ₹98,76,543.21 + 3 × ₹12,34,567 − ₹5,00,000
      await contains(page.getByTestId('due-total'), '₹1,30,80,244.21');
      await page.getByRole('list', { name: d.navCustomers }).getByRole('button', { name: new RegExp(CUSTOMER) }).click();
      const book = page.locator(`section[aria-label="${CUSTOMER}"]`);
      await contains(book, '₹1,35,80,244.21');
      await wholeAtBothSizes(page, side, `crore-khata-cards-${lang}`);
      await wholeAtBothSizes(page, book.getByRole('list'), `crore-khata-book-${lang}`);
      expect(errors).toEqual([]);
    });

    it('stay whole on a supplier\'s bills and account', async () => {
      await page.locator('nav').first().getByRole('button', { name: d.navSuppliers, exact: true }).click();
      await page.getByRole('button', { name: new RegExp(SUPPLIER) }).first().click();
      const list = page.getByRole('list', { name: sd.supplierBills });
      // ₹9,87,653.60 × 100 and 5% tax
      await contains(list, '₹10,37,03,628');
      await wholeAtBothSizes(page, list, `crore-supplier-bills-${lang}`);
      // The bill's number beside those amounts is the row's name: whole, on two lines if need be.
      const number = list.getByText(BILL_NO, { exact: true });
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await drawn(page);
        expect([size.width, await number.evaluate((e) => e.scrollWidth <= e.clientWidth + 1)]).toEqual([size.width, true]);
      }
      await page.setViewportSize({ width: 1366, height: 768 });
      await page.getByRole('tab', { name: sd.supplierAccount }).click();
      const account = page.getByRole('list', { name: sd.supplierAccount });
      await contains(account, '₹11,35,80,171.21');
      await wholeAtBothSizes(page, account, `crore-supplier-account-${lang}`);
      expect(errors).toEqual([]);
    });

    it('stay whole on the supplier report', async () => {
      await page.getByRole('button', { name: sd.supplierReports }).click();
      const report = page.getByTestId('supplier-report');
      await contains(report, '₹11,35,80,171.21');
      await wholeAtBothSizes(page, report, `crore-supplier-report-${lang}`);
      expect(errors).toEqual([]);
    });

    it('stay whole on the bills list and the profit and loss cards', async () => {
      // The report closes on purpose only.
      await page.getByRole('dialog').getByRole('button', { name: d.cancel, exact: true }).first().click();
      await hasCount(page.getByRole('dialog'), 0);
      await page.locator('nav').first().getByRole('button', { name: d.navBills, exact: true }).click();
      const rows = page.getByTestId('bill-row');
      // 20 × ₹12,34,567 and the return of 2 of them.
      await contains(rows.first(), '−₹24,69,134.00');
      await contains(rows.nth(1), '₹2,46,91,340.00');
      // The open bill's receipt cuts its rule of dashes to the paper's width.
      await wholeAtBothSizes(page, page.locator('[data-screen="bills"]'), `crore-bills-${lang}`, ['.receipt-sep']);

      await page.locator('nav').first().getByRole('button', { name: d.navReports, exact: true }).click();
      await page.getByRole('tab', { name: d.repPnl }).click();
      const cards = page.locator('[data-card="statement"] + div');
      // (₹37,03,701 + ₹2,46,91,340 − ₹24,69,134) over two bills, and what came in by cash.
      await contains(cards, '₹1,29,62,953.50');
      await contains(cards, '₹2,22,22,206');
      await wholeAtBothSizes(page, cards, `crore-pnl-cards-${lang}`);
      expect(errors).toEqual([]);
    });

    it('stay whole on a cart line at the counter', async () => {
      await page.locator('nav').first().getByRole('button', { name: d.navBilling, exact: true }).click();
      const scan = page.locator('input[data-scan-target]').first();
      await scan.fill('Mustard Oil Tanker');
      await visible(page.getByRole('option', { name: /Mustard Oil Tanker/ }));
      await scan.press('Enter');
      const line = page.getByTestId('cart-line').first();
      const qty = line.locator('input[data-qty-box]');
      await qty.fill('20');
      await qty.press('Enter');
      await contains(line, '₹2,46,91,340');
      for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
        await page.setViewportSize(size);
        await drawn(page);
        // Each cell of the line in its own column: none wider than its cell, none over the next.
        const faults = await line.evaluate((row) => {
          const cells = [...row.children] as HTMLElement[];
          const out: string[] = [];
          cells.forEach((c, i) => {
            const text = c.innerText.trim();
            if (c.scrollWidth > c.clientWidth + 1) out.push(`${text} is wider than its column`);
            const next = cells[i + 1];
            if (next && c.getBoundingClientRect().right > next.getBoundingClientRect().left + 0.5) out.push(`${text} runs into ${next.innerText.trim()}`);
          });
          return out;
        });
        expect([size.width, faults]).toEqual([size.width, []]);
        // The cash chips offer crores whole too.
        const chips = await page.getByTestId('cash-chips').getByRole('button').evaluateAll((bs) => bs.map((b) => [b.textContent, b.scrollWidth <= b.clientWidth + 1]));
        expect([size.width, chips.length, chips.filter(([, whole]) => !whole)]).toEqual([size.width, 4, []]);
      }
      await shots(page, `crore-cart-line-${lang}`, { mayCut: ['.truncate'] });
      expect(errors).toEqual([]);
    });
  });
}
