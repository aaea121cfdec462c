// A GST-registered clothing shop's first days on the real core: the usual GST
// rate asked once, A4 label sheets without a label printer, a tag scanned into
// a purchase bill and a phone typed into the counter's customer search at
// scanner speed while the core answers slowly, "10%" in the bill discount,
// the key of "Paid now" on an udhaar bill, and loyalty switched on from its
// banner. Each changed screen is looked at in English and Hindi at both sizes.
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
import { launchBrowser, printsAsked, setLang, shots, startScreenGone, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { signUp } from './lib/signup';
import { en as frameEn, hi as frameHi } from './lib/texts';
import { billingEn, billingHi } from '../web/billing/dict';
import { catalogEn, catalogHi } from '../web/catalog/dict';
import { labelsEn, labelsHi } from '../web/labels/dict';
import { loyaltyEn } from '../web/loyalty/dict';
import { suppliersEn } from '../web/suppliers/dict';

const EN: Record<string, string> = { ...frameEn, ...billingEn, ...catalogEn, ...labelsEn, ...suppliersEn };
const HI: Record<string, string> = { ...frameHi, ...billingHi, ...catalogHi, ...labelsHi };
const KURTA_TAG = '2097575552285';

// A loaded shop PC: the core's searches answer late, well after a scanner's Enter.
const SLOW_MS = 400;
const slowed = (context: BrowserContext, cmd: string) =>
  context.route(`**/ipc/${cmd}`, async (route) => {
    await new Promise((done) => setTimeout(done, SLOW_MS));
    await route.continue();
  });

/** Every key of `text`, then Enter, with no wait between them, as a scanner sends them. */
async function scanSpeed(page: Page, text: string): Promise<void> {
  await page.keyboard.type(text, { delay: 0 });
  await page.keyboard.press('Enter');
}

// A label's name is cut to the label on purpose.
const LABEL_CUT = { mayCut: ['.label-card *'] };

const notesSeen = (page: Page) => page.evaluate(() => (window as unknown as { __notesSeen: string[] }).__notesSeen.slice());

async function seed(core: RunningCore): Promise<void> {
  const product = (name: string, variant: string, barcode: string, rupees: number) => ipcOk(core, 'save_product', {
    product: {
      id: null, name, variant, category: 'Kurta', barcode, sku: '', unit: 'Pcs', pricePaise: rupees * 100, mrpPaise: 0,
      purchasePricePaise: 45000, gstRate: 5, hsn: '', loose: false, trackStock: true, stock: 6, minStockAlert: 0, discount: 0, quickItem: false,
    },
  });
  await product('Cotton Kurta SK-101', 'S / Blue', KURTA_TAG, 1598);
  await product('Cotton Kurta SK-101', 'M / Blue', '2097575552292', 1598);
  // More goods whose names and codes share the scanned tag's first digits.
  for (let i = 0; i < 40; i++) await product(`Dupatta ${i + 1}`, '', `20975755${String(10000 + i)}`, 299);
  await ipcOk(core, 'save_style', {
    style: {
      id: null, name: 'Linen Shirt', designNo: 'LS-7', brand: '', category: 'Shirt', season: '', sizes: ['M', 'L'], colors: ['White'],
      pricePaise: 129900, mrpPaise: 149900, purchasePricePaise: 80000, gstRate: null, hsn: '',
    },
  });
  for (const [name, phone] of [['Kavita Agarwal', '9828011111'], ['Ravi Mehta', '9828022222']]) await ipcOk(core, 'add_customer', { name, phone });
  await ipcOk(core, 'save_supplier', {
    supplier: { id: null, name: 'Jaipur Prints', contactPerson: '', phone: '', gstin: '', address: '', category: '', creditDays: 0, openingPaise: 0, notes: '' },
  });
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe('a GST clothing shop on the real core', () => {
  // A PC without a printing service, so no label printer can be chosen.
  const real = withRealCore({ env: { CUPS_SERVER: join(tmpdir(), 'tavrelon-no-cups', 'cups.sock') } });
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const nav = (name: string) => page.locator('nav').getByRole('button', { name }).click();
  const dialog = (name: string) => page.getByRole('dialog', { name });

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, {
      prepare: async (c) => {
        await slowed(c, 'search_products');
        await slowed(c, 'search_customers');
      },
    }));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('asks a GST shop its usual rate in the wizard, and names a 0 % default as no GST', async () => {
    const { core } = real;
    await page.goto(core.url);
    await page.getByRole('button', { name: 'English' }).click();
    await signUp(page, '98765 43210', 'counter1');
    await page.getByRole('heading', { name: EN.obShopTitle }).waitFor();
    const fillShop = async (d: Record<string, string>) => {
      await page.getByRole('radio', { name: d.obKindClothes }).click();
      await page.locator('input[name=shop-name]').fill('Kavya Fashions');
      await page.locator('input[name=shop-phone]').fill('9812345678');
      await page.getByRole('switch', { name: d.obGst }).click();
      await page.locator('input[name=shop-gstin]').fill('07AAACS1234F1ZU');
    };
    await fillShop(EN);
    const save = page.getByRole('button', { name: EN.obSaveShop });
    const rates = page.getByRole('radiogroup', { name: EN.obGstRate });
    // No rate stands chosen: a GST shop picks one before the step saves.
    await visible(rates);
    await hasCount(rates.getByRole('radio', { checked: true }), 0);
    expect(await save.isDisabled()).toBe(true);
    await shots(page, 'fashion-wizard-rate-en');
    await setLang(page, 'hi');
    await fillShop(HI);
    await visible(page.getByRole('radiogroup', { name: HI.obGstRate }));
    await shots(page, 'fashion-wizard-rate-hi');
    await setLang(page, 'en');
    await fillShop(EN);
    await rates.getByRole('radio', { name: '5%', exact: true }).click();
    await save.click();
    await expect.poll(async () => (await ipcOk(core, 'shop_info')).gstDefaultRate).toBe(5);
    await ipcOk(core, 'finish_setup');
    await seed(core);
    await page.reload();
    await startScreenGone(page);

    // A design left on the shop's default says the rate it stands for.
    await nav(EN.navProducts);
    await page.getByRole('tab', { name: EN.tabStyles }).click();
    await page.getByRole('button', { name: EN.addStyle, exact: true }).first().click();
    const editor = page.getByRole('dialog').first();
    await visible(editor.getByRole('button', { name: 'Shop default (5%)' }));
    // A clothes shop's hints, not a grocery's.
    await visible(editor.getByPlaceholder(EN.cCategoryHint));
    await hasCount(editor.getByPlaceholder(EN.fCategoryHint), 0);
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);

    // A GST shop whose usual rate is 0 % is told it means no GST.
    const shop = await ipcOk(core, 'shop_info');
    const form = { name: shop.name, address: shop.address, phone: shop.phone, gstin: shop.gstin, gstType: 'REGULAR', gstExclusive: false, roundOff: true };
    await ipcOk(core, 'update_shop', { form: { ...form, gstDefaultRate: 0 } });
    await page.reload();
    await startScreenGone(page);
    await nav(EN.navProducts);
    await page.getByRole('tab', { name: EN.tabStyles }).click();
    await page.getByRole('button', { name: EN.addStyle, exact: true }).first().click();
    await visible(page.getByRole('dialog').first().getByRole('button', { name: EN.gstDefaultNone }));
    await hasCount(page.getByRole('button', { name: 'Shop default (0%)', exact: true }), 0);
    await shots(page, 'fashion-design-default-none-en');
    await page.keyboard.press('Escape');
    await ipcOk(core, 'update_shop', { form: { ...form, gstDefaultRate: 5 } });
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('prints A4 label sheets with no label printer, from the toolbar, a row, a design and a stock-in by size', async () => {
    await page.reload();
    await startScreenGone(page);
    await nav(EN.navProducts);
    const studio = dialog(EN.studioLabelStudio);
    const sheetTarget = studio.getByRole('button', { name: /^A4 sheet 40/ });

    // The toolbar opens the studio with nothing picked; A4 sheets print through the browser.
    await page.getByRole('button', { name: EN.labelStudio, exact: true }).click();
    await visible(sheetTarget);
    await studio.getByRole('button', { name: EN.labelAll, exact: true }).click();
    await studio.getByRole('checkbox', { name: 'Cotton Kurta SK-101 S / Blue' }).check();
    await sheetTarget.click();
    const printed = await printsAsked(page);
    await studio.getByRole('button', { name: 'Print 1 label', exact: true }).click();
    await expect.poll(() => printsAsked(page)).toBe(printed + 1);
    await page.keyboard.press('Escape');
    await hasCount(studio, 0);

    // A row's Labels: the studio with that product picked.
    await page.getByRole('row').filter({ hasText: 'M / Blue' }).getByRole('button', { name: EN.labels, exact: true }).click();
    await expect.poll(() => studio.getByRole('checkbox', { name: 'Cotton Kurta SK-101 M / Blue' }).isChecked()).toBe(true);
    await page.keyboard.press('Escape');
    await hasCount(studio, 0);

    // A design's labels without a printer: A4 sheets, with each size's copies.
    await page.getByRole('tab', { name: EN.tabStyles }).click();
    const shirt = page.getByRole('row').filter({ hasText: 'Linen Shirt' });
    await shirt.getByRole('button', { name: EN.gridStockIn }).click();
    const grid = dialog(EN.gridStockTitle);
    await focused(grid.getByRole('textbox').first());
    await page.keyboard.type('3');
    await grid.getByRole('button', { name: /Save/ }).click();
    const roll = dialog(EN.printLabels);
    await visible(roll.getByText(EN.labelNoPrinter));
    await shots(page, 'fashion-roll-labels-en');
    await roll.getByRole('button', { name: EN.labelA4Sheets }).click();
    await visible(studio);
    await contains(studio, '1 products · 3 labels');
    // The studio's list fills in after it opens and can move its buttons: a
    // click meanwhile may land beside the one it aimed at.
    await visible(studio.getByRole('checkbox', { name: /^Linen Shirt/ }).first());
    await studio.getByRole('button', { name: 'Print 3 labels' }).click();
    await expect.poll(() => printsAsked(page)).toBe(printed + 2);
    await shots(page, 'fashion-studio-en', LABEL_CUT);
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);

    await setLang(page, 'hi');
    await nav(HI.navProducts);
    await page.getByRole('tab', { name: HI.tabStyles }).click();
    await page.getByRole('row').filter({ hasText: 'Linen Shirt' }).getByRole('button', { name: HI.labels, exact: true }).click();
    await visible(dialog(HI.printLabels).getByRole('button', { name: HI.labelA4Sheets }));
    await shots(page, 'fashion-roll-labels-hi');
    await dialog(HI.printLabels).getByRole('button', { name: HI.labelA4Sheets }).click();
    await visible(dialog(HI.studioLabelStudio));
    await shots(page, 'fashion-studio-hi', LABEL_CUT);
    await page.keyboard.press('Escape');
    await setLang(page, 'en');
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('adds the scanned product to a purchase bill, though the search answers after the scan', async () => {
    await nav(EN.navSuppliers);
    await page.getByRole('button', { name: /Jaipur Prints/ }).first().click();
    await page.getByRole('button', { name: EN.newPurchase, exact: true }).click();
    const entry = dialog(EN.newPurchase);
    const itemSearch = entry.getByLabel(EN.addItemToPurchase);
    await itemSearch.focus();
    await scanSpeed(page, KURTA_TAG);
    const line = entry.getByTestId('purchase-line');
    await hasCount(line, 1);
    await contains(line, 'Cotton Kurta SK-101 S / Blue');
    await hasCount(line.getByText(EN.purchaseNotInProducts), 0);
    expect(await entry.getByLabel('GST % 1').inputValue()).toBe('5');
    await focused(entry.getByLabel(`${EN.colQty} 1`));
    await page.keyboard.press('Escape');
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('puts the typed customer on the bill, or opens the new-customer form with the number, at scanner speed', async () => {
    await nav(EN.navBilling);
    const picker = dialog(EN.keyCustomers);
    const open = async () => {
      await page.locator('input[data-scan-target]').first().focus();
      await page.keyboard.press('F2');
      // The list for the empty box has come, as on a counter where the shopkeeper looks at it.
      await visible(picker.getByRole('button', { name: /Kavita Agarwal/ }));
    };
    await open();
    // The phone of the customer who is not first on the list the box showed.
    const first = await picker.getByRole('button', { name: /Kavita Agarwal|Ravi Mehta/ }).first().innerText();
    const [typed, other] = first.includes('Kavita') ? [['Ravi Mehta', '9828022222'], 'Kavita Agarwal'] : [['Kavita Agarwal', '9828011111'], 'Ravi Mehta'];
    await scanSpeed(page, typed[1]);
    await hasCount(picker, 0);
    await visible(page.getByText(typed[0]));
    await hasCount(page.getByText(other), 0);
    await page.getByRole('button', { name: EN.removeCustomer }).click();

    await open();
    await scanSpeed(page, '9828077777');
    await visible(dialog(EN.newCustomer));
    expect(await dialog(EN.newCustomer).getByLabel(EN.mobile).inputValue()).toMatch(/^98280\s?77777$/);
    expect((await notesSeen(page)).filter((n) => n.includes('9828077777'))).toEqual([]);
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);
    await hasCount(page.getByText('Kavita Agarwal'), 0);
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('reads "10%" in the bill discount as percent, and gives "Paid now" of an udhaar bill the cash box key', async () => {
    const scan = page.locator('input[data-scan-target]').first();
    await scan.focus();
    await page.keyboard.type(KURTA_TAG);
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 1);
    await page.keyboard.press('F8');
    await page.keyboard.type('10%');
    await page.keyboard.press('Enter');
    // ₹1,598 less ₹159.80, rounded to the rupee.
    await contains(page.getByTestId('bill-summary'), '159.80');
    await contains(page.getByTestId('to-pay'), '₹1,438');

    await page.keyboard.press('F2');
    await visible(dialog(EN.keyCustomers).getByRole('button', { name: /Kavita Agarwal/ }));
    await page.keyboard.type('Kavita');
    await expect.poll(() => dialog(EN.keyCustomers).getByRole('button').filter({ hasText: 'Ravi Mehta' }).count()).toBe(0);
    await page.keyboard.press('Enter');
    await hasCount(page.getByRole('dialog'), 0);
    await page.keyboard.press('Alt+H');
    const paid = page.getByLabel(EN.paidNow, { exact: true });
    await visible(paid);
    await contains(page.getByTestId('payment'), 'Alt+R');
    await page.keyboard.press('Alt+R');
    await focused(paid);
    await page.keyboard.type('500');
    await contains(page.getByTestId('payment'), `${EN.onUdhaar} ₹938`);
    await shots(page, 'fashion-paid-now-en');
    await setLang(page, 'hi');
    await visible(page.getByLabel(HI.paidNow, { exact: true }));
    await shots(page, 'fashion-paid-now-hi');
    await setLang(page, 'en');
    expect(errors, errors.join('\n')).toEqual([]);
  });

  it('switches loyalty on from the banner of the Grow screen', async () => {
    const { core } = real;
    expect((await ipcOk(core, 'loyalty_settings')).enabled).toBe(false);
    await nav(EN.navLoyalty);
    await page.getByTestId('grow-hub').getByRole('tab', { name: new RegExp(`^${frameEn.growTabLoyalty}`) }).click();
    await page.getByTestId('loyalty-screen').getByRole('button', { name: loyaltyEn.loySwitchOn, exact: true }).click();
    await expect.poll(async () => (await ipcOk(core, 'loyalty_settings')).enabled).toBe(true);
    const settings = page.getByTestId('loyalty-settings');
    expect(await settings.getByRole('switch', { name: loyaltyEn.loyaltyOn }).getAttribute('aria-checked')).toBe('true');
    await hasCount(page.getByText(loyaltyEn.loyOffBanner), 0);
    expect(errors, errors.join('\n')).toEqual([]);
  });
  it('says a saved design in its drawer, clear of "Stock in by size", saves a stock-in by Ctrl+Enter from its note, and keeps a tile\'s variant whole', async () => {
    for (const [lang, d] of [['en', EN], ['hi', HI]] as const) {
      await setLang(page, lang);
      await startScreenGone(page);
      await nav(d.navProducts);
      await page.getByRole('tab', { name: d.tabStyles }).click();
      await page.getByRole('row').filter({ hasText: 'Linen Shirt' }).getByRole('button', { name: d.edit, exact: true }).click();
      const drawer = page.getByRole('dialog').first();
      const stockIn = drawer.getByRole('button', { name: d.gridStockIn });
      await visible(stockIn);
      await drawer.getByRole('button', { name: new RegExp(`^${d.save}`) }).click();
      await visible(drawer.getByRole('status'));
      // Nothing sits over the button the shopkeeper presses next.
      const clear = await stockIn.evaluate((b) => {
        const r = b.getBoundingClientRect();
        return [[0.5, 0.5], [0.1, 0.5], [0.9, 0.5]].every(([x, y]) => b.contains(document.elementFromPoint(r.left + r.width * x, r.top + r.height * y)));
      });
      expect([lang, clear]).toEqual([lang, true]);
      await shots(page, `fashion-design-saved-${lang}`);
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);
    }
    await setLang(page, 'en');
    await startScreenGone(page);
    await nav(EN.navProducts);
    await page.getByRole('tab', { name: EN.tabStyles }).click();
    await page.getByRole('row').filter({ hasText: 'Linen Shirt' }).getByRole('button', { name: EN.gridStockIn }).click();
    const grid = dialog(EN.gridStockTitle);
    await focused(grid.getByRole('textbox').first());
    await page.keyboard.type('2');
    await grid.getByLabel(EN.stockNote).fill('Arrived by courier');
    await page.keyboard.press('Control+Enter');
    await hasCount(grid, 0);
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);

    await nav(EN.navBilling);
    // With no favourites the empty list offers "All items" too; the tab is the first.
    await page.getByRole('button', { name: EN.allItems, exact: true }).first().click();
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      const tile = page.locator('[title="Cotton Kurta SK-101 · S / Blue"]').first();
      await visible(tile);
      const lines = await tile.evaluate((el) => {
        const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          if (!n.textContent?.includes('S / Blue')) continue;
          const range = document.createRange();
          range.selectNodeContents(n);
          return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
        }
        return 0;
      });
      expect([size.width, lines]).toEqual([size.width, 1]);
    }
    await page.setViewportSize({ width: 1366, height: 768 });
    expect(errors, errors.join('\n')).toEqual([]);
  });
});
