// The reports screen on the real core, as a new shop owner meets it: bills
// by cash, UPI and udhaar with a return; the overview's figures; the P&L of
// this month with a loss item; a price fixed from stock and profit; the
// export's files and notice; business tips; the counter's today chip; and
// every tab drawn whole in both languages at the shop's window sizes.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, hasCount, noteShown, visible } from './lib/assert';
import { launchBrowser, setLang, settled, shots, watchedPage } from './lib/browser';
import { ipc, ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { reportsEn, reportsHi } from '../web/reports/dict';
import { billsEn } from '../web/bills/dict';
import { billingEn } from '../web/billing/dict';
import { en as coreEn } from '../web/core/dict';
import { startOfDay } from '../web/core/days';
import { money } from '../web/reports/rules';
import { formatMoney } from '../web/core/money';
import { checkNotice, noticeText } from '../web/core/notices';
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

interface Item { id: number; name: string; price: number }

async function product(core: RunningCore, name: string, pricePaise: number, costPaise: number, mrpPaise = pricePaise): Promise<Item> {
  const p = await ipcOk(core, 'save_product', {
    product: {
      id: null, name, variant: '', category: 'Grocery', barcode: '', sku: '', unit: 'Pcs', pricePaise, mrpPaise,
      purchasePricePaise: costPaise, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 20, minStockAlert: 2,
      discount: 0, quickItem: false,
    },
  });
  return { id: p.id as number, name, price: pricePaise };
}

async function sale(core: RunningCore, item: Item, qty: number, mode: string, customerId: number | null = null, billDate?: number): Promise<number> {
  const total = item.price * qty;
  const bill = await ipcOk(core, 'save_bill', {
    draft: {
      customerId, lines: [{ productId: item.id, name: item.name, variant: '', pricePaise: item.price, qty, discount: 0, discountType: 'FIXED', totalPaise: total }],
      subtotalPaise: total, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: total,
      paymentMode: mode, cashGivenPaise: mode === 'CASH' ? total : 0, gstLines: [],
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '', ...(billDate ? { billDate } : {}) },
    },
  });
  return bill.id as number;
}

const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true });

