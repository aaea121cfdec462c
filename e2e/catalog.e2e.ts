// The catalogue screens on the real core, as a shopkeeper uses them, in both
// languages at the shop width and the smallest window: a product made,
// changed, stocked and removed through the screens (each step in the
// movement log), a pasted list imported, and a clothing shop's design
// stocked by size. Every screenshot fails when something runs out of its box.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, visible } from './lib/assert';
import { holdClock, launchBrowser, screenshot, settled, watchedPage } from './lib/browser';
import { ipc, withRealCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en as frameEn, hi as frameHi } from './lib/texts';
import { catalogEn, catalogHi } from '../web/catalog/dict';
import { billingEn, billingHi } from '../web/billing/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const SIZES = [{ width: 1366, height: 768 }, { width: 1200, height: 680 }];

/** Screenshots at both window sizes. */
async function shots(page: Page, name: string): Promise<void> {
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await settled(page);
    await screenshot(page, `${name}-${size.width}`);
  }
}

const fill = (s: string, v: Record<string, string | number>) => Object.entries(v).reduce((a, [k, x]) => a.replace(`{${k}}`, String(x)), s);

for (const lang of ['en', 'hi'] as const) {
  const d = { ...(lang === 'en' ? frameEn : frameHi), ...(lang === 'en' ? catalogEn : catalogHi) };
  // The unit in the screen's language.
  const pcs = (lang === 'en' ? billingEn : billingHi).unitPcs;

  describe(`catalogue screens on the real core (${lang})`, () => {
    const real = withRealCore();
    let context: BrowserContext;
    let page: Page;
    let errors: string[];
    beforeAll(async () => {
      ({ context, page, errors } = await watchedPage(browser, { viewport: SIZES[0] }));
    });
    afterAll(async () => {
      await context?.close();
    });

    const products = () => page.locator('nav').getByRole('button', { name: d.navProducts });
    const drawer = () => page.getByRole('dialog').first();

    it('makes, changes, stocks and removes a product through the screens, each step in the movement log', async () => {
      const { core } = real;
      await openNewShop(page, core.url);
      await page.locator('nav [aria-current="page"]').waitFor();
      if (lang === 'hi') {
        await page.evaluate(() => {
          const s = JSON.parse(localStorage.getItem('tv.settings') ?? '{}');
          localStorage.setItem('tv.settings', JSON.stringify({ ...s, lang: 'hi', langChosen: true }));
        });
        await page.reload();
      }
      await products().click();
      await visible(page.getByText(d.noProducts));
      await shots(page, `catalog-empty-${lang}`);

      // New product with an opening stock.
      await page.getByRole('button', { name: d.addProduct, exact: true }).first().click();
      await visible(page.getByRole('dialog', { name: d.newProduct }));
      await page.getByLabel(d.fName).fill('Tata Salt');
      await page.getByLabel(d.fVariant).fill('1 kg');
      await page.getByLabel(d.fCategory).fill('Grocery');
      await page.getByLabel(d.fSellingPrice).fill('28');
      await page.getByLabel(d.fMrp).fill('30');
      await page.getByLabel(d.fOpeningStock).fill('10');
      await shots(page, `catalog-editor-new-${lang}`);
      // A name of blanks is refused in the footer; nothing is sent.
      await page.getByLabel(d.fName).fill('   ');
      await page.keyboard.press('Control+s');
      // Shown as a sentence: a capital letter first.
      await contains(drawer(), d.fNameHint.charAt(0).toUpperCase() + d.fNameHint.slice(1));
      await page.getByLabel(d.fName).fill('Tata Salt');
      await page.keyboard.press('Control+s');
      await hasCount(page.getByRole('dialog'), 0);
      const row = page.getByRole('row').filter({ hasText: 'Tata Salt' });
      await contains(row, '₹28');
      await contains(row, `10 ${pcs}`);
      const listed = await ipc(core, 'list_products', { filter: { query: 'Tata', category: '', lowStock: false, offset: 0, limit: 5 } });
      const id = (listed.body as { rows: { id: number }[] }).rows[0].id;
      await shots(page, `catalog-list-${lang}`);

      // Edit: the price goes up.
      await row.getByRole('button', { name: d.edit, exact: true }).click();
      await visible(page.getByRole('dialog', { name: d.editProduct }));
      await expect.poll(() => page.getByLabel(d.fSellingPrice).inputValue()).toBe('28');
      await page.getByLabel(d.fSellingPrice).fill('29');
      await shots(page, `catalog-editor-edit-${lang}`);
      await page.getByRole('button', { name: new RegExp(`^${d.save}`) }).click();
      await hasCount(page.getByRole('dialog'), 0);
      await contains(row, '₹29');

      // Stock: 5 arrived; the preview shows 15 before saving.
      await row.getByRole('button', { name: d.stockIn, exact: true }).click();
      const stock = page.getByRole('dialog', { name: d.stockTitle });
      await visible(stock);
      await page.keyboard.type('5');
      await contains(stock.getByTestId('stock-after'), '15');
      await shots(page, `catalog-stock-${lang}`);
      await page.keyboard.press('Enter');
      await hasCount(page.getByRole('dialog'), 0);
      await contains(row, `15 ${pcs}`);

      // Stock history: the opening stock and the goods arrived.
      await row.getByRole('button', { name: d.stockHistory }).click();
      const history = page.getByRole('dialog', { name: fill(d.stockHistoryOf, { name: 'Tata Salt 1 kg' }) });
      await hasCount(history.getByTestId('movement'), 2);
      await shots(page, `catalog-history-${lang}`);
      await page.keyboard.press('Escape');

      // Labels for the row: the label studio, with the row picked for A4 sheets or the label printer.
      await row.getByRole('button', { name: d.labels, exact: true }).click();
      const labels = page.getByRole('dialog', { name: d.labelStudio });
      await visible(labels);
      await expect.poll(() => labels.getByRole('checkbox', { name: 'Tata Salt 1 kg' }).isChecked()).toBe(true);
      await shots(page, `catalog-labels-${lang}`);
      await page.keyboard.press('Escape');
      await hasCount(labels, 0);

      // Remove through the editor; Escape while the question is open closes only the question.
      await row.click();
      await visible(page.getByRole('dialog', { name: d.editProduct }));
      await page.getByRole('button', { name: d.removeProduct, exact: true }).click();
      const ask = page.getByRole('dialog', { name: fill(d.removeConfirm, { name: 'Tata Salt' }) });
      await visible(ask);
      await shots(page, `catalog-remove-${lang}`);
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 1);
      await page.getByRole('button', { name: d.removeProduct, exact: true }).click();
      await ask.getByRole('button', { name: d.yesRemove, exact: true }).click();
      await hasCount(page.getByRole('dialog'), 0);
      await visible(page.getByText(d.noProducts));

      // The movement log keeps the removed item's stock changes, and the audit its whole life.
      const moves = await ipc(core, 'stock_history', { itemId: id });
      expect((moves.body as { change: number }[]).map((m) => m.change).sort()).toEqual([10, 5].sort());
      const audit = await ipc(core, 'audit_log', { limit: 50, offset: 0 });
      const actions = (audit.body as { action: string; entityId: number | null }[]).filter((a) => a.entityId === id).map((a) => a.action);
      for (const a of ['item.create', 'item.update', 'item.stock', 'item.delete']) expect(actions).toContain(a);
      expect(errors).toEqual([]);
    });

    it('keeps a price typed the moment the editor has drawn in the price field', async () => {
      const { core } = real;
      const product = {
        id: null, name: 'Tata Tea', variant: '', category: 'Grocery', barcode: '', sku: '', unit: 'Pcs', pricePaise: 12000, mrpPaise: 12000,
        purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: false, stock: 0, minStockAlert: 0, discount: 0, quickItem: false,
      };
      expect((await ipc(core, 'save_product', { product })).ok).toBe(true);
      await page.clock.install();
      await page.reload();
      await products().click();
      const row = page.getByRole('row').filter({ hasText: 'Tata Tea' });
      await visible(row);
      // The page's frames held from the click on: whatever the editor would do a frame after drawing comes after the keys.
      await holdClock(page);
      try {
        await row.getByRole('button', { name: d.edit, exact: true }).click();
        const price = page.getByLabel(d.fSellingPrice);
        await expect.poll(() => price.inputValue()).toBe('120');
        await price.click();
        await page.clock.runFor(100);
        await page.keyboard.press('Control+a');
        await page.keyboard.type('115');
        expect([await page.getByLabel(d.fName).inputValue(), await price.inputValue()]).toEqual(['Tata Tea', '115']);
      } finally {
        await page.clock.resume();
      }
      await page.getByRole('button', { name: new RegExp(`^${d.save}`) }).click();
      await hasCount(page.getByRole('dialog'), 0);
      await contains(row, '₹115');
      expect(errors).toEqual([]);
    });

    it('keeps many category chips in their own row, clear of the sort and the buttons beside it', async () => {
      const { core } = real;
      const categories = ['Atta & Flour', 'Biscuits', 'Cold Drinks', 'Dairy', 'Dry Fruits', 'Household', 'Masala', 'Personal Care', 'Pooja Items', 'Snacks'];
      for (const [i, category] of categories.entries()) {
        const product = {
          id: null, name: `Item ${i}`, variant: '', category, barcode: '', sku: '', unit: 'Pcs', pricePaise: 1000, mrpPaise: 1000,
          purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 1, minStockAlert: 5, discount: 0, quickItem: false,
        };
        expect((await ipc(core, 'save_product', { product })).ok).toBe(true);
      }
      await page.reload();
      await products().click();
      const sort = page.getByLabel(d.sortBy, { exact: true });
      await visible(page.getByRole('button', { name: categories[0], exact: true }));
      for (const size of SIZES) {
        await page.setViewportSize(size);
        await settled(page);
        // A chip shows whole or not at all (one scrolled away), and never
        // reaches the sort or the buttons at the row's end.
        const clash = await sort.evaluate((select) => {
          const row = select.closest('label')!.parentElement!;
          const controls = [...row.children].filter((c) => !c.querySelector('[aria-pressed]')).map((c) => c.getBoundingClientRect());
          const out: string[] = [];
          for (const chip of row.querySelectorAll<HTMLElement>('[aria-pressed]')) {
            const r = chip.getBoundingClientRect();
            let [left, right, top, bottom] = [r.left, r.right, r.top, r.bottom];
            for (let box = chip.parentElement; box && box !== row.parentElement; box = box.parentElement) {
              if (getComputedStyle(box).overflow === 'visible') continue;
              const b = box.getBoundingClientRect();
              [left, right, top, bottom] = [Math.max(left, b.left), Math.min(right, b.right), Math.max(top, b.top), Math.min(bottom, b.bottom)];
            }
            if (right - left < 1 || bottom - top < 1) continue;
            if (right - left < r.width - 1 || bottom - top < r.height - 1) out.push(`cut: ${chip.innerText}`);
            for (const c of controls) if (left < c.right && right > c.left && top < c.bottom && bottom > c.top) out.push(`under: ${chip.innerText}`);
          }
          return out;
        });
        expect([size.width, clash]).toEqual([size.width, []]);
        await sort.click({ trial: true });
        await screenshot(page, `catalog-categories-${lang}-${size.width}`);
      }
      await page.setViewportSize(SIZES[0]);
      expect(errors).toEqual([]);
    });

    it('imports the placeholder list pasted as text: Item, Number 1, Number 2 with the price in Number 2', async () => {
      await page.setViewportSize(SIZES[0]);
      await page.getByRole('button', { name: d.importExcel, exact: true }).first().click();
      const dialog = page.getByRole('dialog', { name: d.importTitle });
      await visible(dialog);
      await shots(page, `catalog-import-pick-${lang}`);
      await dialog.getByRole('button', { name: new RegExp(d.pasteList) }).click();
      const area = dialog.getByRole('textbox', { name: d.pasteList });
      const placeholder = await area.getAttribute('placeholder');
      await area.fill(placeholder ?? '');
      await shots(page, `catalog-import-paste-${lang}`);
      await dialog.getByRole('button', { name: d.pasteRead, exact: true }).click();
      await visible(dialog.getByText(d.importColumns));
      const heads = await dialog.locator('thead th').allInnerTexts();
      expect(heads.map((h) => h.replace(/\s+/g, ''))).toEqual(
        [[d.fName, 'Item'], [d.fPurchasePrice, 'Number 1'], [d.fSellingPrice, 'Number 2']].map((p) => p.join('').replace(/\s+/g, '')),
      );
      expect(await dialog.getByLabel(d.fSellingPrice).locator('option:checked').innerText()).toBe('Number 2');
      await shots(page, `catalog-import-map-${lang}`);
      await dialog.getByRole('button', { name: fill(d.reviewNext, { n: 3 }) }).click();
      await hasCount(dialog.getByTestId('review-row'), 3);
      await shots(page, `catalog-import-review-${lang}`);
      await dialog.getByRole('button', { name: fill(d.importStart, { n: 3 }) }).click();
      await visible(dialog.getByText(d.importDone));
      await shots(page, `catalog-import-done-${lang}`);
      await dialog.getByRole('button', { name: d.done, exact: true }).click();
      const surf = page.getByRole('row').filter({ hasText: 'Surf Excel 1 kg' });
      await contains(surf, '₹120');
      const got = await ipc(real.core, 'list_products', { filter: { query: 'Surf', category: '', lowStock: false, offset: 0, limit: 5 } });
      const id = (got.body as { rows: { id: number }[] }).rows[0].id;
      const form = await ipc(real.core, 'get_product', { id });
      expect(form.body).toMatchObject({ pricePaise: 12000, purchasePricePaise: 11000 });
      expect(errors).toEqual([]);
    });

    it('stocks a clothing design by size and offers labels for what came', async () => {
      const { core } = real;
      const set = await ipc(core, 'set_business_profile', { kind: 'clothes', modulesOn: [], modulesOff: [] });
      expect(set.ok, JSON.stringify(set.body)).toBe(true);
      await page.reload();
      await products().click();
      await page.getByRole('tab', { name: d.tabStyles }).click();
      await visible(page.getByText(d.noStyles));
      await shots(page, `catalog-styles-empty-${lang}`);
      await page.getByRole('button', { name: d.addStyle, exact: true }).first().click();
      await visible(page.getByRole('dialog', { name: d.newStyle }));
      // The title turns to "Edit design" once saved.
      const editor = page.getByRole('dialog').first();
      await editor.getByLabel(d.sName).fill('Cotton Shirt');
      await editor.getByLabel(d.sDesignNo).fill('CS-104');
      await editor.getByLabel(d.fSellingPrice).fill('899');
      await editor.getByRole('textbox', { name: d.sAddSize }).fill('S, M');
      await page.keyboard.press('Enter');
      await editor.getByRole('button', { name: 'Black', exact: true }).click();
      await contains(editor, fill(d.sGridHint, { n: 2 }));
      await shots(page, `catalog-style-editor-${lang}`);
      await page.keyboard.press('Control+s');
      await contains(editor, d.sGridSaved);
      await editor.getByRole('button', { name: d.gridStockIn, exact: true }).click();
      const grid = page.getByRole('dialog', { name: d.gridStockTitle });
      await visible(grid);
      // The cells come after the design is read; a key typed before that is lost.
      await focused(grid.getByRole('textbox').first());
      await page.keyboard.type('4');
      await contains(grid.getByTestId('grid-total'), fill(d.gridTotal, { n: 4 }));
      await shots(page, `catalog-grid-stock-${lang}`);
      await page.keyboard.press('Control+Enter');
      const labels = page.getByRole('dialog', { name: d.printLabels });
      await visible(labels);
      expect(await labels.getByRole('textbox').inputValue()).toBe('4');
      await shots(page, `catalog-style-labels-${lang}`);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);
      await contains(page.getByRole('row').filter({ hasText: 'Cotton Shirt' }), '4');
      await shots(page, `catalog-styles-list-${lang}`);

      await page.getByRole('tab', { name: d.tabProducts }).click();
      await page.getByRole('button', { name: d.addProduct, exact: true }).first().click();
      await visible(page.getByRole('dialog', { name: d.cNewItem }));
      await shots(page, `catalog-clothing-editor-${lang}`);
      await page.keyboard.press('Escape');
      expect(errors).toEqual([]);
    });
  });
}
