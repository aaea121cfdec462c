// The assistant and the automatic reminders on the real core, tried as a shop
// would: two cash sales asked back, a customer added and given udhaar through
// the chat, the reminder that goes by itself 20 s after the header shows, and
// a cashier without the udhaar right. Serve mode carries the shell's mark, so
// the page runs the schedule as the desktop shell does.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Request } from 'playwright-core';
import { contains, eventually, focused, hasCount, visible } from './lib/assert';
import { holdClock, launchBrowser, setLang, settled, shots, startScreenGone, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en as shared, hi as sharedHi } from './lib/texts';
import { billsEn, billsHi } from '../web/bills/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const en = { ...shared, ...billsEn };
const hi = { ...sharedHi, ...billsHi };
const DAY = 86_400_000;

async function cashSale(core: RunningCore, name: string, pricePaise: number): Promise<void> {
  const product = await ipcOk(core, 'save_product', {
    product: {
      id: null, name, variant: '', category: 'Grocery', barcode: '', sku: '', unit: 'Pcs', pricePaise, mrpPaise: pricePaise,
      purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: false, stock: 0, minStockAlert: 0,
      discount: 0, quickItem: false,
    },
  });
  await ipcOk(core, 'save_bill', {
    draft: {
      customerId: null,
      lines: [{ productId: product.id, name, variant: '', pricePaise, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: pricePaise }],
      subtotalPaise: pricePaise, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: pricePaise,
      paymentMode: 'CASH', cashGivenPaise: pricePaise, gstLines: [],
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
    },
  });
}