describe('the reports screen on the real core', () => {
  const real = withRealCore({ env: { TAVRELON_DOCUMENTS_DIR: docs } });
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const asked: string[] = [];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
    page.on('request', (r) => {
      const m = /\/ipc\/([a-z_]+)$/.exec(new URL(r.url()).pathname);
      if (m) asked.push(m[1]);
    });
  });
  afterAll(async () => {
    await context?.close();
  });

  it('shows the day on the overview and saves it to Excel', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    const rice = await product(core, 'Basmati Rice', 12000, 9000);
    const oil = await product(core, 'Mustard Oil', 20000, 21000, 26000); // sold below cost, MRP ₹260
    const soap = await product(core, 'Neem Soap', 4000, 2500);
    const meena = await ipcOk(core, 'add_customer', { name: 'Meena', phone: '9988776655' });
    const cash = await sale(core, rice, 2, 'CASH');
    await sale(core, oil, 1, 'UPI');
    await sale(core, soap, 3, 'UDHAAR', meena.id as number);
    const source = await ipcOk(core, 'return_source', { billId: cash });
    const line = (source.lines as { itemId: number }[])[0];
    await ipcOk(core, 'save_return', { input: { billId: cash, lines: [{ itemId: line.itemId, qty: 1 }], mode: 'CASH' } });

    await page.reload();
    await page.locator('nav').getByRole('button', { name: coreEn.navReports, exact: true }).click();
    await visible(page.locator('[data-view="overview"]'));
    // 2 × 120 + 200 + 3 × 40 − 120 = ₹440 over three sale bills.
    await contains(page.locator('[data-view="overview"]'), '₹440.00');
    await contains(page.locator('[data-card="modes"]'), reportsEn.udhaarGiven);
    await contains(page.locator('[data-mode="UDHAAR"]'), '₹120');
    await contains(page.locator('[data-card="profit"]'), reportsEn.profitTitle);
    const today = startOfDay(Date.now());
    expect(asked).toContain('profit_report');
    // A return is no bill: the day's chart counts the three sales, as the card does.
    await contains(page.locator('[data-chart="daily"]').locator('..'), translate('en', 'billsShort', { n: 3 }));
    // One profit on both tabs: the rice that came back takes its own amount and cost back.
    const range = { fromMs: today, toMs: 0 };
    const pnl = await ipcOk(real.core, 'profit_and_loss', range);
    const overview = await ipcOk(real.core, 'profit_report', range);
    expect([overview.salesPaise, overview.costPaise, overview.profitPaise]).toEqual([pnl.netPaise, pnl.costPaise, pnl.profitPaise]);
    const riceRow = (pnl.byItem as { label: string; count: number; salesPaise: number; costPaise: number }[])
      .find((r) => r.label === 'Basmati Rice');
    expect(riceRow && [riceRow.count, riceRow.salesPaise, riceRow.costPaise]).toEqual([1, 12000, 9000]);
    await contains(page.locator('[data-card="profit"]'), money(pnl.profitPaise as number));

    await page.getByRole('button', { name: reportsEn.exportExcel }).click();
    const folder = join(docs, 'Tavrelon');
    await noteShown(page, reportsEn.exported.replace('{path}', folder));
    const bills = readdirCsv(folder, 'bills-');
    expect(bills.startsWith('\uFEFFBill,Date,Time,Kind')).toBe(true);
    expect(bills.split('\n')[1]).toMatch(/^[^,]+,\d{4}-\d{2}-\d{2},\d{2}:\d{2},sale,/);
    expect(bills.split('\n').length).toBe(6); // header, four bills, the end of the last line
    expect(readdirCsv(folder, 'items-sold-')).toContain('Mustard Oil,,1,200.00,1');

    // "Yesterday" asks [yesterday's midnight, today's midnight).
    const call = page.waitForRequest((r) => r.url().endsWith('/ipc/report_summary'));
    await page.getByRole('button', { name: billsEn.periodYesterday, exact: true }).click();
    expect(JSON.parse((await call).postData() ?? '{}')).toEqual({ fromMs: today - 86_400_000, toMs: today });
    await page.getByRole('button', { name: billsEn.periodToday, exact: true }).click();
    await contains(page.locator('[data-view="overview"]'), '₹440.00');
    expect(errors).toEqual([]);
  });

  it('draws the P&L with its loss item, and fixes the price from stock and profit', async () => {
    await tab(page, reportsEn.repPnl).click();
    await visible(page.locator('[data-view="pnl"]'));
    await contains(page.locator('[data-card="loss"]'), 'Mustard Oil');
    await contains(page.locator('[data-card="loss"]'), '−₹10');

    await tab(page, reportsEn.repStock).click();
    await visible(page.locator('[data-view="stock"]'));
    const row = page.locator('tr', { hasText: 'Mustard Oil' });
    await row.getByRole('button', { name: reportsEn.spFix }).click();
    const dialog = page.getByRole('dialog', { name: 'Mustard Oil' });
    await visible(dialog);
    await expect.poll(() => dialog.locator('input').first().evaluate((e) => e === document.activeElement)).toBe(true);
    await contains(dialog.locator('[data-preview]'), '−₹10');
    const sell = dialog.locator('input').nth(1);
    await sell.fill('270');
    await contains(dialog.getByRole('alert'), reportsEn.spOverMrp);
    await expect.poll(() => dialog.getByRole('button', { name: coreEn.save }).isDisabled()).toBe(true);
    await sell.fill('250');
    await hasCount(dialog.getByRole('alert'), 0);
    await contains(dialog.locator('[data-preview]'), 'margin 16.0%');
    await sell.press('Enter');
    await noteShown(page, 'Saved', { exact: true });
    await hasCount(dialog, 0);
    const fixed = await ipcOk(real.core, 'get_product', { id: (await productId(real.core, 'Mustard Oil')) });
    expect(fixed.pricePaise).toBe(25000);
    expect(errors).toEqual([]);
  });

  it('asks the core for tips and shows calmly that a new shop has none', async () => {
    await tab(page, reportsEn.repTips).click();
    await visible(page.getByText(reportsEn.tipsNone));
    expect(asked).toContain('business_tips');
    await tab(page, reportsEn.repPosters).click();
    await visible(page.locator('[data-tab="posters"]'));
    await visible(page.getByText(reportsEn.postersHint));
    expect(errors).toEqual([]);
  });

  it('draws every tab whole in both languages at both sizes', async () => {
    // A salesman's GST bill: ₹100 taxable and ₹18 GST at 18 %.
    const { core } = real;
    const kind = (await ipcOk(core, 'shop_info')).businessKind as string;
    await ipcOk(core, 'set_business_profile', { kind, modulesOn: ['salesmen'], modulesOff: [] });
    const raju = await ipcOk(core, 'save_salesman', { salesman: { id: null, code: 'S1', name: 'Raju', commissionPct: 2, isActive: true } });
    const ghee = await product(core, 'Desi Ghee', 11800, 9000);
    await ipcOk(core, 'save_bill', {
      draft: {
        customerId: null, lines: [{ productId: ghee.id, name: ghee.name, variant: '', pricePaise: 11800, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: 11800 }],
        subtotalPaise: 11800, discountPaise: 0, taxPaise: 1800, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: 11800,
        paymentMode: 'CASH', cashGivenPaise: 11800, salesmanId: raju.id,
        gstLines: [{ rate: 18, taxablePaise: 10000, taxPaise: 1800 }],
        gstTotals: { taxablePaise: 10000, cgstPaise: 900, sgstPaise: 900, igstPaise: 0 },
        extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: '', buyerGstin: '' },
      },
    });
    for (const lang of ['en', 'hi'] as const) {
      const texts = lang === 'en' ? reportsEn : reportsHi;
      await setLang(page, lang);
      await page.locator('nav').getByRole('button', { name: translate(lang, 'navReports'), exact: true }).click();
      await visible(page.locator('[data-view="overview"]'));
      await visible(page.locator('[data-card="profit"]'));
      // The GST bill's ₹18 is the government's: its own line, not the sales.
      await contains(page.locator('[data-card="profit"] [data-line="gst"]'), '₹18');
      await contains(page.locator('[data-card="gst"]'), '₹9.00');
      await contains(page.locator('[data-card="salesmen"]'), 'Raju');
      await settled(page);
      await shots(page, `reports-overview-${lang}`);
      await page.locator('[data-view="overview"]').evaluate((e) => { e.parentElement!.scrollTop = e.scrollHeight; });
      await shots(page, `reports-overview-end-${lang}`);
      for (const [key, view] of [['repPnl', 'pnl'], ['repStock', 'stock'], ['repTips', 'tips']] as const) {
        await tab(page, texts[key]).click();
        await visible(page.locator(`[data-view="${view}"], [data-tips]`));
        if (view === 'pnl') await contains(page.locator('[data-card="statement"]'), texts.pnlGst);
        await settled(page);
        await shots(page, `reports-${view}-${lang}`);
      }
      await tab(page, texts.repStock).click();
      await page.locator('tr', { hasText: 'Neem Soap' }).getByRole('button', { name: texts.spFix }).click();
      await visible(page.getByRole('dialog'));
      await page.getByRole('dialog').locator('input').nth(1).fill('41');  // above the soap's MRP
      await visible(page.getByRole('dialog').getByRole('alert'));
      await settled(page);
      await shots(page, `reports-fix-${lang}`);
      await page.keyboard.press('Escape');
      await page.locator('nav').getByRole('button', { name: translate(lang, 'navBilling'), exact: true }).click();
      await visible(page.getByText(translate(lang, 'todaySales', { amount: '₹558', n: 4 })));
      await shots(page, `reports-chip-${lang}`);
    }
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });

  it('builds the night notice from the real answer', async () => {
    const { core } = real;
    const source = {
      reportSummary: async (fromMs: number, toMs: number) => (await ipcOk(core, 'report_summary', { fromMs, toMs })) as never,
    };
    const night = new Date();
    night.setHours(22, 0, 0, 0);
    const t = (key: string, values?: Record<string, string | number>) => translate('en', key, values);
    const notice = await checkNotice(night, source);
    expect(noticeText(t, notice!).title).toBe(t('nightTitle', { amount: '₹558' }));
  });

  it('shows the night summary under the screen, clear of the save buttons, in the screen\'s language, and lets it go once read', async () => {
    // 22:05 today, or now when it is later: the sign-in stays valid only on a clock that never runs back.
    const night = new Date();
    if (night.getHours() < 22) night.setHours(22, 5, 0, 0);
    // The same signed-in shop in a window whose clock reads 22:05 or later.
    const state = await context.storageState();
    const late = await browser.newContext({ viewport: { width: 1366, height: 768 }, storageState: state });
    await late.clock.install({ time: night });
    // Shown once a day: every page load here starts without the day's mark.
    await late.addInitScript(() => Object.keys(localStorage).filter((k) => k.startsWith('notice.')).forEach((k) => localStorage.removeItem(k)));
    const nightPage = await late.newPage();
    const pageErrors: string[] = [];
    nightPage.on('pageerror', (e) => pageErrors.push(e.message));
    await nightPage.goto(real.core.url);
    for (const lang of ['en', 'hi'] as const) {
      await setLang(nightPage, lang);
      await nightPage.locator('nav').getByRole('button', { name: translate(lang, 'navBilling'), exact: true }).click();
      const strip = nightPage.locator('[data-notice]');
      await contains(strip, translate(lang, 'nightTitle', { amount: '₹558' }));
      await contains(strip, translate(lang, 'nightBody', { n: 4, avg: '₹139.50' }));
      for (const [width, height] of [[1366, 768], [1200, 680]] as const) {
        await nightPage.setViewportSize({ width, height });
        await settled(nightPage);
        const save = nightPage.getByRole('button', { name: new RegExp(translate(lang, 'saveAndPrint')) });
        const clear = await save.evaluate((b) => {
          const r = b.getBoundingClientRect();
          return [[0.5, 0.5], [0.1, 0.5], [0.9, 0.5]].every(([x, y]) => b.contains(document.elementFromPoint(r.left + r.width * x, r.top + r.height * y)));
        });
        expect([lang, width, clear]).toEqual([lang, width, true]);
      }
      await shots(nightPage, `night-notice-${lang}`);
    }
    await nightPage.clock.fastForward(31_000);
    await hasCount(nightPage.locator('[data-notice]'), 0);
    expect(pageErrors).toEqual([]);
    await late.close();
  });

  it('gives a cashier without reports no chip, no notice and no error', async () => {
    const { core } = real;
    const perms = { modes: ['CASH', 'UPI'], maxDisc: 0, returns: false, reports: false, cost: false, inventory: false, udhaar: false, edits: 'none', editMin: 10 };
    await ipcOk(core, 'save_user', { form: { user: { id: null, name: 'Asha', perms: { ...perms, role: 'owner', reports: true, cost: true, inventory: true, udhaar: true, modes: ['CASH', 'UPI', 'UDHAAR'], maxDisc: 100, returns: true, edits: 'all' }, isActive: true }, pin: '4826' } });
    const cashier = await ipcOk(core, 'save_user', { form: { user: { id: null, name: 'Ravi', perms: { ...perms, role: 'cashier' }, isActive: true }, pin: '5931' } });
    await ipcOk(core, 'unlock_counter', { id: cashier.id, pin: '5931' });
    expect((await ipc(core, 'report_summary', { fromMs: 0, toMs: 0 })).ok).toBe(false);
    await page.reload();
    await visible(page.getByRole('button', { name: new RegExp(billingEn.recall) }));
    // The header names him once his session is read: the counter is drawn with his rights.
    await visible(page.getByRole('button', { name: `Ravi · ${coreEn.switchUser}` }));
    await hasCount(page.getByText(/Today ₹/), 0);
    await hasCount(page.locator('nav').getByRole('button', { name: coreEn.navReports, exact: true }), 0);
    expect(errors).toEqual([]);
  });
});

