// A new shop worked from the keyboard on the real core: each screen opens on
// its first field, the shop step saves on Enter and Tab reaches its Save
// button first; the product drawer keeps its edits across the stock dialog,
// asks before dropping them and holds the focus; a sheet's numeric HSN comes
// back with its leading zero; the invoice print cleans up within the page's
// style policy; and a cashier sees only what the cashier may do.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
import { launchBrowser, setLang, shots, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { readLocalCode } from './lib/signup';
import { en, hi } from './lib/texts';
import { xlsxOf } from './lib/xlsx';
import { catalogEn, catalogHi } from '../web/catalog/dict';
import { billsEn, billsHi } from '../web/bills/dict';
import { printingEn } from '../web/printing/dict';

const SHOP = 'Gupta Kirana';
const GSTIN = '27AAPFU0939F1ZV';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function ok(core: RunningCore, cmd: string, args: object = {}): Promise<Record<string, unknown>> {
  const r = await ipc(core, cmd, args);
  expect(r.ok, `${cmd}: ${JSON.stringify(r.body)}`).toBe(true);
  return r.body as Record<string, unknown>;
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const nav = (page: Page, name: string) => page.locator('nav').getByRole('button', { name, exact: true }).click();
const inDialog = (page: Page) => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));

describe('forms and rights on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  afterAll(async () => {
    await context?.close();
  });

  it('opens each screen on its first field; the shop step saves on Enter, and Tab reaches Save before "Set up later"', async () => {
    const { core } = real;
    ({ context, page, errors } = await watchedPage(browser));
    await page.goto(core.url);
    await focused(page.getByRole('button', { name: /हिंदी/ }));
    await page.getByRole('button', { name: 'English' }).click();
    await focused(page.locator('input[name=phone]'));
    await page.getByRole('button', { name: 'Create a new shop account' }).click();
    await page.getByRole('heading', { name: 'Create your shop account' }).waitFor();
    const phone = page.locator('input[name=phone]');
    await focused(phone);
    await phone.fill('98765 43210');
    await phone.press('Enter');
    const code = await readLocalCode(page);
    await page.locator('input[name=code]').fill(code);
    await page.getByRole('heading', { name: 'Set your password' }).waitFor();
    await focused(page.locator('input[name=new-password]'));
    await page.keyboard.type('counter1');
    await page.locator('input[name=new-password-again]').fill('counter1');
    await page.keyboard.press('Enter');

    await page.getByRole('heading', { name: en.obShopTitle }).waitFor();
    await focused(page.locator('input[name=shop-name]'));
    await page.keyboard.type(SHOP);
    await page.getByRole('radio', { name: en.obKindKirana }).click();
    await page.locator('input[name=shop-phone]').fill('9812345678');
    await page.locator('input[name=shop-address]').fill('12 Station Road, Nagpur');
    await page.getByRole('switch', { name: en.obGst }).click();
    const gstin = page.locator('input[name=shop-gstin]');
    await gstin.fill(GSTIN);
    const rates = page.getByRole('radiogroup', { name: en.obGstRate });
    await rates.getByRole('radio', { name: '5%', exact: true }).click();
    const lastRate = rates.getByRole('radio').last();
    await lastRate.focus();
    await page.keyboard.press('Tab');
    await focused(page.getByRole('button', { name: en.obSaveShop }));
    await page.keyboard.press('Shift+Tab');
    await focused(lastRate);
    await shots(page, 'forms-wizard-shop-en');
    await gstin.press('Enter');
    await page.getByRole('heading', { name: en.setupPrinterTitle }).waitFor();
    expect(await ok(core, 'shop_info')).toMatchObject({ name: SHOP, gstin: GSTIN, gstEnabled: true, phone: '9812345678', gstDefaultRate: 5 });
    for (let i = 0; i < 4; i++) await page.getByRole('button', { name: en.next, exact: true }).click();
    await page.getByRole('button', { name: en.setupStartBilling }).click();
    await visible(scanBox(page));

    // Switching the language gives the scan box its focus back.
    await page.getByRole('button', { name: 'Language / भाषा' }).click();
    await focused(scanBox(page));
    await page.getByRole('button', { name: 'Language / भाषा' }).click();
    await focused(scanBox(page));
    expect(errors).toEqual([]);
  });

  it('keeps the drawer\'s edits across the stock dialog, asks before dropping them, and holds the focus inside', async () => {
    const { core } = real;
    await ok(core, 'save_product', {
      product: {
        id: null, name: 'Moong dal', variant: '1 kg', category: 'Grocery', barcode: '', sku: '', unit: 'Pcs', pricePaise: 12000,
        mrpPaise: 12500, purchasePricePaise: 9000, gstRate: 12, hsn: '0713', loose: false, trackStock: true, stock: 4,
        minStockAlert: 2, discount: 0, quickItem: false,
      },
    });
    await nav(page, en.navProducts);
    await page.getByRole('row').filter({ hasText: 'Moong dal' }).first().click();
    const drawer = page.getByRole('dialog', { name: catalogEn.editProduct });
    const name = drawer.getByLabel(catalogEn.fName);
    await expect.poll(() => name.inputValue()).toBe('Moong dal');
    expect(await drawer.getByRole('button', { name: '12%' }).getAttribute('aria-pressed')).toBe('true');
    await visible(drawer.getByRole('button', { name: 'Shop default (5%)' }));
    await name.fill('Moong dal chilka');

    await drawer.getByRole('button', { name: catalogEn.changeStock }).click();
    const stock = page.getByRole('dialog', { name: catalogEn.stockTitle });
    await stock.getByLabel(catalogEn.stockQtyAdd).fill('6');
    await stock.getByRole('button', { name: en.save, exact: true }).click();
    await hasCount(stock, 0);
    expect(await name.inputValue()).toBe('Moong dal chilka');
    await contains(drawer, '10 Pcs');

    for (let i = 0; i < 40; i++) {
      await page.keyboard.press(i % 7 === 6 ? 'Shift+Tab' : 'Tab');
      expect(await inDialog(page), `Tab ${i + 1} left the drawer`).toBe(true);
    }
    await page.keyboard.press('Escape');
    const ask = page.getByRole('dialog', { name: catalogEn.dropChangesAsk });
    await focused(ask.getByRole('button', { name: catalogEn.dropChanges }));
    await shots(page, 'forms-product-drop-ask-en');
    await page.keyboard.press('Escape');
    await hasCount(ask, 0);
    expect(await name.inputValue()).toBe('Moong dal chilka');
    await shots(page, 'forms-product-drawer-en');
    await page.keyboard.press('Control+s');
    await hasCount(drawer, 0);
    await focused(page.getByRole('searchbox', { name: catalogEn.searchProductsHint }));
    const rows = (await ok(core, 'list_products', { filter: { query: 'moong', category: '', lowStock: false, offset: 0, limit: 10 } })).rows as
      { id: number }[];
    expect(rows).toHaveLength(1);
    expect(await ok(core, 'get_product', { id: rows[0].id })).toMatchObject({ name: 'Moong dal chilka', stock: 10, gstRate: 12 });

    await setLang(page, 'hi');
    await nav(page, hi.navProducts);
    await page.getByRole('row').filter({ hasText: 'Moong dal' }).first().click();
    await page.getByRole('dialog', { name: catalogHi.editProduct }).getByRole('button', { name: '12%' }).waitFor();
    await shots(page, 'forms-product-drawer-hi');
    await page.keyboard.press('Escape');
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });

  it('reads a sheet\'s numeric HSN back with its leading zero and shows the GST column, marking 12 %', async () => {
    const { core } = real;
    const file = xlsxOf([
      ['Name', 'Variant', 'Price', 'GST', 'HSN'],
      ['Chana dal', '1 kg', 95, 12, 713],
      ['Moong dal chilka', '1 kg', 130, 5, 713],
    ]);
    // Hindi first: the English round ends in the import.
    for (const lang of ['hi', 'en'] as const) {
      const c = lang === 'en' ? catalogEn : catalogHi;
      if (lang === 'hi') await setLang(page, 'hi');
      await nav(page, lang === 'en' ? en.navProducts : hi.navProducts);
      await page.getByRole('button', { name: c.importExcel }).click();
      await page.locator('input[type=file]').setInputFiles({ name: 'items.xlsx', mimeType: 'application/octet-stream', buffer: file });
      await page.getByRole('button', { name: c.reviewNext.replace('{n}', '2') }).click();
      expect(await page.getByLabel(`${c.fHsn} 1`).inputValue()).toBe('0713');
      expect(await page.getByLabel(`${c.fGst} 1`).inputValue()).toBe('12');
      await hasCount(page.getByText(c.reviewOffSlabShort, { exact: true }), 1);
      await shots(page, `forms-import-review-${lang}`);
      if (lang === 'hi') {
        await page.keyboard.press('Escape');
        await setLang(page, 'en');
      }
    }
    await page.getByRole('button', { name: catalogEn.importStart.replace('{n}', '2') }).click();
    await visible(page.getByText(catalogEn.importDone));
    await page.getByRole('button', { name: en.done }).click();
    const rows = (await ok(core, 'list_products', { filter: { query: 'dal', category: '', lowStock: false, offset: 0, limit: 10 } })).rows as
      { id: number; name: string }[];
    const hsn = await Promise.all(rows.map(async (r) => [r.name, (await ok(core, 'get_product', { id: r.id })).hsn]));
    expect(hsn.sort()).toEqual([['Chana dal', '0713'], ['Moong dal chilka', '0713']]);
    expect(errors).toEqual([]);
  });

  it('shows on the review step what a sheet lost: formulas without results, amounts it cannot read, names lost to "?" and one product twice', async () => {
    const { core } = real;
    const file = xlsxOf([
      ['Name', 'Price', 'MRP'],
      ["'=1+2 Offer pack", 99, 120],
      ['Chai patti', { f: 'C3*0.9' }, 200],
      ['Haldi', '45,50', ''],
      ['???? ???', 10, ''],
      ['???? ???', 20, ''],
    ]);
    for (const lang of ['hi', 'en'] as const) {
      const c = lang === 'en' ? catalogEn : catalogHi;
      if (lang === 'hi') await setLang(page, 'hi');
      await nav(page, lang === 'en' ? en.navProducts : hi.navProducts);
      await page.getByRole('button', { name: c.importExcel }).click();
      await page.locator('input[type=file]').setInputFiles({ name: 'script.xlsx', mimeType: 'application/octet-stream', buffer: file });
      await page.getByRole('button', { name: c.reviewNext.replace('{n}', '5') }).click();
      expect(await page.getByLabel(`${c.fName} 1`).inputValue()).toBe('=1+2 Offer pack');
      expect(await page.getByLabel(`${c.fSellingPrice} 3`).inputValue()).toBe('45,50');
      const rows = page.getByTestId('review-row');
      await contains(rows.nth(1), c.reviewNoValue.replace('{fields}', c.fSellingPrice));
      await contains(rows.nth(2), c.reviewBadPrice);
      await hasCount(page.getByText(c.reviewLostText), 2);
      await visible(page.getByText(c.reviewLostFile.replace('{file}', 'script.xlsx')));
      await visible(page.getByText(c.reviewNoValueFile_one.replace('{file}', 'script.xlsx').replace('{n}', '1')));
      await visible(page.getByText(c.reviewProblems.replace('{n}', '4')));
      await shots(page, `forms-import-problems-${lang}`);
      if (lang === 'hi') {
        await page.keyboard.press('Escape');
        await setLang(page, 'en');
      }
    }
    await page.getByLabel(`${catalogEn.fSellingPrice} 2`).fill('180');
    await page.getByLabel(`${catalogEn.fSellingPrice} 3`).fill('45.50');
    await page.getByLabel(`${catalogEn.fName} 5`).fill('HALDI');
    await hasCount(page.getByText(catalogEn.reviewSameItem), 2);
    await page.getByLabel(`${catalogEn.fName} 5`).fill('Jeera');
    await visible(page.getByText(catalogEn.reviewProblems_one.replace('{n}', '1')));
    await page.getByRole('button', { name: catalogEn.importStart.replace('{n}', '4') }).click();
    await visible(page.getByText(catalogEn.importDone));
    await page.getByRole('button', { name: en.done }).click();
    const price = async (query: string) => {
      const rows = (await ok(core, 'list_products', { filter: { query, category: '', lowStock: false, offset: 0, limit: 10 } })).rows as
        { name: string; pricePaise: number }[];
      return rows.map((r) => [r.name, r.pricePaise]);
    };
    expect(await price('offer')).toEqual([['=1+2 Offer pack', 9900]]);
    expect(await price('chai')).toEqual([['Chai patti', 18000]]);
    expect(await price('haldi')).toEqual([['Haldi', 4550]]);
    expect(await price('jeera')).toEqual([['Jeera', 2000]]);
    expect(errors).toEqual([]);
  });

  it('prints the GST invoice leaving no print mark and no style refusal, and the delete question takes the focus in its reason box', async () => {
    const { core } = real;
    const product = (await ok(core, 'list_products', { filter: { query: 'chana', category: '', lowStock: false, offset: 0, limit: 1 } })).rows as { id: number }[];
    const line = { productId: product[0].id, name: 'Chana dal', variant: '1 kg', pricePaise: 9500, qty: 2, discount: 0, discountType: 'FIXED', totalPaise: 19000 };
    await ok(core, 'save_bill', {
      draft: {
        customerId: null, lines: [line], subtotalPaise: 19000, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0,
        totalPaise: 19000, paymentMode: 'CASH', cashGivenPaise: 19000,
        extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '', billDate: null },
      },
    });
    await nav(page, en.navBills);
    const detail = page.getByTestId('bill-detail');
    await detail.getByRole('button', { name: printingEn.invoiceButton }).click();
    const invoice = page.getByRole('dialog').filter({ has: page.locator('.print-invoice') });
    await invoice.locator('.print-invoice').waitFor();
    await invoice.getByRole('button', { name: printingEn.invoicePrint, exact: true }).click();
    await expect.poll(() => page.evaluate(() => document.body.className.includes('printing-invoice'))).toBe(false);
    await page.keyboard.press('Escape');
    await hasCount(invoice, 0);

    await detail.getByRole('button', { name: billsEn.deleteBill }).click();
    const question = page.getByRole('alertdialog');
    // The question opens on its reason box, so the cashier can type at once.
    await focused(question.getByRole('textbox'));
    await page.keyboard.press('Escape');
    await hasCount(question, 0);
    expect(errors).toEqual([]);
  });

  it('gives a cashier no product changes, no purchase price and no takings', async () => {
    const { core } = real;
    const presets = (await ok(core, 'user_presets')) as unknown as Record<string, unknown>[];
    const owner = { ...presets[0], role: 'owner' };
    await ok(core, 'save_user', { form: { user: { id: null, name: 'Gupta', perms: owner, isActive: true }, pin: '1111' } });
    await ok(core, 'save_user', { form: { user: { id: null, name: 'Sunil', perms: presets[1], isActive: true }, pin: '2468' } });
    await ok(core, 'lock_counter');
    await page.reload();
    await page.locator('[data-gate="pin"]').waitFor();
    await focused(page.getByRole('button', { name: /Gupta/ }));
    await page.getByRole('button', { name: /Sunil/ }).click();
    await focused(page.getByTestId('pin-dots'));
    await page.keyboard.type('2468');
    await page.keyboard.press('Enter');
    await visible(scanBox(page));

    await nav(page, en.navProducts);
    await page.getByRole('row').filter({ hasText: 'Moong dal' }).first().click();
    const drawer = page.getByRole('dialog', { name: catalogEn.productDetails });
    await expect.poll(() => drawer.getByLabel(catalogEn.fName).inputValue()).toBe('Moong dal chilka');
    for (const name of [en.save, catalogEn.removeProduct, catalogEn.changeStock]) {
      await hasCount(drawer.getByRole('button', { name, exact: true }), 0);
    }
    await hasCount(drawer.getByLabel(catalogEn.fPurchasePrice), 0);
    await shots(page, 'forms-product-cashier-en');
    await page.keyboard.press('Escape');

    for (const lang of ['en', 'hi'] as const) {
      const b = lang === 'en' ? billsEn : billsHi;
      if (lang === 'hi') await setLang(page, 'hi');
      await nav(page, lang === 'en' ? en.navBills : hi.navBills);
      await visible(page.getByTestId('bill-row'));
      await hasCount(page.getByTestId('net-sales'), 0);
      await hasCount(page.getByText(b.collected, { exact: true }), 0);
      await hasCount(page.getByTestId('bills-summary'), 0);
      await shots(page, `forms-bills-cashier-${lang}`, { mayCut: ['.receipt-sep', '.receipt-line-name'] });
    }
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });
});
