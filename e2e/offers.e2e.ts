// The owner's season sale and offer pages on the real core: a 20% sale on a
// category shown as running and put on that category's item at the counter,
// a buy-2-get-1 offer on an item seen on a cart line of three, both removed
// again; every page and form looked at in English and Hindi at the shop's
// window sizes, and the forms worked with the keyboard.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
import { launchBrowser, screenshot, shots, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';
import { catalogEn, catalogHi } from '../web/catalog/dict';

const SAREE = '8901000000011';
const BUTTER = '8901000000028';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function seed(core: RunningCore): Promise<void> {
  const items = [
    ['Silk Saree', 'Red', 'Sarees', SAREE, 200000], ['Amul Butter', '500 g', 'Dairy', BUTTER, 5000],
    ['Cotton Saree', 'Blue', ' sarees ', '8901000000035', 90000],
  ] as const;
  for (const [name, variant, category, barcode, price] of items) {
    const product = {
      id: null, name, variant, category, barcode, sku: '', unit: 'Pcs', pricePaise: price, mrpPaise: price,
      purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 50, minStockAlert: 0,
      discount: 0, quickItem: false,
    };
    const saved = await ipc(core, 'save_product', { product });
    expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
  }
}

/** Presses Tab from the focused element up to `last`, answering the names of the controls passed on the way. */
async function tabsTo(page: Page, last: Locator): Promise<string[]> {
  const seen: string[] = [];
  for (let i = 0; i < 40; i++) {
    if (await last.evaluate((e) => e === document.activeElement)) return seen;
    seen.push(await page.evaluate(() => {
      const e = document.activeElement as HTMLElement | null;
      return e?.getAttribute('name') || e?.getAttribute('aria-label') || e?.innerText.trim() || e?.tagName || '';
    }));
    await page.keyboard.press('Tab');
  }
  throw new Error(`Tab never reached the control; passed ${seen.join(', ')}`);
}

const settingsPage = async (page: Page, d: Record<string, string>, key: string) => {
  await page.getByRole('navigation', { name: d.navSettings }).getByRole('button', { name: d[key], exact: true }).click();
  await page.getByRole('heading', { name: d[key], exact: true }).waitFor();
};

describe('season sales and offers on the real core', () => {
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

  it('adds a running season sale with the keyboard alone', async () => {
    const { core } = real;
    await openNewShop(page, core.url, '98765 43211', 'offers1');
    await page.locator('nav [aria-current="page"]').waitFor();
    await seed(core);
    await page.getByRole('button', { name: en.navSettings }).click();
    await settingsPage(page, en, 'setSeasonSale');
    await visible(page.getByText(en.salesHint));
    await shots(page, 'settings-sale-empty-en');

    await page.getByRole('button', { name: en.addSale }).click();
    const name = page.locator('input[name=sale-name]');
    await focused(name);
    await shots(page, 'settings-sale-form-en');
    // Every control of the form is on the Tab path, and Enter in a box saves.
    const passed = await tabsTo(page, page.getByRole('button', { name: en.save, exact: true }));
    for (const control of ['sale-name', 'sale-pct', 'category', 'brand', 'from', 'to', en.cancel]) expect(passed).toContain(control);
    expect(passed.some((p) => p.includes(en.saleActive) || p === 'BUTTON')).toBe(true);
    await name.focus();
    await page.keyboard.type('  Diwali   Sale ');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('20%x');
    expect(await page.locator('input[name=sale-pct]').inputValue()).toBe('20');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Sarees');
    await page.keyboard.press('Enter');

    const row = page.getByTestId('sale-row');
    await hasCount(row, 1);
    await contains(row, '20%');
    await contains(row, 'Diwali Sale');
    await contains(row, 'Sarees');
    await contains(row, en.saleOn);
    const sales = (await ipc(core, 'list_sales')).body as { name: string; pct: number; endsAt: number }[];
    expect(sales).toMatchObject([{ name: 'Diwali Sale', pct: 20 }]);
    expect(new Date(sales[0].endsAt).getMilliseconds()).toBe(999);
    await shots(page, 'settings-sale-list-en');

    // A refused save keeps the form and shows the core's text.
    await page.getByRole('button', { name: en.edit }).click();
    await page.locator('input[name=sale-pct]').fill('95');
    await page.getByRole('button', { name: en.save, exact: true }).click();
    await contains(page.getByRole('alert'), 'Sale must be between 1 and 90% off');
    await page.getByRole('button', { name: en.cancel }).click();
    await contains(row, '20%');
    expect(errors).toEqual([]);
  });

  it('adds a buy-2-get-1 offer on an item found by the product search', async () => {
    const { core } = real;
    const searches: string[] = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/ipc/search_products')) searches.push(r.postData() ?? '');
    });
    await settingsPage(page, en, 'setOffers');
    await visible(page.getByText(en.offersHint));
    await page.getByRole('button', { name: en.addOffer }).click();
    await page.locator('input[name=offer-name]').fill('Buy 2 get 1 free');
    const search = page.locator('input[name=offer-product]');
    // Typed at once: how fast keys come depends on the machine's load, so the wait
    // between keys is a unit test's matter, not this one's.
    await search.fill('amul');
    const hit = page.getByRole('button', { name: /Amul Butter/ });
    await visible(hit);
    // One question after the typing stops, for six results at most.
    expect(searches.map((s) => JSON.parse(s))).toEqual([{ query: 'amul', limit: 6 }]);
    await shots(page, 'settings-offer-form-en');
    await hit.click();
    expect(await search.inputValue()).toBe('Amul Butter');
    await page.getByRole('radio', { name: en.offerKindMulti }).click();
    await visible(page.getByText(en.offerFor));
    await shots(page, 'settings-offer-form-price-en');
    await page.getByRole('radio', { name: en.offerKindBuyGet }).click();
    await page.getByRole('button', { name: en.save, exact: true }).click();

    const row = page.getByTestId('offer-row');
    await hasCount(row, 1);
    await contains(row, 'Buy 2 + 1 Get free');
    await contains(row, 'Amul Butter 500 g');
    const schemes = (await ipc(core, 'list_schemes')).body as Record<string, unknown>[];
    expect(schemes).toMatchObject([{ name: 'Buy 2 get 1 free', kind: 'BUY_GET', x: 2, y: 1, category: '', isActive: true }]);

    // A category offer, switched off, shows its category and is dimmed.
    await page.getByRole('button', { name: en.addOffer }).click();
    await page.locator('input[name=offer-name]').fill('Curd 3 for 100');
    await page.getByRole('radio', { name: en.offerKindMulti }).click();
    await page.locator('input[name=offer-x]').fill('3');
    await page.locator('input[name=offer-price]').fill('Rs. 100/-');
    await page.getByRole('radio', { name: en.offerWholeCategory }).click();
    await page.getByLabel(catalogEn.fCategory).fill('Dairy');
    await page.getByRole('switch', { name: en.offerActive }).click();
    await page.getByRole('button', { name: en.save, exact: true }).click();
    await hasCount(row, 2);
    const curd = row.filter({ hasText: 'Curd 3 for 100' });
    await contains(curd, '3 = ₹100');
    await contains(curd, 'Dairy');
    expect(await curd.evaluate((e) => getComputedStyle(e).opacity)).not.toBe('1');
    await shots(page, 'settings-offer-list-en');
    expect(errors).toEqual([]);
  });

  it('puts the sale and the offer on the cart lines at the counter', async () => {
    await page.getByRole('button', { name: en.navBilling }).click();
    const box = page.locator('input[data-scan-target]').first();
    await visible(box);
    const lines = page.getByTestId('cart-line');
    for (const [code, count] of [[SAREE, 1], ['8901000000035', 2], [BUTTER, 3], [BUTTER, 3], [BUTTER, 3]] as const) {
      await box.focus();
      await page.keyboard.type(code);
      await page.keyboard.press('Enter');
      await hasCount(lines, count);
    }
    await contains(lines.filter({ hasText: 'Silk Saree' }), 'Diwali Sale');
    await contains(lines.filter({ hasText: 'Silk Saree' }), '20%');
    // The item's category is read with its blanks and case put aside.
    await contains(lines.filter({ hasText: 'Cotton Saree' }), 'Diwali Sale');
    const butter = lines.filter({ hasText: 'Amul Butter' });
    await expect.poll(() => butter.locator('input[data-qty-box]').inputValue()).toBe('3');
    await contains(butter, 'Buy 2 get 1 free');
    // 1600 + 720 + (150 - 50)
    await contains(page.getByTestId('to-pay'), '₹2,420');
    await screenshot(page, 'counter-sale-and-offer-en');
    expect(errors).toEqual([]);
  });

  it('draws both pages and their forms in Hindi, then removes the sale and the offers', async () => {
    const { core } = real;
    await page.getByRole('button', { name: en.navSettings }).click();
    await settingsPage(page, en, 'language');
    await page.getByRole('radio', { name: 'हिंदी' }).click();
    await settingsPage(page, hi, 'setSeasonSale');
    await contains(page.getByTestId('sale-row'), hi.saleOn);
    await shots(page, 'settings-sale-list-hi');
    await page.getByRole('button', { name: hi.edit }).click();
    expect(await page.locator('input[name=sale-pct]').inputValue()).toBe('20');
    await visible(page.getByText(hi.saleAnyHint).first());
    await shots(page, 'settings-sale-form-hi');
    await page.getByRole('button', { name: hi.cancel }).click();
    await page.getByRole('button', { name: hi.remove, exact: true }).click();
    await hasCount(page.getByTestId('sale-row'), 0);
    expect((await ipc(core, 'list_sales')).body).toEqual([]);

    await settingsPage(page, hi, 'setOffers');
    const rows = page.getByTestId('offer-row');
    await hasCount(rows, 2);
    await contains(rows.first(), `${hi.offerBuy} 2 + 1 ${hi.offerFree}`);
    await shots(page, 'settings-offer-list-hi');
    await rows.filter({ hasText: 'Buy 2 get 1 free' }).getByRole('button', { name: hi.edit }).click();
    expect(await page.locator('input[name=offer-product]').inputValue()).toBe('Amul Butter');
    await visible(page.getByPlaceholder(catalogHi.searchProductsHint));
    await shots(page, 'settings-offer-form-hi');
    await page.getByRole('radio', { name: hi.offerWholeCategory }).click();
    await page.getByRole('radio', { name: hi.offerKindMulti }).click();
    await shots(page, 'settings-offer-form-category-hi');
    await page.getByRole('button', { name: hi.cancel }).click();
    for (let n = 2; n > 0; n--) {
      await rows.first().getByRole('button', { name: hi.remove }).click();
      await hasCount(rows, n - 1);
    }
    expect((await ipc(core, 'list_schemes')).body).toEqual([]);
    expect(errors).toEqual([]);
  });
});
