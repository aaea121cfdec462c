// The header's cash, sync and help dialogs on the real core, as a new owner
// meets them: the counter opened with counted cash, two cash sales made with
// the keyboard, tea money taken out, the counter closed with the cash that is
// there; then what waits for the cloud and the report for support. Drawn in
// both languages at the shop's window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, eventually, focused, hasCount, visible } from './lib/assert';
import { launchBrowser, printsAsked, setLang, settled, shots, startScreenGone, watchedPage } from './lib/browser';
import { withAccountService } from './lib/accountService';
import { ipc, ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { cashEn, cashHi } from '../web/cash/dict';
import { en as frameEn, hi as frameHi } from '../web/core/dict';

const en = { ...frameEn, ...cashEn };
const hi = { ...frameHi, ...cashHi };

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

const BARCODE = '8901000000101';

async function seed(core: RunningCore): Promise<void> {
  const product = {
    id: null, name: 'Red Label Tea', variant: '250 g', category: 'Grocery', barcode: BARCODE, sku: '', unit: 'Pcs', pricePaise: 14000,
    mrpPaise: 14500, purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 50, minStockAlert: 2,
    discount: 0, quickItem: false,
  };
  const saved = await ipc(core, 'save_product', { product });
  expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const header = (page: Page) => page.locator('header');
const dialog = (page: Page) => page.getByRole('dialog');
// At a person's pace: a burst of keys ending in Enter is what a barcode scanner sends.
const typeByHand = (page: Page, text: string) => page.keyboard.type(text, { delay: 60 });

/** One cash bill of one item, with the keyboard alone. */
async function cashSale(page: Page): Promise<void> {
  await focused(scanBox(page));
  await page.keyboard.type(BARCODE);
  await page.keyboard.press('Enter');
  await hasCount(page.getByTestId('cart-line'), 1);
  await page.keyboard.press('F12');
  await visible(page.locator('[data-screen="bill-saved"]'));
  await page.keyboard.press('Enter');
  await hasCount(page.getByTestId('cart-line'), 0);
}

async function openCash(page: Page, chip: RegExp | string): Promise<void> {
  await header(page).getByRole('button', { name: chip }).click();
  await visible(dialog(page).locator('[data-view]:not([data-view="loading"])'));
  await settled(page);
}

/** The cash dialog's four looks in one language: no shift, open with a move, counting, and closed short. */
async function cashTour(page: Page, lang: 'en' | 'hi'): Promise<void> {
  const d = lang === 'en' ? en : hi;
  await openCash(page, d.cashOpenChip);
  await visible(dialog(page).getByText(d.cashOpenText));
  await shots(page, `cash-no-shift-${lang}`);
  await typeByHand(page, '100');
  await page.keyboard.press('Enter');
  await visible(dialog(page).getByText(d.cashCloseStart));
  await focused(dialog(page).getByLabel(d.cashAmount, { exact: true }));
  await typeByHand(page, '20');
  await page.keyboard.press('Tab');
  await typeByHand(page, 'change for the morning');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await contains(dialog(page).getByRole('list'), 'change for the morning');
  await settled(page);
  await shots(page, `cash-open-${lang}`);
  await dialog(page).getByRole('button', { name: d.cashCloseStart }).click();
  await shots(page, `cash-closing-${lang}`);
  await typeByHand(page, '70');
  await dialog(page).getByRole('button', { name: d.cashCloseButton, exact: true }).click();
  await contains(dialog(page), d.cashShortBy.replace('{amount}', '₹50'));
  await settled(page);
  await shots(page, `cash-closed-short-${lang}`);
  await page.keyboard.press('Enter');
  await hasCount(dialog(page), 0);
}

describe('the counter cash, sync and help dialogs on the real core', () => {
  // The account service registers this PC, so that its records go up.
  const { env } = withAccountService();
  const real = withRealCore({ env });
  let context: BrowserContext;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('opens the counter, sells for cash, takes out tea money and closes with the cash that is there', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await page.reload();
    await startScreenGone(page);
    await visible(scanBox(page));

    await openCash(page, en.cashOpenChip);
    await focused(dialog(page).getByLabel(en.cashAmount));
    await typeByHand(page, '1,500.50');
    await page.keyboard.press('Enter');
    await visible(dialog(page).getByText(en.cashCloseStart));
    await contains(header(page), 'Drawer ₹1,500.50');
    await page.keyboard.press('Escape');
    await hasCount(dialog(page), 0);
    expect(await ipcOk(core, 'current_shift')).toMatchObject({ openingPaise: 150_050 });

    await cashSale(page);
    await cashSale(page);
    await eventually('a print of each bill', async () => (await printsAsked(page)) === 2, async () => String(await printsAsked(page)));

    // The chip follows each bill without the dialog opening.
    await contains(header(page), 'Drawer ₹1,780.50');
    await openCash(page, /Drawer/);
    await contains(dialog(page).getByTestId('shift-summary'), '+₹280.00');
    await typeByHand(page, '200');
    await page.keyboard.press('Tab');
    await typeByHand(page, 'tea');
    // Amount, reason, Cash in, Cash out: the keyboard reaches the move it means.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await contains(dialog(page).getByRole('list'), 'tea');
    await contains(header(page), 'Drawer ₹1,580.50');
    expect(await ipcOk(core, 'current_shift')).toMatchObject({ cashOutPaise: 20_000, expectedPaise: 158_050 });
    await settled(page);
    await shots(page, 'cash-moves-en');

    await dialog(page).getByRole('button', { name: en.cashCloseStart }).click();
    await focused(dialog(page).getByLabel(en.cashCounted));
    await typeByHand(page, '1580.50');
    await dialog(page).getByRole('button', { name: en.cashCloseButton, exact: true }).click();
    await contains(dialog(page), 'Cash matches exactly');
    await settled(page);
    await shots(page, 'cash-closed-matched-en');
    await page.keyboard.press('Enter');
    await hasCount(dialog(page), 0);
    await focused(scanBox(page));
    await contains(header(page), en.cashOpenChip);
    expect(await ipcOk(core, 'current_shift')).toBeNull();
    expect(errors).toEqual([]);
  });

  it('uploads the day, the data check agrees, and an amount changed in the cloud shows as a difference', async () => {
    const { core } = real;
    const navrek = await ipcOk(core, 'add_customer', { name: 'Navrek', phone: '9876500077' });
    await ipcOk(core, 'add_ledger_entry', { entry: { customerId: navrek.id, kind: 'TAKE', amountPaise: 150_000, note: '', mode: '' } });
    await header(page).getByRole('button', { name: 'Online' }).click();
    const sync = page.getByRole('dialog', { name: en.syncTitle });
    await visible(sync);
    await contains(sync, en.syncKindBills);
    await sync.getByRole('button', { name: en.syncNow }).click();
    await contains(sync.getByTestId('sync-headline'), en.syncAllUp);
    await visible(sync.getByRole('button', { name: en.syncNow }));
    expect(await sync.getByText(en.syncLastUp).locator('xpath=following-sibling::dd[1]').innerText()).not.toBe('—');
    await settled(page);
    await shots(page, 'sync-all-up-en');

    await sync.getByRole('button', { name: en.help }).click();
    const help = page.getByRole('dialog', { name: en.help });
    await visible(help);
    const report = help.getByTestId('support-report');
    await contains(report, 'Tavrelon POS v');
    await contains(report, 'Bill check: OK');
    await help.getByRole('button', { name: en.dataCheck }).click();
    await contains(help.getByRole('status'), 'Same as the cloud: 2 bills (₹280.00) and 1 udhaar entries of the last 7 days.');

    // The phone changed a bill's amount in the cloud copy.
    const store = await ipcOk(core, 'local_cloud_load');
    const docs = store.docs as Record<string, Record<string, unknown>>;
    const path = Object.keys(docs).find((k) => /\/bills\/bill_\d+$/.test(k))!;
    await ipcOk(core, 'local_cloud_save', { accounts: {}, docs: { [path]: { ...docs[path], totalAmount: 150 } } });
    await help.getByRole('button', { name: en.dataCheck }).click();
    await contains(help.getByRole('status'), '1 difference with the cloud (last 7 days):');
    await hasCount(help.getByTestId('check-diffs').getByRole('listitem'), 1);
    await contains(help.getByTestId('check-diffs'), 'here, ₹150.00 in the cloud');
    await settled(page);
    await shots(page, 'help-differences-en');
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);
    await focused(scanBox(page));

    // A sale whose upload failed once waits with its failed try.
    await cashSale(page);
    const uid = Object.keys(store.accounts as object)[0];
    const batch = (await ipcOk(core, 'push_prepare', { uid, limit: 50 })) as unknown as { docs: { key: string }[] };
    expect(batch.docs.length).toBeGreaterThan(0);
    for (const d of batch.docs) await ipcOk(core, 'push_failed', { key: d.key, error: 'quota exceeded' });
    await header(page).getByRole('button', { name: en.online }).click();
    await visible(sync);
    await contains(sync, '1 try failed: quota exceeded');
    await settled(page);
    await shots(page, 'sync-failed-tries-en');
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);
    expect(errors).toEqual([]);
  });

  it('draws the cash dialog in both languages, and the sync and help dialogs in Hindi', async () => {
    await cashTour(page, 'en');
    await setLang(page, 'hi');
    await visible(scanBox(page));
    await startScreenGone(page);
    await cashTour(page, 'hi');

    await header(page).getByRole('button', { name: hi.online }).click();
    const sync = page.getByRole('dialog', { name: hi.syncTitle });
    await visible(sync);
    await sync.getByRole('button', { name: hi.syncNow }).click();
    await contains(sync.getByTestId('sync-headline'), hi.syncAllUp);
    await settled(page);
    await shots(page, 'sync-all-up-hi');
    await sync.getByRole('button', { name: hi.help }).click();
    const help = page.getByRole('dialog', { name: hi.help });
    await contains(help.getByTestId('support-report'), 'Tavrelon POS v');
    await help.getByRole('button', { name: hi.dataCheck }).click();
    await contains(help.getByRole('status'), 'क्लाउड से 1 फ़र्क');
    await settled(page);
    await shots(page, 'help-report-hi');
    expect(errors).toEqual([]);
  });
});
