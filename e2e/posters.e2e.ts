// The offer posters on the real core, as a new shop owner meets them: items
// with recent sales give today's posters; a stored discount outside its
// choices plans with none; sharing opens WhatsApp with the caption though the
// clipboard refuses the picture; one poster is saved into Documents.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, eventually, noteShown, visible } from './lib/assert';
import { launchBrowser, noteChats, setLang, settled, shots, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { reportsEn, reportsHi } from '../web/reports/dict';
import { catalogEn } from '../web/catalog/dict';
import { translate } from '../web/core/i18n';
import '../web/core/groups';

let browser: Browser;
const docs = mkdtempSync(join(tmpdir(), 'tavrelon-docs-'));
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  rmSync(docs, { recursive: true, force: true });
});

async function sellable(core: RunningCore, name: string, pricePaise: number, sold: number): Promise<void> {
  const p = await ipcOk(core, 'save_product', {
    product: {
      id: null, name, variant: '', category: 'Snacks', barcode: '', sku: '', unit: 'Pcs', pricePaise, mrpPaise: pricePaise,
      purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 50, minStockAlert: 2,
      discount: 0, quickItem: false,
    },
  });
  if (sold === 0) return;
  const total = pricePaise * sold;
  await ipcOk(core, 'save_bill', {
    draft: {
      customerId: null, lines: [{ productId: p.id, name, variant: '', pricePaise, qty: sold, discount: 0, discountType: 'FIXED', totalPaise: total }],
      subtotalPaise: total, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: total,
      paymentMode: 'CASH', cashGivenPaise: total, gstLines: [],
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
    },
  });
}

describe('the offer posters on the real core', () => {
  const real = withRealCore({ env: { TAVRELON_DOCUMENTS_DIR: docs } });
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const chats: string[] = [];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, { prepare: (context) => noteChats(context, chats) }));
  });
  afterAll(async () => {
    await context?.close();
  });

  const openPosters = async (lang: 'en' | 'hi' = 'en') => {
    await page.locator('nav').getByRole('button', { name: translate(lang, 'navReports'), exact: true }).click();
    await page.getByRole('tab', { name: (lang === 'en' ? reportsEn : reportsHi).repPosters, exact: true }).click();
    await visible(page.locator('[data-poster] canvas'));
  };

  it('plans today\'s posters, and a stored discount of 150 plans with none', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await sellable(core, 'Masala Chips', 2000, 5);
    await sellable(core, 'Chocolate Bar', 4999, 3);
    await sellable(core, 'Salted Peanuts', 3000, 2);
    await page.evaluate(() => localStorage.setItem('poster_prefs', JSON.stringify({ discount: 150, lang: 'en' })));
    await page.reload();
    await openPosters();
    await contains(page.locator('[data-poster="top_sellers"]'), reportsEn.posterType_top_sellers);
    await page.getByRole('button', { name: reportsEn.posterSettings }).click();
    await visible(page.getByText(reportsEn.posterDiscount.replace('{pct}', '0')));
    expect(await page.locator('input[type="range"]').inputValue()).toBe('0');
    expect(errors).toEqual([]);
  });

  it('opens WhatsApp with the caption when the clipboard refuses the picture', async () => {
    await page.evaluate(() => {
      navigator.clipboard.write = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
    });
    const card = page.locator('[data-poster="top_sellers"]');
    await card.getByRole('button', { name: 'WhatsApp', exact: true }).click();
    await noteShown(page, reportsEn.posterSaveHint, { exact: true });
    await eventually('the chat link opened', async () => chats.length > 0, async () => JSON.stringify(chats));
    expect(chats[0].startsWith('https://wa.me/?text=')).toBe(true);
    const caption = decodeURIComponent(chats[0].slice('https://wa.me/?text='.length));
    expect(caption).toContain('Masala Chips');
  });

  it('saves one poster as a picture in Documents', async () => {
    await page.locator('[data-poster="top_sellers"]').getByRole('button', { name: reportsEn.posterSave }).click();
    const saved = await noteShown(page, catalogEn.exportedTo.replace(' {path}', ''));
    expect(saved).toMatch(/Tavrelon[\\/]Posters[\\/]Tavrelon_Offer_\d+\.jpg/);
    expect(readdirSync(join(docs, 'Tavrelon', 'Posters')).filter((f) => /^Tavrelon_Offer_\d+\.jpg$/.test(f))).toHaveLength(1);
    expect(errors).toEqual([]);
  });

  it('draws the posters grid whole in both languages', async () => {
    for (const lang of ['en', 'hi'] as const) {
      await setLang(page, lang);
      await openPosters(lang);
      await page.getByRole('button', { name: (lang === 'en' ? reportsEn : reportsHi).posterSettings }).click();
      await settled(page);
      await shots(page, `posters-${lang}`);
    }
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });
});
