// Crore figures on the khata and the suppliers' books, as a wholesale
// customer's or a big supplier's account grows them: every amount of the
// summary cards, the age chips, the entries and the reports stays whole on one line, in
// both languages at the shop's two window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { contains } from './lib/assert';
import { launchBrowser, setLang, shots, watchedPage } from './lib/browser';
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
  const s = await ipcOk(core, 'save_supplier', {
    supplier: { id: null, name: SUPPLIER, contactPerson: '', phone: '9811120000', gstin: '', address: '', category: '', creditDays: 15, openingPaise: 98_76_543_21, notes: '' },
  });
  await ipcOk(core, 'save_purchase', {
    purchase: {
      supplierId: s.id, kind: 'PURCHASE', billNumber: 'MW-1', billDate: Date.now(), discountPaise: 0, otherChargesPaise: 0, note: '',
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

async function wholeAtBothSizes(page: Page, box: Locator, name: string): Promise<void> {
  for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
    await page.setViewportSize(size);
    expect([size.width, await brokenAmounts(box)]).toEqual([size.width, []]);
  }
  await shots(page, name, { mayCut: ['.truncate'] });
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
  });
}
