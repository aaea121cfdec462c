// The suppliers screen on the real core, tried as a new shop would: a
// supplier with a UPI id, a purchase bill with its photo typed by keyboard, a
// part payment by UPI, the statement printed and the report's CSV; then the
// list's rules, the grid stock-in from a supplier, the screens in both
// languages at the shop's window sizes, and who may do what.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Request } from 'playwright-core';
import { contains, eventually, focused, hasCount, noteShown, visible } from './lib/assert';
import { attachBillPhoto, acrossPage, launchBrowser, noteChats, printedSheet, printTwice, setLang, settled, shots, typeHeld, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { catalogEn, catalogHi } from '../web/catalog/dict';
import { en as frameEn, hi as frameHi } from '../web/core/dict';
import { suppliersEn, suppliersHi } from '../web/suppliers/dict';
import { billsEn, billsHi } from '../web/bills/dict';
import { customersEn, customersHi } from '../web/customers/dict';
import { billingEn, billingHi } from '../web/billing/dict';
import { loginEn, loginHi } from '../web/login/dict';

const TEXTS = {
  en: { ...frameEn, ...loginEn, ...billingEn, ...billsEn, ...customersEn, ...catalogEn, ...suppliersEn },
  hi: { ...frameHi, ...loginHi, ...billingHi, ...billsHi, ...customersHi, ...catalogHi, ...suppliersHi },
};
const en = TEXTS.en;
const fill = (text: string, values: Record<string, string | number>) =>
  Object.entries(values).reduce((s, [k, v]) => s.replace(`{${k}}`, String(v)), text);

// A 4 × 3 red PNG, the paper bill's photo.
let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface Call {
  cmd: string;
  body: Record<string, unknown>;
  at: number;
}

describe('the suppliers screen on the real core', () => {
  const documents = mkdtempSync(join(tmpdir(), 'tavrelon-docs-'));
  const real = withRealCore({ env: { TAVRELON_DOCUMENTS_DIR: documents } });
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const calls: Call[] = [];
  const chats: string[] = [];

  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  // The supplier list is the screen's first list, in either language.
  const list = () => page.locator('[data-screen="suppliers"] [role="list"]').first();
  const rowOf = (name: string) => list().getByRole('button', { name: new RegExp(name) });
  const panel = (name: string) => page.locator(`section[aria-label="${name}"]`);
  const dialog = (name: string) => page.getByRole('dialog', { name });
  const ok = async (r: Promise<{ ok: boolean; body: unknown }>) => {
    const a = await r;
    expect(a.ok, JSON.stringify(a.body)).toBe(true);
    return a.body as Record<string, unknown>;
  };
  const openSuppliers = async (label = en.navSuppliers) => {
    await page.locator('nav').getByRole('button', { name: label }).click();
    await visible(page.locator('[data-screen="suppliers"]'));
  };
  /** Presses a button by keyboard: the focus onto it, then Enter. */
  const pressButton = async (name: string, scope = page.locator('body')) => {
    await scope.getByRole('button', { name, exact: true }).focus();
    await page.keyboard.press('Enter');
  };

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, {
      prepare: async (context) => {
        // Flows as usual; the search checks hold it while they type.
        await context.clock.install();
        await noteChats(context, chats);
      },
    }));
    page.on('request', (req: Request) => {
      const m = /\/ipc\/([a-z_]+)$/.exec(new URL(req.url()).pathname);
      if (m) calls.push({ cmd: m[1], body: (req.postDataJSON() ?? {}) as Record<string, unknown>, at: Date.now() });
    });
  });
  afterAll(async () => {
    await context?.close();
    rmSync(documents, { recursive: true, force: true });
  });

  async function seedShop(core: RunningCore) {
    await ok(ipc(core, 'update_shop', {
      form: { name: 'Sharma General Store', address: '12 Main Bazaar, Karol Bagh', phone: '9811122233', gstin: '07AAACS1234F1ZU', gstType: 'REGULAR', gstExclusive: false, gstDefaultRate: 0, roundOff: true },
    }));
    await ok(ipc(core, 'save_product', {
      product: {
        id: null, name: 'Rice', variant: 'Sona 1kg', category: '', barcode: '', sku: '', unit: 'kg', pricePaise: 5500, mrpPaise: 0, purchasePricePaise: 0,
        gstRate: 5, hsn: '', loose: true, trackStock: true, stock: 0, minStockAlert: 0, discount: 0, quickItem: false,
      },
    }));
  }

  it('adds a supplier with a UPI id, enters a bill with a photo by keyboard, pays part by UPI, prints the statement and exports the CSV', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seedShop(core);
    await page.reload();
    await openSuppliers();
    await visible(page.getByText(en.noSuppliers));
    await visible(page.getByText(en.pickSupplier));

    await pressButton(en.addSupplier);
    const add = dialog(en.addSupplier);
    await focused(add.getByLabel(new RegExp(en.supplierName)));
    await page.keyboard.type('Mehta Traders');
    await add.getByLabel(en.customerPhone).fill('98765abc43210');
    expect(await add.getByLabel(en.customerPhone).inputValue()).toBe('9876543210');
    await add.getByLabel('GSTIN').fill('27abcde1234f1z5x');
    expect(await add.getByLabel('GSTIN').inputValue()).toBe('27ABCDE1234F1Z5');
    await add.getByLabel(en.creditDays).fill('15');
    await add.getByLabel(en.supplierUpi).fill(' mehta@okaxis ');
    await add.getByLabel(en.supplierUpi).press('Enter');
    await hasCount(page.getByRole('dialog'), 0);
    expect(of('save_supplier').at(-1)!.body.supplier).toMatchObject({ name: 'Mehta Traders', upiId: 'mehta@okaxis', gstin: '27ABCDE1234F1Z5', creditDays: 15, openingPaise: 0 });
    const mehta = panel('Mehta Traders');
    await contains(mehta, '9876543210 · GSTIN 27ABCDE1234F1Z5 · 15 days credit');
    await contains(mehta, en.noPurchases);

    // The bill, by keyboard alone but for the photo's file choice.
    await pressButton(en.newPurchase, mehta);
    const entry = dialog(en.newPurchase);
    await focused(entry.getByLabel(en.supplierBillNo));
    await page.keyboard.type('MT-501');
    // The date is one Tab stop; a picked product's line takes the keys at its quantity, and Enter walks the line.
    await page.keyboard.press('Tab');
    await focused(entry.getByLabel(en.billDate));
    await page.keyboard.press('Tab');
    const itemSearch = entry.getByLabel(catalogEn.addItemToPurchase);
    await focused(itemSearch);
    await page.keyboard.type('Rice');
    await visible(entry.getByRole('option', { name: /Sona 1kg/ }));
    await page.keyboard.press('Enter');
    await focused(entry.getByLabel(`${en.colQty} 1`));
    await page.keyboard.type('2.5');
    await page.keyboard.press('Enter');
    await focused(entry.getByLabel(`${en.purchaseRate} 1`));
    await page.keyboard.type('40');
    await page.keyboard.press('Enter');
    await focused(entry.getByLabel('GST % 1'));
    await page.keyboard.press('Enter');
    await focused(entry.getByLabel(`${en.newSellingPrice} 1`));
    await page.keyboard.type('60');
    await page.keyboard.press('Enter');
    await focused(itemSearch);
    await contains(entry.getByTestId('purchase-line'), '₹105');
    // A second line starts at its own quantity and Tabs along its own fields.
    await page.keyboard.type('Packing');
    await visible(entry.getByRole('option', { name: /Packing/ }));
    await page.keyboard.press('Enter');
    await focused(entry.getByLabel(`${en.colQty} 2`));
    await page.keyboard.press('Tab');
    await focused(entry.getByLabel(`${en.purchaseRate} 2`));
    await entry.getByRole('button', { name: `${en.remove} Packing` }).click();
    await hasCount(entry.getByTestId('purchase-line'), 1);
    await attachBillPhoto(entry);
    await visible(entry.getByAltText(catalogEn.billPhoto));
    await contains(entry.getByTestId('purchase-totals'), '₹105.00');
    await page.keyboard.press('Control+s');
    await hasCount(page.getByRole('dialog'), 0);
    await noteShown(page, 'Purchase saved · ₹105 · stock added');
    const saved = of('save_purchase').at(-1)!.body.purchase as Record<string, unknown>;
    expect(saved).toMatchObject({
      billNumber: 'MT-501', kind: 'PURCHASE',
      lines: [{ itemName: 'Rice Sona 1kg', unit: 'kg', qty: 2.5, ratePaise: 4000, taxPct: 5, sellingPricePaise: 6000 }],
    });
    const photo = of('set_purchase_photo').at(-1)!.body;
    expect(String(photo.dataUrl)).toMatch(/^data:image\/jpeg;base64,/);
    const bills = page.getByRole('list', { name: en.supplierBills });
    await contains(bills, 'MT-501');
    await contains(bills, en.billUnpaid);
    await contains(mehta, '₹105.00');
    const stock = await ok(ipc(core, 'list_products', { filter: { query: 'Rice', category: '', lowStock: false, offset: 0, limit: 5 } }));
    expect((stock.rows as { stock: number }[])[0].stock).toBe(2.5);

    // A part payment by UPI, by keyboard, against the bill.
    await pressButton(en.paySupplier, mehta);
    const pay = dialog(en.paySupplier);
    await focused(pay.getByLabel(en.amount));
    expect(await pay.getByLabel(en.amount).inputValue()).toBe('105');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('50');
    // The wait runs from the amount's last change, not from the keys after it.
    const typed = Date.now();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Space');
    await visible(pay.getByTestId('supplier-qr'));
    const asked = of('supplier_upi_qr').at(-1)!;
    expect(asked.at - typed).toBeGreaterThanOrEqual(150);
    expect(asked.body).toEqual({ supplierId: expect.any(Number), amountPaise: 5000 });
    await contains(pay, fill(en.supplierScanPay, { amount: '₹50' }));
    await contains(pay, 'mehta@okaxis');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.type('UTR123');
    await page.keyboard.press('Tab');
    await page.keyboard.press('ArrowDown');
    expect(await pay.getByLabel(en.payAgainst).locator('option:checked').innerText()).toMatch(/^MT-501 · .* · ₹105 due$/);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await hasCount(page.getByRole('dialog'), 0);
    expect(of('pay_supplier').at(-1)!.body).toMatchObject({ amountPaise: 5000, mode: 'UPI', reference: 'UTR123', note: '', purchaseId: expect.any(Number) });
    await contains(bills, en.billPartial);
    await contains(mehta, '₹55.00');
    await contains(rowOf('Mehta Traders'), '₹55');

    // The statement, printed twice.
    await pressButton(en.rStatement, mehta);
    const sheet = page.getByTestId('supplier-sheet');
    await contains(sheet, 'STATEMENT OF ACCOUNT');
    await contains(sheet, 'Sharma General Store');
    await contains(sheet, '9811122233 · 12 Main Bazaar, Karol Bagh');
    await contains(sheet, 'Closing balance: ₹55 to pay');
    expect((await sheet.locator('tbody tr td:nth-child(2)').allInnerTexts()).map((t) => t.split(' ')[0])).toEqual(['Purchase', 'Payment']);
    const printButton = page.getByRole('button', { name: catalogEn.print, exact: true });
    // On paper: one A4 page, the words from margin to margin, the shop's name on one line.
    const printed = await printedSheet(page, printButton, 'suppliers-statement-print');
    expect(printed).toMatchObject({ pages: 1, blankPages: 0 });
    expect(acrossPage(printed, 12), JSON.stringify(printed)).toBe(true);
    for (const words of ['Sharma General Store', 'STATEMENT OF ACCOUNT', 'Mehta Traders', 'Closing balance: ₹55 to pay']) expect(printed.text).toContain(words);
    expect(await printTwice(page, printButton)).toEqual({ printed: 2, rules: 0, marked: false });
    await page.keyboard.press('Escape');
    await visible(sheet);
    await page.getByRole('dialog').getByRole('button', { name: en.cancel }).click();
    await hasCount(page.getByRole('dialog'), 0);

    // The account tab, newest first.
    await page.getByRole('tab', { name: en.supplierAccount }).click();
    const account = page.getByRole('list', { name: en.supplierAccount });
    expect((await account.getByRole('listitem').allInnerTexts()).map((t) => t.split('\n').find((l) => /Payment|Purchase/.test(l))?.split(' ')[0]))
      .toEqual(['Payment', 'Purchase']);

    // The report and its two sheets.
    await page.getByRole('button', { name: en.supplierReports }).click();
    const report = dialog(en.supplierReports);
    await visible(report.getByTestId('supplier-report'));
    await contains(report, '₹105');
    await page.keyboard.press('Escape');
    await visible(report);
    await report.getByRole('button', { name: 'CSV', exact: true }).click();
    // The purchase register first, then the balances, named until the notice is closed.
    const sheets = page.getByRole('dialog', { name: frameEn.fileSavedTitle });
    await visible(sheets);
    expect(await sheets.getByRole('listitem').allInnerTexts()).toEqual([
      expect.stringMatching(/Purchase_register_\S*\.csv$/), expect.stringMatching(/Supplier_balances_\S*\.csv$/),
    ]);
    await sheets.getByRole('button', { name: frameEn.okGotIt }).click();
    await hasCount(sheets, 0);
    await report.getByRole('button', { name: en.cancel }).click();
    await hasCount(page.getByRole('dialog'), 0);
    expect(errors).toEqual([]);
  });

  it('asks for the list once after typing, shows an advance in words, opens the advance message and selects a new supplier', async () => {
    const { core } = real;
    await ok(ipc(core, 'save_supplier', {
      supplier: { id: null, name: 'Advance Agencies', contactPerson: '', phone: '9876500022', gstin: '', address: '', category: '', creditDays: 0, openingPaise: -25000, notes: '' },
    }));
    await page.reload();
    await openSuppliers();
    await contains(rowOf('Advance Agencies'), '₹250 advance');
    const before = of('list_suppliers').length;
    await typeHeld(page, page.getByRole('searchbox', { name: en.searchSuppliers }), 'advance');
    await eventually('one list after typing', async () => of('list_suppliers').length > before, async () => String(of('list_suppliers').length));
    expect(of('list_suppliers').slice(before).map((c) => c.body.query)).toEqual(['advance']);
    await hasCount(list().getByRole('button'), 1);
    // The selection does not follow the filter.
    await visible(panel('Mehta Traders'));
    await rowOf('Advance Agencies').click();
    const adv = panel('Advance Agencies');
    await contains(adv, en.supplierAdvanceGiven);
    await contains(adv, '₹250.00');
    chats.length = 0;
    await adv.getByRole('button', { name: 'WhatsApp' }).click();
    await eventually('a chat link', async () => chats.length > 0, async () => '');
    expect(decodeURIComponent(chats[0])).toContain('wa.me/919876500022?text=Namaste Advance Agencies ji, as per my records I have paid you ₹250 in advance.');

    await page.getByRole('button', { name: en.cancel, exact: true }).first().click();
    await page.getByRole('button', { name: en.addSupplier }).click();
    const add = dialog(en.addSupplier);
    await add.getByLabel(new RegExp(en.supplierName)).fill('Gupta Wholesale');
    await add.getByRole('textbox', { name: en.supplierOpening }).fill('1,500');
    await add.getByRole('radio', { name: en.supplierAdvanceGiven }).click();
    await add.getByRole('button', { name: en.save, exact: true }).click();
    await hasCount(page.getByRole('dialog'), 0);
    expect((of('save_supplier').at(-1)!.body.supplier as { openingPaise: number }).openingPaise).toBe(-150000);
    const gupta = panel('Gupta Wholesale');
    await contains(gupta, en.supplierAdvanceGiven);
    await contains(gupta, '₹1,500.00');
    await visible(rowOf('Gupta Wholesale').and(page.locator('[aria-current="true"]')));
    expect(errors).toEqual([]);
  });

  it('saves a grid stock-in from a supplier named in the list, which shows in their bills', async () => {
    const { core } = real;
    await ok(ipc(core, 'set_business_profile', { kind: 'clothes', modulesOn: [], modulesOff: [] }));
    await ok(ipc(core, 'save_style', {
      style: { id: null, name: 'Cotton Shirt', designNo: 'CS-104', brand: '', category: '', season: '', sizes: ['S', 'M'], colors: ['Black'], pricePaise: 89900, mrpPaise: 0, purchasePricePaise: 64000, gstRate: 5, hsn: '' },
    }));
    await page.reload();
    await page.locator('nav').getByRole('button', { name: en.navProducts }).click();
    await page.getByRole('tab', { name: catalogEn.tabStyles }).click();
    await page.getByRole('row').filter({ hasText: 'Cotton Shirt' }).getByRole('button', { name: catalogEn.gridStockIn }).click();
    const grid = dialog(catalogEn.gridStockTitle);
    await focused(grid.getByRole('textbox').first());
    await page.keyboard.type('4');
    const choice = grid.getByLabel(catalogEn.gridFromSupplier);
    await expect.poll(() => choice.locator('option').allInnerTexts()).toEqual([catalogEn.gridNoSupplier, 'Mehta Traders', 'Advance Agencies', 'Gupta Wholesale']);
    await choice.selectOption({ label: 'Mehta Traders' });
    await grid.getByLabel(catalogEn.supplierBillNo).fill('GRID-7');
    await grid.getByRole('button', { name: /Save/ }).click();
    await visible(dialog(catalogEn.printLabels));
    expect(of('save_purchase').at(-1)!.body.purchase).toMatchObject({ billNumber: 'GRID-7', supplierId: expect.any(Number) });
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);
    await openSuppliers();
    await rowOf('Mehta Traders').click();
    await contains(page.getByRole('list', { name: en.supplierBills }), 'GRID-7');
    expect(errors).toEqual([]);
  });

  for (const lang of ['en', 'hi'] as const) {
    it(`looks right in ${lang === 'en' ? 'English' : 'Hindi'} at both window sizes`, async () => {
      const t = TEXTS[lang];
      await setLang(page, lang);
      await openSuppliers(t.navSuppliers);
      await rowOf('Mehta Traders').click();
      const mehta = panel('Mehta Traders');
      await contains(page.getByRole('list', { name: t.supplierBills }), 'MT-501');
      await settled(page);
      await shots(page, `suppliers-bills-${lang}`);
      await page.getByRole('tab', { name: t.supplierAccount }).click();
      await settled(page);
      await shots(page, `suppliers-account-${lang}`);

      await mehta.getByRole('button', { name: t.paySupplier, exact: true }).click();
      const pay = dialog(t.paySupplier);
      await pay.getByRole('radio', { name: t.upi }).click();
      await visible(pay.getByTestId('supplier-qr'));
      await settled(page);
      await shots(page, `suppliers-pay-${lang}`);
      await pay.getByRole('radio', { name: t.cash }).click();
      await hasCount(pay.getByTestId('supplier-qr'), 0);
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);

      await page.getByRole('button', { name: t.supplierReports }).click();
      await visible(page.getByTestId('supplier-report'));
      await settled(page);
      await shots(page, `suppliers-report-${lang}`);
      await dialog(t.supplierReports).getByRole('button', { name: t.cancel }).click();

      await mehta.getByRole('button', { name: t.rStatement, exact: true }).click();
      await visible(page.getByTestId('supplier-sheet'));
      await settled(page);
      await shots(page, `suppliers-statement-${lang}`);
      await page.getByRole('dialog').getByRole('button', { name: t.cancel }).click();

      await page.getByRole('tab', { name: t.supplierBills }).click();
      await page.getByRole('list', { name: t.supplierBills }).getByRole('button', { name: /MT-501/ }).click();
      const entry = dialog(t.editPurchase);
      await visible(entry.getByTestId('purchase-line'));
      await visible(entry.getByAltText(t.billPhoto));
      await settled(page);
      await shots(page, `suppliers-entry-${lang}`);
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);
      expect(errors).toEqual([]);
    });
  }

  it('gives a manager no pay, report or purchase buttons and no supplier in the grid, and a cashier no screen', async () => {
    const { core } = real;
    await setLang(page, 'en');
    const perms = { modes: ['CASH', 'UPI'], maxDisc: 10, returns: true, reports: true, cost: false, inventory: true, udhaar: true, edits: 'all', editMin: 10 };
    await ok(ipc(core, 'save_user', { form: { user: { id: null, name: 'Asha', perms: { ...perms, role: 'owner', cost: true }, isActive: true }, pin: '1357' } }));
    const manager = await ok(ipc(core, 'save_user', { form: { user: { id: null, name: 'Meena', perms: { ...perms, role: 'manager' }, isActive: true }, pin: '4826' } }));
    const cashier = await ok(ipc(core, 'save_user', {
      form: { user: { id: null, name: 'Ravi', perms: { ...perms, role: 'cashier', inventory: false }, isActive: true }, pin: '5931' },
    }));
    await ok(ipc(core, 'unlock_counter', { id: manager.id, pin: '4826' }));
    await page.reload();
    await openSuppliers();
    const mehta = panel('Mehta Traders');
    await contains(page.getByRole('list', { name: en.supplierBills }), 'MT-501');
    await visible(mehta.getByRole('button', { name: en.edit, exact: true }));
    for (const name of [en.paySupplier, en.newPurchase, en.returnToSupplier, en.supplierReports]) {
      await hasCount(page.getByRole('button', { name, exact: true }), 0);
    }
    await hasCount(page.getByRole('list', { name: en.supplierBills }).getByRole('button'), 0);

    await page.locator('nav').getByRole('button', { name: en.navProducts }).click();
    await page.getByRole('tab', { name: catalogEn.tabStyles }).click();
    await page.getByRole('row').filter({ hasText: 'Cotton Shirt' }).getByRole('button', { name: catalogEn.gridStockIn }).click();
    const grid = dialog(catalogEn.gridStockTitle);
    await focused(grid.getByRole('textbox').first());
    await hasCount(grid.getByLabel(catalogEn.gridFromSupplier), 0);
    await page.keyboard.press('Escape');

    await ok(ipc(core, 'unlock_counter', { id: cashier.id, pin: '5931' }));
    await page.reload();
    await visible(page.locator('nav').getByRole('button', { name: en.navBills }));
    await hasCount(page.locator('nav').getByRole('button', { name: en.navSuppliers }), 0);
    expect(errors).toEqual([]);
  });
});
