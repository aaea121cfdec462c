// Nothing typed is lost on the real core: a purchase bill with its lines and
// photo, and a khata payment typed into its dialog, come back after a reload
// (as after a crash) on the screen that was open, and save as typed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { contains, hasCount, visible } from './lib/assert';
import { attachBillPhoto, launchBrowser, setLang, settled, shots, startScreenGone, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { catalogEn, catalogHi } from '../web/catalog/dict';
import { en as frameEn } from '../web/core/dict';
import { customersEn, customersHi } from '../web/customers/dict';
import { billingEn } from '../web/billing/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function ok(core: RunningCore, cmd: string, args: Record<string, unknown>): Promise<Record<string, unknown>> {
  const r = await ipc(core, cmd, args);
  expect(r.ok, JSON.stringify(r.body)).toBe(true);
  return r.body as Record<string, unknown>;
}

describe('drafts on the real core', () => {
  const real = withRealCore();
  let page: Page;
  let errors: string[];
  const current = () => page.locator('nav [aria-current="page"]');

  beforeAll(async () => {
    ({ page, errors } = await watchedPage(browser));
  });

  it('keeps a purchase bill with three lines and its photo across a reload, on the suppliers screen', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    const supplier = await ok(core, 'save_supplier', {
      supplier: { id: null, name: 'Mehta Traders', contactPerson: '', phone: '9876543210', gstin: '', address: '', category: '', creditDays: 0, openingPaise: 0, notes: '' },
    });
    await page.reload();
    await page.locator('nav').getByRole('button', { name: frameEn.navSuppliers }).click();
    const entryButton = page.getByRole('button', { name: catalogEn.newPurchase, exact: true });
    await entryButton.click();
    const entry = page.getByRole('dialog', { name: catalogEn.newPurchase });
    await entry.getByLabel(catalogEn.supplierBillNo).fill('MT-77');
    const search = entry.getByRole('textbox', { name: catalogEn.addItemToPurchase });
    for (const [n, name] of ['Toor dal', 'Sugar', 'Tea leaves'].entries()) {
      await search.fill(name);
      await visible(entry.getByRole('option', { name: new RegExp(name) }));
      await search.press('Enter');
      await hasCount(entry.getByTestId('purchase-line'), n + 1);
    }
    await attachBillPhoto(entry);
    await visible(entry.getByAltText(catalogEn.billPhoto));

    await page.reload();
    const back = page.getByRole('dialog', { name: catalogEn.newPurchase });
    await hasCount(back.getByTestId('purchase-line'), 3);
    await contains(current(), frameEn.navSuppliers);
    expect(await back.getByLabel(catalogEn.supplierBillNo).inputValue()).toBe('MT-77');
    await visible(back.getByAltText(catalogEn.billPhoto));
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'draft-purchase-en');
    await setLang(page, 'hi');
    const backHi = page.getByRole('dialog', { name: catalogHi.newPurchase });
    await hasCount(backHi.getByTestId('purchase-line'), 3);
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'draft-purchase-hi');
    await setLang(page, 'en');

    await page.getByRole('dialog', { name: catalogEn.newPurchase }).getByRole('button', { name: new RegExp(`^${frameEn.save}`) }).click();
    await hasCount(page.getByRole('dialog'), 0);
    const ledger = await ok(core, 'supplier_ledger', { id: supplier.id });
    const bills = ledger.bills as { id: number; billNumber: string }[];
    expect(bills.map((b) => b.billNumber)).toEqual(['MT-77']);
    const detail = await ok(core, 'purchase_detail', { id: bills[0].id });
    expect(detail.hasPhoto).toBe(true);
    expect((detail.form as { lines: { itemName: string }[] }).lines.map((l) => l.itemName)).toEqual(['Toor dal', 'Sugar', 'Tea leaves']);
    // Saved, it is not offered again.
    await page.reload();
    await visible(entryButton);
    await hasCount(page.getByRole('dialog'), 0);
    expect(errors).toEqual([]);
  });

  it('keeps a khata payment typed into its dialog across a reload, on the customers screen', async () => {
    const { core } = real;
    const meena = await ok(core, 'add_customer', { name: 'Meena Devi', phone: '9988776655' });
    await ok(core, 'add_ledger_entry', { entry: { customerId: meena.id, kind: 'TAKE', amountPaise: 50000, note: '', mode: '', timestamp: null } });
    await page.locator('nav').getByRole('button', { name: frameEn.navCustomers }).click();
    await page.getByRole('list', { name: frameEn.navCustomers }).getByRole('button', { name: /Meena Devi/ }).click();
    await page.locator('section[aria-label="Meena Devi"]').getByRole('button', { name: customersEn.paymentReceived }).click();
    const pay = page.getByRole('dialog', { name: customersEn.paymentReceived });
    await pay.getByLabel(billingEn.amount).fill('150');
    await pay.getByLabel(customersEn.note).fill('paid at the door');

    await page.reload();
    const back = page.getByRole('dialog', { name: customersEn.paymentReceived });
    await visible(back);
    await contains(current(), frameEn.navCustomers);
    expect(await back.getByLabel(billingEn.amount).inputValue()).toBe('150');
    expect(await back.getByLabel(customersEn.note).inputValue()).toBe('paid at the door');
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'draft-khata-en');
    await setLang(page, 'hi');
    await visible(page.getByRole('dialog', { name: customersHi.paymentReceived }));
    await startScreenGone(page);
    await settled(page);
    await shots(page, 'draft-khata-hi');
    await setLang(page, 'en');

    const again = page.getByRole('dialog', { name: customersEn.paymentReceived });
    await again.getByRole('button', { name: frameEn.save, exact: true }).click();
    await hasCount(page.getByRole('dialog'), 0);
    const ledger = await ok(core, 'customer_ledger', { id: meena.id });
    expect((ledger.customer as { balancePaise: number }).balancePaise).toBe(35000);
    await page.reload();
    await visible(page.locator('[data-screen="customers"]'));
    await hasCount(page.getByRole('dialog'), 0);
    expect(errors).toEqual([]);
  });
});
