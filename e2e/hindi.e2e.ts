// A Hindi shop reads Hindi: every screen, tab and main dialog of a shop with
// lakh amounts and long names, on the real core, at both window sizes. A
// Latin word fails the walk unless it is a name the Hindi texts keep (brands,
// GST, UPI and the like), a key cap, or the shop's own data.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Route } from 'playwright-core';
import { hasCount, visible } from './lib/assert';
import { boxFaults, drawn, launchBrowser, overlapFaults, screenshot, setLang, settled, startScreenGone, watchErrors, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { OWNER_PERMS } from './lib/fakeshell';
import { openNewShop } from './lib/signup';
import { FIRST_CHECK_MS } from '../web/core/update';
import { billingEn, billingHi } from '../web/billing/dict';
import { cashHi } from '../web/cash/dict';
import { catalogHi } from '../web/catalog/dict';
import { suppliersHi } from '../web/suppliers/dict';
import { en, hi } from './lib/texts';
import { askHi } from '../web/ask/askDict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

// Names the Hindi texts keep in Latin script, and the keys' caps.
const KEPT = [
  'Tavrelon', 'WhatsApp', 'GST', 'GSTIN', 'IGST', 'CGST', 'SGST', 'UPI', 'MRP', 'HSN', 'SKU', 'PIN', 'QR', 'OTP', 'SMS', 'ID',
  'Excel', 'CSV', 'PDF', 'Google', 'Paytm', 'PhonePe', 'GPay', 'BHIM', 'Firebase', 'Edge', 'Chrome', 'Windows', 'EN', 'English',
  'TSPL', 'ZPL', 'TSC', 'Xprinter', 'TVS', 'Zebra', 'ESC', 'POS', 'USB', 'A4', 'STOP', 'Wi', 'Fi', 'OK',
  'Meta', 'Business', 'Profile', 'API', 'Web', 'Chromium', 'CUPS', 'VIP',
  // the credit notes' number prefix, typed as it is printed
  'CN',
  // the language switch names itself in both languages
  'Language',
  'Enter', 'Esc', 'Tab', 'Shift', 'Ctrl', 'Alt', 'Del', 'Space', 'Backspace', 'Home', 'End', 'PgUp', 'PgDn', 'Up', 'Down',
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`), ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split(''),
];

// Texts cut with an ellipsis on purpose, each whole in its tooltip or its detail.
const MAY_CUT = ['[title]', '.receipt-sep', '.receipt-line-name'];

const SHOP_NAME = 'श्री बालाजी मेडिकल एंड जनरल स्टोर्स, पुराना बस स्टैंड';
const PRODUCTS = [
  { name: 'Dolo 650 Paracetamol Tablets Strip of 15 Micro Labs', pricePaise: 3_300 },
  { name: 'आयुर्वेदिक च्यवनप्राश स्पेशल केसर युक्त', pricePaise: 45_000 },
  { name: 'Omron HEM-7120 Fully Automatic Blood Pressure Monitor', pricePaise: 23_610_000 },
];
const CUSTOMERS = ['Shri Venkateshwara Medical Agencies Kanpur', 'रामप्रसाद शर्मा (पुराने ग्राहक)'];
const SUPPLIER = 'Mankind Pharma Distributors Lucknow';
const NAMES = [...PRODUCTS.map((p) => p.name), ...CUSTOMERS, SUPPLIER];
// The names, and the initials their tiles and avatars show.
const SHOP_DATA = [...NAMES, ...NAMES.map((n) => n.split(/\s+/).slice(0, 2).map((w) => w[0]).join(''))].join(' ');
// The assistant's examples of what to type: Hindi in Latin letters, as people type it.
const ASK_EXAMPLES = ['askPlaceholder', 'askEx1', 'askEx2', 'askEx3', 'askEx4', 'askEx5', 'askEx6'].map((k) => askHi[k]).join(' ');

/** A sale of lakhs on udhaar, one in cash and two small ones: ₹4,72,254.74 today in four bills. */
async function salesOfLakhs(core: RunningCore, productId: number, customerId: number | null): Promise<void> {
  const big = PRODUCTS[2];
  for (const [mode, who, price] of [['UDHAAR', customerId, big.pricePaise], ['CASH', null, big.pricePaise], ['CASH', null, 2_737], ['CASH', null, 2_737]] as const) {
    await ipcOk(core, 'save_bill', {
      draft: {
        customerId: mode === 'UDHAAR' ? who : null,
        lines: [{ productId, name: big.name, variant: '', pricePaise: price, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: price }],
        subtotalPaise: price, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: price,
        paymentMode: mode === 'UDHAAR' && who === null ? 'CASH' : mode, cashGivenPaise: mode === 'CASH' || who === null ? price : 0, gstLines: [],
        extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
      },
    });
  }
}

async function seed(core: RunningCore): Promise<void> {
  const shop = await ipcOk(core, 'shop_info');
  await ipcOk(core, 'update_shop', {
    form: { name: SHOP_NAME, address: shop.address, phone: '9812345678', gstin: '09AAACH7409R1ZZ', gstType: 'REGULAR', gstExclusive: false, gstDefaultRate: 12, roundOff: true },
  });
  const ids: number[] = [];
  for (const p of PRODUCTS) {
    const made = await ipcOk(core, 'save_product', {
      product: {
        id: null, name: p.name, variant: '', category: 'दवाइयाँ', barcode: '', sku: '', unit: 'Pcs', pricePaise: p.pricePaise, mrpPaise: p.pricePaise,
        purchasePricePaise: Math.round(p.pricePaise * 0.8), gstRate: 12, hsn: '3004', loose: false, trackStock: true, stock: 3, minStockAlert: 5,
        discount: 0, quickItem: true,
      },
    });
    ids.push(made.id as number);
  }
  const customers: number[] = [];
  for (const [i, name] of CUSTOMERS.entries()) {
    const made = await ipcOk(core, 'add_customer_full', { name, phone: `98765000${i}1`, address: '', openingPaise: 0, openingNote: '' });
    customers.push((made.customer as { id: number }).id);
  }
  await salesOfLakhs(core, ids[2], customers[0]);
  await ipcOk(core, 'save_supplier', {
    supplier: { id: null, name: SUPPLIER, contactPerson: '', phone: '9811122233', gstin: '', address: '', category: '', creditDays: 0, openingPaise: 12_345_600, notes: '' },
  });
  await ipcOk(core, 'open_shift', { openingPaise: 23_610_000 });
  const wa = await ipcOk(core, 'wa_settings');
  await ipcOk(core, 'wa_save_settings', { settings: { ...wa, mode: 'linked' } });
}

/** The Latin words the page shows or names (text, tooltips, placeholders, accessible names, options) that the walk does not allow. */
async function latinWords(page: Page, allowed: Set<string>): Promise<string[]> {
  const texts = await page.evaluate(() => {
    const out: string[] = [];
    const shown = (el: Element) => (el as HTMLElement).checkVisibility?.({ visibilityProperty: true, opacityProperty: true }) ?? true;
    // What is English on purpose says so: the support report, a printed bill's preview.
    const printed = (el: Element) => !!el.closest('[lang="en"]');
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (!el || el.closest('script, style') || !shown(el) || printed(el)) continue;
      if (n.textContent?.trim()) out.push(n.textContent.trim());
    }
    for (const el of Array.from(document.body.querySelectorAll('[title], [placeholder], [aria-label], option'))) {
      const host = el.tagName === 'OPTION' ? el.closest('select') : el;
      if (!host || !shown(host) || printed(el)) continue;
      for (const a of ['title', 'placeholder', 'aria-label']) {
        const v = el.getAttribute(a);
        if (v) out.push(v);
      }
      if (el.tagName === 'OPTION' && el.textContent) out.push(el.textContent);
    }
    return out;
  });
  const bad = new Set<string>();
  for (const text of texts) {
    // A template's {placeholders}, a link and a UPI id are typed as they are; a code (BDAY10, 250g) holds a digit.
    const words = text.replace(/\{\w+\}|\S+:\/\/\S+|\S+@\S+/g, ' ').match(/[A-Za-z0-9][A-Za-z0-9'’]*/g) ?? [];
    for (const w of words) {
      if (/[A-Za-z]/.test(w) && !/\d/.test(w) && !allowed.has(w)) bad.add(`${w} in «${text.slice(0, 80)}»`);
    }
  }
  return [...bad];
}

/** Hindi texts drawn in a font stack without the shipped Devanagari font: a PC without one of its own shows them as boxes. */
async function unshippedHindi(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const out = new Set<string>();
    const hindi = /[\u0900-\u097F]/;
    const ours = (el: Element) => getComputedStyle(el).fontFamily.includes('Noto Sans Devanagari');
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (el && hindi.test(n.textContent ?? '') && el.getClientRects().length > 0 && !ours(el)) out.add((n.textContent ?? '').trim().slice(0, 60));
    }
    for (const el of Array.from(document.querySelectorAll('[placeholder]'))) {
      const text = el.getAttribute('placeholder') ?? '';
      if (hindi.test(text) && el.getClientRects().length > 0 && !ours(el)) out.add(text.slice(0, 60));
    }
    return [...out];
  });
}

describe('a Hindi shop', () => {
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

  it('reads no English word on any screen, tab or main dialog at either window size', async () => {
    await openNewShop(page, real.core.url);
    await seed(real.core);
    await setLang(page, 'hi');
    const allowed = new Set([...KEPT, ...(`${SHOP_DATA} ${ASK_EXAMPLES}`.match(/[A-Za-z][A-Za-z'’]*/g) ?? [])]);
    const faults: string[] = [];
    const cuts: string[] = [];
    const check = async (where: string) => {
      await drawn(page);
      faults.push(...(await latinWords(page, allowed)).map((w) => `${where}: ${w}`));
      faults.push(...(await unshippedHindi(page)).map((w) => `${where}: no Devanagari font for «${w}»`));
      // A long name of the shop's may end in an ellipsis in a list; the screen's own words may not.
      const ours = (await boxFaults(page, MAY_CUT)).filter((f) => !NAMES.some((n) => f.endsWith(`"${n}"`)));
      cuts.push(...ours.map((f) => `${where}: ${f}`));
      // A key cap or a pin drawn over a long name or a Hindi label.
      cuts.push(...(await overlapFaults(page)).map((f) => `${where}: ${f}`));
    };
    const closeAll = async () => {
      for (let i = 0; i < 4 && (await page.getByRole('dialog').count()) > 0; i++) await page.keyboard.press('Escape');
      await hasCount(page.getByRole('dialog'), 0);
    };
    /** Opens a dialog by its button, where the screen has it, checks it and closes it. */
    const dialogOf = async (where: string, name: string | RegExp) => {
      expect(name, `an opener's text at ${where}`).toBeTruthy();
      const opener = page.getByRole('button', { name, exact: typeof name === 'string' }).first();
      if (!(await opener.isVisible())) return;
      await opener.click();
      await visible(page.getByRole('dialog')).catch((e: Error) => {
        throw new Error(`${where} › ${String(name)} opened no dialog: ${e.message}`);
      });
      await settled(page);
      await check(`${where} › ${String(name)}`);
      await closeAll();
    };
    const mainNav = page.locator('nav').first();

    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      await page.setViewportSize(size);
      const at = (what: string) => `${size.width} ${what}`;
      await visible(mainNav.locator('[aria-current="page"]'));
      const labels = await mainNav.locator('button').evaluateAll((bs) => bs.map((b) => b.getAttribute('aria-label') || b.textContent || ''));
      for (const label of labels) {
        await mainNav.getByRole('button', { name: label, exact: true }).click();
        await visible(mainNav.locator('[aria-current="page"]'));
        await settled(page);
        await check(at(label));
        // The day's sales of lakhs show whole beside the counter's quick amounts.
        const today = page.locator('[data-today]');
        if (await today.isVisible()) {
          const whole = await today.evaluate((el) => el.scrollWidth <= el.clientWidth + 1 && el.scrollHeight <= el.clientHeight + 1);
          if (!whole) faults.push(`${at(label)}: the day's sales are cut: ${await today.textContent()}`);
        }
        const tabs = await page.locator('main [role="tab"]').evaluateAll((ts) => ts.map((el) => el.textContent ?? ''));
        for (const tab of tabs) {
          await page.evaluate((n) => [...document.querySelectorAll<HTMLElement>('main [role="tab"]')].find((el) => el.textContent === n)?.click(), tab);
          await settled(page);
          await check(at(`${label} › ${tab}`));
        }
        // The pages of the settings, each in turn.
        const pages = await page.locator('main nav button').evaluateAll((bs) => bs.map((b) => b.textContent ?? ''));
        for (const name of pages) {
          await page.locator('main nav').getByRole('button', { name, exact: true }).click();
          await settled(page);
          await check(at(`${label} › ${name}`));
        }
        for (const opener of [
          catalogHi.addProduct, catalogHi.newPurchase, billingHi.addCustomer, billingHi.gstShort,
          billingHi.newCustomer, hi.remindAll, suppliersHi.addSupplier, new RegExp(`^${billingHi.returnBill}\\s*F9$`),
        ]) {
          await dialogOf(at(label), opener);
        }
      }
      // A customer's khata and its payment, and the header's dialogs.
      await mainNav.getByRole('button', { name: hi.navCustomers, exact: true }).click();
      await page.getByRole('list', { name: hi.navCustomers }).getByRole('button', { name: new RegExp(CUSTOMERS[0]) }).click();
      await visible(page.locator(`section[aria-label="${CUSTOMERS[0]}"]`));
      await check(at('a customer'));
      await dialogOf(at('a customer'), hi.paymentReceived);
      await dialogOf(at('a customer'), hi.giveUdhaar);
      const header = page.locator('header');
      for (const [name, button] of [
        ['cash', header.locator(`button[title="${cashHi.cashTitle}"]`)],
        ['help', header.getByRole('button', { name: hi.help, exact: true })],
        ['WhatsApp', header.getByRole('button', { name: /^WhatsApp/ })],
      ] as const) {
        await button.first().click();
        await visible(page.getByRole('dialog'));
        await settled(page);
        await check(at(`header › ${String(name)}`));
        await closeAll();
      }
      await header.getByRole('button', { name: hi.askTitle }).click();
      await settled(page);
      await check(at('header › ask'));
      await header.getByRole('button', { name: hi.askTitle }).click();
    }
    expect({ faults, cuts, errors }).toEqual({ faults: [], cuts: [], errors: [] });
  }, 900_000);
});