describe('the ask assistant and the automatic reminders on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const enqueued: { dedupeKey: string; customerId: number }[][] = [];
  const asked: string[] = [];
  /** The runner's own read: the customers who owe. */
  const dueReads: number[] = [];
  // When the page last had the shop's answer, on the runner's clock: the page's clock runs with it until paused.
  let shopReadAt = 0;

  const panel = () => page.getByRole('dialog', { name: en.askTitle });
  const field = () => panel().getByRole('textbox');
  const lastBot = () => panel().locator('[data-from="bot"]').last();
  const openPanel = async (title = en.askTitle) => {
    await page.locator('header').getByRole('button', { name: title }).click();
    await visible(page.getByRole('dialog', { name: title }));
  };
  /** Types a text and sends it with Enter; waits for the reply to it. */
  const ask = async (text: string) => {
    const before = await panel().locator('[data-from="bot"]').count();
    await field().fill(text);
    await field().press('Enter');
    await hasCount(panel().locator('[data-from="bot"]'), before + 1);
    return lastBot();
  };
  const said = async (text: string, reply: string) => contains(await ask(text), reply);

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, {
      prepare: async (context) => {
        // The schedule's 20 s are counted on the page's clock, which the runner check holds.
        await context.clock.install();
      },
    }));
    page.on('response', (res) => {
      if (new URL(res.url()).pathname.endsWith('/ipc/shop_info')) shopReadAt = Date.now();
    });
    page.on('request', (req: Request) => {
      const m = /\/ipc\/([a-z_]+)$/.exec(new URL(req.url()).pathname);
      if (!m) return;
      asked.push(m[1]);
      if (m[1] === 'khata_book' && (req.postDataJSON() as { filter: { filter: string } }).filter.filter === 'DUE') dueReads.push(asked.length);
      if (m[1] === 'wa_enqueue') enqueued.push((req.postDataJSON() as { messages: { dedupeKey: string; customerId: number }[] }).messages);
    });
  });
  afterAll(async () => {
    await context?.close();
  });

  it('answers the day\'s sales, adds a customer and notes udhaar after a yes, in both languages', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await visible(page.locator('header'));
    await startScreenGone(page);
    await cashSale(core, 'Sugar 1kg', 4_500);
    await cashSale(core, 'Tea 250g', 12_050);

    await openPanel();
    await focused(field());
    await visible(panel().getByText(en.askHello));
    await settled(page);
    await shots(page, 'ask-greeting-en');

    // An example button sends its text as typed.
    await panel().getByRole('button', { name: en.askEx1, exact: true }).click();
    await contains(lastBot(), en.askSales.replace('{period}', en.periodToday).replace('{amount}', '₹165.50')
      .replace('{n}', '2').replace('{avg}', '₹82.75'));
    await hasCount(panel().getByRole('button', { name: en.askEx2, exact: true }), 0);
    await settled(page);
    await shots(page, 'ask-answer-en');

    await contains(await ask('naya grahak navrek 9876500021'), 'Add new customer Navrek (9876500021)?');
    await panel().getByRole('button', { name: en.askYes }).click();
    await contains(lastBot(), 'Added Navrek.');

    const offer = await ask('Navrek ko 1,500 udhaar diya');
    await contains(offer, 'Note udhaar of ₹1,500 given to Navrek?');
    await settled(page);
    await shots(page, 'ask-confirm-en');
    // The field keeps the keyboard after a send; Shift+Tab leads back up to the offer's buttons, Enter presses one.
    await focused(field());
    await page.keyboard.press('Shift+Tab');
    await focused(offer.getByRole('button', { name: en.cancel }));
    await page.keyboard.press('Shift+Tab');
    await focused(offer.getByRole('button', { name: en.askYes }));
    await page.keyboard.press('Enter');
    await contains(lastBot(), 'Done. Navrek now owes ₹1,500.');
    await hasCount(offer.getByRole('button'), 0);
    const book = await ipcOk(core, 'khata_book', { filter: { query: '', filter: '', sort: 'amount' } });
    expect((book.rows as { name: string; balancePaise: number }[]).map((r) => [r.name, r.balancePaise])).toEqual([['Navrek', 150_000]]);

    // Cancel writes nothing.
    await ask('Navrek se 12.50 mile');
    await lastBot().getByRole('button', { name: en.cancel }).click();
    await hasCount(panel().getByRole('button', { name: en.askYes }), 0);
    await page.keyboard.press('Escape');
    await hasCount(panel(), 0);

    await setLang(page, 'hi');
    await visible(page.locator('header'));
    await openPanel(hi.askTitle);
    const hiPanel = page.getByRole('dialog', { name: hi.askTitle });
    await visible(hiPanel.getByText(hi.askHello));
    await settled(page);
    await shots(page, 'ask-greeting-hi');
    await hiPanel.getByRole('button', { name: hi.askEx1, exact: true }).click();
    await contains(hiPanel.locator('[data-from="bot"]').last(), `${hi.periodToday}: 2 बिल से ₹165.50 (औसत ₹82.75)।`);
    await settled(page);
    await shots(page, 'ask-answer-hi');
    await hiPanel.getByRole('textbox').fill('Navrek se 500 mile');
    await hiPanel.getByRole('textbox').press('Enter');
    await contains(hiPanel.locator('[data-from="bot"]').last(), 'Navrek से ₹500 मिले (कैश), लिखें?');
    await settled(page);
    await shots(page, 'ask-confirm-hi');
    await hiPanel.locator('[data-from="bot"]').last().getByRole('button', { name: hi.cancel }).click();
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });

  it('queues one reminder 20 s after the header shows, and none again after a reload', async () => {
    const { core } = real;
    const kavi = await ipcOk(core, 'add_customer_full', { name: 'Kavi', phone: '9876500022', address: '', openingPaise: 15_000, openingNote: 'Old balance' });
    const kaviId = (kavi.customer as { id: number }).id;
    const settings = await ipcOk(core, 'wa_settings');
    await ipcOk(core, 'wa_save_settings', { settings: { ...settings, mode: 'linked', autoReminders: true } });

    const loaded = asked.length;
    shopReadAt = 0;
    await page.reload();
    await visible(page.locator('header'));
    await eventually('the shop read', async () => shopReadAt > 0, async () => asked.slice(loaded).join(' '));
    // Held ahead of the page's own time, however late this call arrives.
    await holdClock(page);
    const at = await page.evaluate(() => Date.now());
    try {
      // The 20 s start once the shop's answer is in, so a second before they end nothing has run, however slow the page was.
      await page.clock.runFor(Math.max(0, shopReadAt + 19_000 - at));
      expect(dueReads.filter((n) => n > loaded)).toEqual([]);
      await page.clock.runFor(4_000);
    } finally {
      await page.clock.resume();
    }
    await eventually('the reminder run', async () => asked.slice(loaded).includes('automations_due'), async () => asked.slice(loaded).join(' '));
    const period = Math.floor(at / (7 * DAY));
    expect(enqueued).toHaveLength(1);
    const keys = enqueued[0].map((m) => m.dedupeKey).sort();
    const navrek = enqueued[0].find((m) => m.dedupeKey !== `reminder-auto:${kaviId}:${period}`)!;
    expect(keys).toEqual([`reminder-auto:${kaviId}:${period}`, `reminder-auto:${navrek.customerId}:${period}`].sort());
    const queue = (await ipcOk(core, 'wa_queue', { status: '', limit: 50 })) as unknown as { kind: string; customerName: string; status: string }[];
    expect(queue.filter((m) => m.kind === 'reminder').map((m) => [m.customerName, m.status]).sort())
      .toEqual([['Kavi', 'queued'], ['Navrek', 'queued']]);

    const again = asked.length;
    await page.reload();
    await visible(page.locator('header'));
    await page.clock.fastForward(25_000);
    await eventually('the second run', async () => asked.slice(again).includes('automations_due'), async () => asked.slice(again).join(' '));
    expect(enqueued).toHaveLength(1);
    expect(errors).toEqual([]);
  });

  it('refuses a cashier without the udhaar right the khata questions, and still answers the sales', async () => {
    const { core } = real;
    const perms = { modes: ['CASH'], maxDisc: 0, returns: false, reports: true, cost: false, inventory: false, edits: 'none', editMin: 10 };
    await ipcOk(core, 'save_user', { form: { user: { id: null, name: 'Asha', perms: { ...perms, role: 'owner', udhaar: true }, isActive: true }, pin: '1357' } });
    const cashier = await ipcOk(core, 'save_user', {
      form: { user: { id: null, name: 'Ravi', perms: { ...perms, role: 'cashier', udhaar: false }, isActive: true }, pin: '5931' },
    });
    await ipcOk(core, 'unlock_counter', { id: cashier.id, pin: '5931' });
    await page.reload();
    await visible(page.locator('header'));
    await startScreenGone(page);
    const loaded = asked.length;
    await openPanel();
    await said(en.askEx2, en.askNoPerm);
    await said(en.askEx1, `${en.periodToday}: ₹165.50 from 2 bills`);
    expect(asked.slice(loaded)).not.toContain('khata_book');
    expect(errors).toEqual([]);
  });
});
