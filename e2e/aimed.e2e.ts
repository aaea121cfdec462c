// The counter on the real core, in English and in Hindi, where each key
// lands: a held bill is recalled only by a digit typed into its list, a
// refused weight is never charged, a question asked because a figure looks
// wrong starts on its safe answer, a quantity typed before an item is that
// line's, a scanner's burst never fills another box nor reaches a bill behind
// a question, and a return gives back what its box shows. The held list and
// the scans run with the page's frames slowed, as on a loaded PC.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, noteShown, visible } from './lib/assert';
import { holdClock, launchBrowser, setLang, shots, settled, startScreenGone, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { billingEn, billingHi } from '../web/billing/dict';
import { cashEn, cashHi } from '../web/cash/dict';
import { en as frameEn, hi as frameHi } from '../web/core/dict';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

const DOLO = '8901234567890';
const PARLE = '8901234567906';

async function seed(core: RunningCore): Promise<void> {
  const product = (name: string, fields: object) => ({
    id: null, name, variant: '', category: 'Shop', barcode: '', sku: '', unit: 'Pcs', pricePaise: 1000, mrpPaise: 0,
    purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 100, minStockAlert: 0, discount: 0,
    quickItem: false, ...fields,
  });
  for (const p of [
    product('Nankhatai', { unit: 'Kg', loose: true, pricePaise: 36000, stock: 20 }),
    product('Apple Shimla', { unit: 'Kg', loose: true, pricePaise: 18000, stock: 38.27 }),
    product('Dolo 650', { barcode: DOLO, pricePaise: 3000 }),
    product('Parle-G', { barcode: PARLE, pricePaise: 1000 }),
  ]) await ipcOk(core, 'save_product', { product: p });
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();
const cashBox = (page: Page) => page.locator('input[data-cash-box]');
const lines = (page: Page) => page.getByTestId('cart-line');
const qtyBox = (page: Page, i: number) => lines(page).nth(i).locator('[data-qty-box]');
const ask = (page: Page) => page.getByRole('alertdialog');
const typeByHand = (page: Page, text: string) => page.keyboard.type(text, { delay: 60 });

/** Frames come 300 ms late, as on a loaded PC, until `framesOnTime`. */
const slowFrames = (page: Page) => page.evaluate(() => {
  const frame = window.requestAnimationFrame.bind(window);
  (window as unknown as { frameOnTime: typeof frame }).frameOnTime = frame;
  window.requestAnimationFrame = (cb) => window.setTimeout(() => frame(cb), 300);
});
const framesOnTime = (page: Page) => page.evaluate(() => new Promise<void>((done) => {
  const w = window as unknown as { frameOnTime: typeof requestAnimationFrame };
  requestAnimationFrame(() => {
    window.requestAnimationFrame = w.frameOnTime;
    done();
  });
}));

/** A scanner's burst: every key in the same moment, then Enter. */
async function burst(page: Page, code: string): Promise<void> {
  await holdClock(page);
  try {
    await page.keyboard.type(code);
    await page.keyboard.press('Enter');
  } finally {
    await page.clock.resume();
  }
}

/** An item found by its name, with what was typed before it. */
async function typeItem(page: Page, text: string, count: number): Promise<void> {
  await focused(scanBox(page));
  await typeByHand(page, text);
  await visible(page.getByRole('option').first());
  await page.keyboard.press('Enter');
  await hasCount(lines(page), count);
}

async function emptyCart(page: Page, d: Record<string, string>): Promise<void> {
  if ((await lines(page).count()) === 0) return;
  await page.getByRole('button', { name: d.clearBill }).click();
  await page.getByRole('dialog').getByRole('button', { name: d.yesClear }).click();
  await hasCount(lines(page), 0);
  await focused(scanBox(page));
}

describe.each([
  ['en', { ...frameEn, ...cashEn, ...billingEn }],
  ['hi', { ...frameHi, ...cashHi, ...billingHi }],
] as const)('the counter in %s', (lang, d) => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, { prepare: (c) => c.clock.install() }));
    await openNewShop(page, real.core.url);
    await seed(real.core);
    await setLang(page, lang);
    await startScreenGone(page);
    await visible(scanBox(page));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('recalls a held bill only by a digit typed into its list: the cash typed after Alt+R is cash', async () => {
    await typeByHand(page, PARLE);
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);
    await page.keyboard.press('F4');
    await hasCount(lines(page), 0);
    await focused(scanBox(page));
    await typeByHand(page, DOLO);
    await page.keyboard.press('Enter');
    await contains(lines(page).first(), 'Dolo 650');

    await slowFrames(page);
    await page.keyboard.press('F5');
    const list = page.getByRole('dialog', { name: d.heldBills });
    await focused(list);
    await page.keyboard.press('Alt+R');
    await focused(cashBox(page));
    await typeByHand(page, '100');
    await framesOnTime(page);
    await hasCount(list, 0);
    expect(await cashBox(page).inputValue()).toBe('100');
    expect(await scanBox(page).inputValue()).toBe('');
    await hasCount(lines(page), 1);
    await contains(lines(page).first(), 'Dolo 650');

    // Typed into the open list, the digit recalls; the open bill goes on hold in its place.
    await page.keyboard.press('F5');
    await focused(list);
    await page.keyboard.press('1');
    await hasCount(list, 0);
    await contains(lines(page).first(), 'Parle-G');
    await emptyCart(page, d);
    await page.keyboard.press('F5');
    await page.keyboard.press('1');
    await contains(lines(page).first(), 'Dolo 650');
    await emptyCart(page, d);
    expect(errors).toEqual([]);
  });

  it('keeps a refused weight in its box and saves no bill until it is typed again', async () => {
    await typeItem(page, 'nankhatai', 1);
    await focused(qtyBox(page, 0));
    await typeByHand(page, '1,5');
    await page.keyboard.press('Enter');
    await noteShown(page, d.qtyWrongKg);
    // The keys go back to the scan box; the refused text stays where it was typed.
    await focused(scanBox(page));
    expect(await qtyBox(page, 0).inputValue()).toBe('1,5');
    await page.keyboard.press('F12');
    await noteShown(page, d.qtyRefusedSave.replace('{name}', 'Nankhatai').replace('{text}', '1,5'));
    expect(await ipcOk(real.core, 'bills_since', { fromMs: 0 })).toEqual([]);
    await shots(page, `aimed-refused-weight-${lang}`);

    // Tab away from a refused text keeps it too.
    await qtyBox(page, 0).click();
    await focused(qtyBox(page, 0));
    await typeByHand(page, '-1');
    await page.keyboard.press('Tab');
    expect(await qtyBox(page, 0).inputValue()).toBe('-1');
    await qtyBox(page, 0).click();
    await typeByHand(page, '1.5');
    await page.keyboard.press('Enter');
    await focused(scanBox(page));
    await contains(lines(page).first(), '₹540');
    await emptyCart(page, d);
    expect(errors).toEqual([]);
  });

  it('takes a quantity typed before a loose item as its weight, and the next item goes to the scan box', async () => {
    await typeItem(page, '0.5*nankhatai', 1);
    await focused(scanBox(page));
    expect(await qtyBox(page, 0).inputValue()).toBe('0.5');
    await typeItem(page, '2*dolo', 2);
    expect(await qtyBox(page, 1).inputValue()).toBe('2');
    await contains(lines(page).nth(0), '₹180');
    await emptyCart(page, d);
    expect(errors).toEqual([]);
  });

  it('asks about a figure that looks wrong with the focus on its safe answer', async () => {
    await typeItem(page, 'apple shimla', 1);
    await focused(qtyBox(page, 0));
    await typeByHand(page, '250');
    await page.keyboard.press('Enter');
    await contains(ask(page), '38.27');
    await focused(ask(page).getByRole('button', { name: d.qtyChange }));
    await shots(page, `aimed-weight-ask-${lang}`);
    await page.keyboard.press('Enter');
    await hasCount(ask(page), 0);
    await page.keyboard.press('Escape');
    expect(await qtyBox(page, 0).inputValue()).toBe('1');
    await emptyCart(page, d);

    await page.locator('header').getByRole('button', { name: d.cashOpenChip }).click();
    const cash = page.getByRole('dialog', { name: d.cashTitle });
    await focused(cash.getByLabel(d.cashAmount));
    await typeByHand(page, '100');
    await page.keyboard.press('Enter');
    await visible(cash.getByText(d.cashCloseStart));
    await focused(cash.getByLabel(d.cashAmount, { exact: true }));
    await typeByHand(page, '5000');
    await cash.getByRole('button', { name: d.cashOutButton }).click();
    await visible(ask(page));
    await focused(ask(page).getByRole('button', { name: d.cancel }));
    await page.keyboard.press('Enter');
    await hasCount(ask(page), 0);
    expect((await ipcOk(real.core, 'current_shift')).moves).toEqual([]);
    await page.keyboard.press('Escape');
    await hasCount(cash, 0);
    expect(errors).toEqual([]);
  });

  it('keeps a scan out of the cash box and off a bill behind a question', async () => {
    const { core } = real;
    // The counter is closed, so its chip opens the first view.
    if (await ipcOk(core, 'current_shift')) await ipcOk(core, 'close_shift', { countedPaise: 10000, note: '' });
    await page.reload();
    await visible(scanBox(page));
    await startScreenGone(page);
    await page.locator('header').getByRole('button', { name: d.cashOpenChip }).click();
    const cash = page.getByRole('dialog', { name: d.cashTitle });
    const amount = cash.getByLabel(d.cashAmount);
    await focused(amount);
    await slowFrames(page);
    await burst(page, DOLO);
    await framesOnTime(page);
    await noteShown(page, d.scanUnderDialog.replace('{code}', DOLO));
    expect(await amount.inputValue()).toBe('');
    await hasCount(lines(page), 0);
    expect(await ipcOk(core, 'current_shift')).toBeNull();
    // Typed by hand, a code is no amount, and the box says so in its own words.
    await typeByHand(page, DOLO);
    await contains(cash.getByRole('alert'), d.cashAmountWrong);
    await shots(page, `aimed-cash-code-${lang}`);
    await page.keyboard.press('Escape');
    await hasCount(cash, 0);

    await focused(scanBox(page));
    await typeByHand(page, PARLE);
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 1);
    await page.getByRole('button', { name: d.clearBill }).click();
    const question = page.getByRole('dialog', { name: d.clearAsk });
    await visible(question);
    await slowFrames(page);
    await burst(page, DOLO);
    await burst(page, DOLO);
    await framesOnTime(page);
    await question.getByRole('button', { name: d.cancel, exact: true }).last().click();
    await hasCount(question, 0);
    await hasCount(lines(page), 1);
    await contains(lines(page).first(), 'Parle-G');
    expect(await qtyBox(page, 0).inputValue()).toBe('1');
    await emptyCart(page, d);
    expect(errors).toEqual([]);
  });

  it('gives back what the return box shows and refuses less than a gram in the screen words', async () => {
    await typeItem(page, '2*nankhatai', 1);
    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    const [bill] = (await ipcOk(real.core, 'bills_since', { fromMs: 0 })) as unknown as { label: string }[];
    await page.keyboard.press('Enter');
    await hasCount(lines(page), 0);
    await focused(scanBox(page));
    await page.keyboard.press('F9');
    const box = page.getByRole('dialog', { name: d.returnTitle });
    await visible(box);
    await page.keyboard.type(bill.label);
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('return-line'), 1);
    const qty = page.getByTestId('return-qty');
    await qty.click();
    await page.keyboard.press('Control+A');
    await typeByHand(page, '0.0004');
    await page.keyboard.press('Enter');
    await contains(box.getByRole('alert'), d.returnQtyTooSmall.replace('{name}', 'Nankhatai'));
    expect(await qty.inputValue()).toBe('0');
    await contains(box.getByTestId('money-back'), '₹0.00');
    expect(await box.getByRole('button', { name: d.refundCash }).isDisabled()).toBe(true);
    await settled(page);
    await shots(page, `aimed-return-small-${lang}`);
    await qty.click();
    await page.keyboard.press('Control+A');
    await typeByHand(page, '0.2504');
    await page.keyboard.press('Enter');
    expect(await qty.inputValue()).toBe('0.25');
    // A quarter kilo of ₹360 a kilo.
    await contains(box.getByTestId('money-back'), '₹90.00');
    await box.getByRole('button', { name: d.refundUpi }).click();
    await hasCount(box, 0);
    const refunds = (await ipcOk(real.core, 'bills_since', { fromMs: 0 })) as unknown as { kind: string; totalPaise: number }[];
    expect(refunds.find((b) => b.kind === 'return')?.totalPaise).toBe(-9000);
    expect(errors).toEqual([]);
  });
});