describe('date boxes on a PC set to US English', () => {
  const real = withRealCore();

  it('read and take the day first in both languages', async () => {
    const context = await browser.newContext({ locale: 'en-US', viewport: { width: 1200, height: 680 } });
    const page = await context.newPage();
    const errors = watchErrors(page);
    try {
      await openNewShop(page, real.core.url);
      const made = await ipcOk(real.core, 'add_customer_full', { name: CUSTOMERS[0], phone: '9876500011', address: '', openingPaise: 10_000_000, openingNote: '' });
      const id = (made.customer as { id: number }).id;
      expect(await page.evaluate(() => navigator.language)).toBe('en-US');
      const { today, typed, fifthMarch } = await page.evaluate(() => {
        const two = (n: number) => String(n).padStart(2, '0');
        const now = new Date();
        // 5 March of this year, or of the last if that is still to come.
        const year = now.getMonth() < 2 || (now.getMonth() === 2 && now.getDate() < 5) ? now.getFullYear() - 1 : now.getFullYear();
        return { today: `${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()}`, typed: '5/3', fifthMarch: `05/03/${year}` };
      });
      for (const [lang, words] of [['en', en], ['hi', hi]] as const) {
        await setLang(page, lang);
        await page.locator('nav').first().getByRole('button', { name: words.navCustomers, exact: true }).click();
        await page.getByRole('list', { name: words.navCustomers }).getByRole('button', { name: new RegExp(CUSTOMERS[0]) }).click();
        await page.locator(`section[aria-label="${CUSTOMERS[0]}"]`).getByRole('button', { name: words.paymentReceived }).click();
        const pay = page.getByRole('dialog', { name: words.paymentReceived });
        const box = pay.getByLabel(words.entryDate);
        await expect.poll(() => box.inputValue()).toBe(today);
        await box.fill(typed);
        await box.press('Tab');
        await expect.poll(() => box.inputValue()).toBe(fifthMarch);
        if (lang === 'hi') {
          await pay.getByLabel(billingHi.amount).fill('100');
          await pay.getByRole('button', { name: hi.save, exact: true }).click();
          await hasCount(page.getByRole('dialog'), 0);
        } else {
          await page.keyboard.press('Escape');
          await hasCount(page.getByRole('dialog'), 0);
        }
      }
      const ledger = await ipcOk(real.core, 'customer_ledger', { id });
      const paid = (ledger.entries as { kind: string; timestamp: number }[]).find((e) => e.kind === 'GIVE');
      expect(paid, JSON.stringify(ledger.entries)).toBeTruthy();
      const day = await page.evaluate((ms) => {
        const d = new Date(ms);
        return `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;
      }, paid!.timestamp);
      expect(day).toBe(fifthMarch);
      expect(errors, errors.join('\n')).toEqual([]);
    } finally {
      await context.close();
    }
  });
});

/** A new shop of the long name, GST-registered or not, selling the ₹2,36,100 monitor; answers the monitor's id. */
async function lakhShop(page: Page, core: RunningCore, gst: boolean, barcode = ''): Promise<number> {
  await openNewShop(page, core.url);
  const shop = await ipcOk(core, 'shop_info');
  await ipcOk(core, 'update_shop', {
    form: {
      name: SHOP_NAME, address: shop.address, phone: '9812345678', gstin: gst ? '09AAACH7409R1ZZ' : '', gstType: gst ? 'REGULAR' : '',
      gstExclusive: false, gstDefaultRate: gst ? 12 : 0, roundOff: true,
    },
  });
  const made = await ipcOk(core, 'save_product', {
    product: {
      id: null, name: PRODUCTS[2].name, variant: '', category: '', barcode, sku: '', unit: 'Pcs', pricePaise: PRODUCTS[2].pricePaise, mrpPaise: 0,
      purchasePricePaise: 0, gstRate: gst ? 12 : 0, hsn: gst ? '9018' : '', loose: false, trackStock: false, stock: 0, minStockAlert: 0, discount: 0, quickItem: false,
    },
  });
  return made.id as number;
}

describe('the header with every chip', () => {
  const real = withRealCore();

  it('keeps every control inside the window at 1200×680 in both languages', async () => {
    const { context, page, errors } = await watchedPage(browser, { viewport: { width: 1200, height: 680 }, prepare: (c) => c.clock.install() });
    const answer = (body: unknown) => (route: Route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    // An update ready, changes waiting for the cloud and a broken bill chain: chips the new shop would not have yet.
    await page.route('**/ipc/update_check', answer({ version: '10.12.3', current: '0.1.5', notes: '', date: 0, downloaded: true }));
    await page.route('**/ipc/sync_status', answer({ blocked: '', waiting: [{ kind: 'bill', count: 1234, oldestMs: 0, attempts: 0, lastError: '' }], total: 1234 }));
    await page.route('**/ipc/verify_bills', answer(1234));
    try {
      const { core } = real;
      const product = await lakhShop(page, core, false);
      await ipcOk(core, 'save_user', { form: { user: { id: null, name: 'Ramesh Kumar Agarwal', perms: OWNER_PERMS, isActive: true }, pin: '4826' } });
      await ipcOk(core, 'open_shift', { openingPaise: 47_225_474 });
      await salesOfLakhs(core, product, null);
      const wa = await ipcOk(core, 'wa_settings');
      await ipcOk(core, 'wa_save_settings', { settings: { ...wa, mode: 'linked' } });
      const header = page.locator('header');
      for (const [lang, words] of [['en', en], ['hi', hi]] as const) {
        await setLang(page, lang);
        await startScreenGone(page);
        await page.clock.fastForward(FIRST_CHECK_MS);
        const later = page.getByRole('dialog').getByRole('button', { name: words.updLater });
        if (lang === 'en') await later.click();
        await visible(header.locator('[data-update-chip]'));
        await visible(header.getByRole('button', { name: /^WhatsApp/ }));
        await visible(header.getByText('1234'));
        await visible(header.getByRole('button', { name: new RegExp(words.logout) }));
        await drawn(page);
        const out = await header.evaluate((h) => {
          const width = document.documentElement.clientWidth;
          const faults = [...h.querySelectorAll<HTMLElement>('button, [title]')]
            .filter((el) => el.getBoundingClientRect().right > width + 0.5 || el.getBoundingClientRect().left < 0)
            .map((el) => `${el.getAttribute('title') || el.textContent}: ${Math.round(el.getBoundingClientRect().right - width)}px past the window`);
          if (h.scrollWidth > h.clientWidth) faults.push(`the header is ${h.scrollWidth - h.clientWidth}px too wide`);
          // A part whose words run past its own box runs into its neighbour.
          for (const part of [...h.children] as HTMLElement[]) {
            if (part.scrollWidth > part.clientWidth + 1) faults.push(`${part.textContent}: runs ${part.scrollWidth - part.clientWidth}px past its box`);
          }
          return faults;
        });
        // The day's sales of lakhs beside the counter's quick amounts, whole.
        const today = page.locator('[data-today]');
        await visible(today);
        out.push(...(await today.evaluate((el) => (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1 ? [`cut: ${el.textContent}`] : []))));
        expect(out, lang).toEqual([]);
        await screenshot(page, `header-every-chip-${lang}-1200`, { mayCut: ['header [title]'] });
      }
      expect(errors, errors.join('\n')).toEqual([]);
    } finally {
      await context.close();
    }
  });
});

describe('the bill summary with a long GST buyer', () => {
  const real = withRealCore();
  const BUYER = 'Shree Ganesh Kirana and General Stores Private Limited';
  const BARCODE = '8901000236100';

  it('shows the whole buyer, the round off and what is to pay at both sizes in both languages', async () => {
    const { context, page, errors } = await watchedPage(browser);
    try {
      await lakhShop(page, real.core, true, BARCODE);
      const summary = page.getByTestId('bill-summary');
      for (const [lang, words] of [['en', { ...en, ...billingEn }], ['hi', { ...hi, ...billingHi }]] as const) {
        await setLang(page, lang);
        await startScreenGone(page);
        const scan = page.locator('input[data-scan-target]').first();
        await visible(scan);
        // ₹2,36,100 and ₹12.35: a lakh bill that rounds off.
        if ((await page.getByTestId('cart-line').count()) === 0) {
          await scan.fill(BARCODE);
          await scan.press('Enter');
          await hasCount(page.getByTestId('cart-line'), 1);
          const general = page.getByLabel(words.generalItem, { exact: true });
          await general.fill('12.35');
          await general.press('Enter');
          await hasCount(page.getByTestId('cart-line'), 2);
        }
        await visible(summary.getByText(words.roundOff, { exact: true }));
        const chip = page.getByRole('button', { name: new RegExp(`^${words.gstShort}`) });
        if (!(await chip.innerText()).includes(BUYER)) {
          await chip.click();
          const gst = page.getByRole('dialog', { name: words.gstOnBill });
          await gst.getByLabel(words.buyerName).fill(BUYER);
          await gst.getByRole('button', { name: words.done, exact: true }).click();
          await hasCount(page.getByRole('dialog'), 0);
        }
        // Back-dated, the date beside the chip says so in words that need their room too.
        const date = page.locator(`button[title="${words.billDate}"]`);
        if (!(await date.innerText()).includes(words.backDate)) {
          await date.click();
          const box = page.getByRole('textbox', { name: words.billDate });
          await box.fill('5/12');
          await box.press('Enter');
        }
        const whole = (el: Element) => ({
          text: (el as HTMLElement).innerText.replace(/\s+/g, ' '),
          whole: el.scrollWidth <= el.clientWidth + 1 && el.scrollHeight <= el.clientHeight + 1 && getComputedStyle(el).textOverflow !== 'ellipsis',
        });
        for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
          await page.setViewportSize(size);
          await drawn(page);
          const where = `${lang} ${size.width}`;
          const shown = { chip: await chip.evaluate(whole), date: await date.evaluate(whole) };
          expect([where, shown]).toEqual([where, {
            chip: { text: `${words.gstShort} · ${BUYER}`, whole: true }, date: { text: expect.stringContaining(words.backDate), whole: true },
          }]);
          // In sight: inside the window and inside every box around it that scrolls or clips.
          const inSight = (el: Element) => {
            const r = el.getBoundingClientRect();
            if (r.top < 0 || r.bottom > window.innerHeight + 0.5) return false;
            for (let p = el.parentElement; p; p = p.parentElement) {
              if (getComputedStyle(p).overflowY === 'visible') continue;
              const b = p.getBoundingClientRect();
              if (r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5) return false;
            }
            return true;
          };
          const sight = {
            roundOff: await summary.getByText(words.roundOff, { exact: true }).evaluate(inSight),
            toPay: await summary.getByTestId('to-pay').evaluate(inSight),
          };
          expect([where, sight]).toEqual([where, { roundOff: true, toPay: true }]);
          expect(await summary.getByTestId('to-pay').innerText()).toMatch(/^₹2,36,112(\.00)?$/);
          await screenshot(page, `summary-long-buyer-${lang}-${size.width}`, { mayCut: MAY_CUT });
        }
        await page.setViewportSize({ width: 1366, height: 768 });
      }
      expect(errors, errors.join('\n')).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