// A sale of yesterday that comes back today: every screen counts the return
// on the day it was made, so their figures for each period agree.
describe('a return of an earlier sale on the real core', () => {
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

  const overview = () => page.locator('[data-view="overview"]');
  const figure = (label: string) => overview().getByText(label, { exact: true }).locator('xpath=../..');
  const chart = () => page.locator('[data-chart="daily"]').locator('..');

  it('shows the same sales and bills for each period on the overview, the P&L and Grow', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    const kurta = await product(core, 'Cotton Kurta', 79_900, 45_000);
    const yesterday = startOfDay(Date.now()) - 3_600_000;
    const two = await sale(core, kurta, 2, 'CASH', null, yesterday);
    const kavita = await ipcOk(core, 'add_customer', { name: 'Kavita', phone: '9828077777' });
    await sale(core, kurta, 1, 'CASH', kavita.id as number, yesterday);
    const source = await ipcOk(core, 'return_source', { billId: two });
    const line = (source.lines as { itemId: number }[])[0];
    await ipcOk(core, 'save_return', { input: { billId: two, lines: [{ itemId: line.itemId, qty: 1 }], mode: 'CASH' } });

    const today = startOfDay(Date.now());
    const periods = {
      [billsEn.periodToday]: { fromMs: today, toMs: 0, sales: -79_900, bills: 0, cost: -45_000 },
      [billsEn.periodYesterday]: { fromMs: today - 86_400_000, toMs: today, sales: 239_700, bills: 2, cost: 135_000 },
    };
    for (const [, p] of Object.entries(periods)) {
      const range = { fromMs: p.fromMs, toMs: p.toMs };
      const [summary, pnl, profit] = await Promise.all([
        ipcOk(core, 'report_summary', range), ipcOk(core, 'profit_and_loss', range), ipcOk(core, 'profit_report', range),
      ]);
      expect([summary.salesPaise, summary.bills]).toEqual([p.sales, p.bills]);
      expect([pnl.netPaise, pnl.bills, pnl.costPaise]).toEqual([p.sales, p.bills, p.cost]);
      expect([profit.salesPaise, profit.costPaise]).toEqual([p.sales, p.cost]);
    }

    await page.reload();
    await page.locator('nav').getByRole('button', { name: coreEn.navReports, exact: true }).click();
    await visible(overview());
    for (const [chip, p] of Object.entries(periods)) {
      await page.getByRole('button', { name: chip, exact: true }).click();
      await contains(figure(reportsEn.totalSales), formatMoney(p.sales));
      await contains(figure(billsEn.billsCount), String(p.bills));
      // The chart's one day says what the card says.
      await contains(chart(), translate('en', 'billsShort', { n: p.bills }));
      await contains(page.locator('[data-card="profit"]'), money(p.sales));
    }
    // The P&L of today: the kurta that came back, its cost given back.
    await tab(page, reportsEn.repPnl).click();
    await page.locator('[data-view="pnl"]').getByRole('button', { name: billsEn.periodToday, exact: true }).click();
    const statement = page.locator('[data-card="statement"]');
    await contains(statement, money(-79_900));
    await contains(statement, '+ ' + money(45_000));
    for (const lang of ['en', 'hi'] as const) {
      await setLang(page, lang);
      await page.locator('nav').getByRole('button', { name: translate(lang, 'navReports'), exact: true }).click();
      await tab(page, translate(lang, 'repPnl')).click();
      await page.locator('[data-view="pnl"]').getByRole('button', { name: translate(lang, 'periodToday'), exact: true }).click();
      await contains(page.locator('[data-card="statement"]'), '+ ' + money(45_000));
      await settled(page);
      await shots(page, `reports-pnl-return-day-${lang}`);
    }
    await setLang(page, 'en');

    // Grow's last 30 days hold both days: the sales Reports totals for them.
    const month = await ipcOk(core, 'report_summary', { fromMs: Date.now() - 30 * 86_400_000, toMs: 0 });
    expect(month.salesPaise).toBe(159_800);
    await page.locator('nav').getByRole('button', { name: coreEn.navLoyalty, exact: true }).click();
    await visible(page.getByText(translate('en', 'growWhereSalesSub', { amount: money(159_800) })));
    expect(errors).toEqual([]);
  });
});

async function productId(core: RunningCore, name: string): Promise<number> {
  const found = await ipcOk(core, 'search_products', { query: name, limit: 5 });
  return ((found as unknown as { id: number; name: string }[]).find((p) => p.name === name) ?? { id: 0 }).id;
}

function readdirCsv(folder: string, prefix: string): string {
  const name = readdirSync(folder).find((f) => f.startsWith(prefix));
  if (!name) throw new Error(`no ${prefix} file in ${folder}`);
  return readFileSync(join(folder, name), 'utf8');
}
