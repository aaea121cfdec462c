// The receipt printer's options and the activity log on the real core, with
// a spooler of the test's own: the options set on the page reach a bill
// printed to a real CUPS queue and a fashion shop's exchange slip, and the
// owner reads a bill edit, a drawer open and a wrong PIN newest first, page
// after page. Both pages are looked at, checked by axe and walked by the
// keys in English and Hindi at the shop's two window sizes.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { eventually, visible } from './lib/assert';
import { findings } from './lib/axe';
import { drawn, launchBrowser, screenshot, setLang, watchedPage } from './lib/browser';
import { ipc, ipcOk, withRealCore, type RunningCore } from './lib/core';
import { cupsFolder, startCups, type PrivateCups } from './lib/cups';
import { buildHarness } from './lib/harness';
import { repoRoot } from './lib/paths';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';
import { loginEn, loginHi } from '../web/login/dict';
import { printingEn, printingHi } from '../web/printing/dict';

const spool = cupsFolder();
let cups: PrivateCups;
let browser: Browser;
let harnessJs: string;
beforeAll(async () => {
  harnessJs = buildHarness(join(repoRoot, 'build', 'e2e-settings-pages'));
  cups = await startCups(spool.top);
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
  await cups?.stop();
});

const NOTE = 'Exchange within 10 days with tag and bill';
const WANTED = {
  printer: 'receipt', paperMm: 80, mode: 'auto', autoPrint: true, drawerOnCash: false, copies: 2, language: 'hi',
  showLogo: true, showQr: true, showMrp: true, footerNote: NOTE, exchangeDays: 10,
};

const settingsNav = (page: Page, words: Record<string, string>) => page.getByRole('navigation', { name: words.navSettings });

async function openPage(page: Page, words: Record<string, string>, title: string): Promise<void> {
  await page.locator('nav').getByRole('button', { name: words.navSettings, exact: true }).click();
  await settingsNav(page, words).getByRole('button', { name: title }).click();
  await visible(page.getByRole('heading', { name: title }));
}

/** A clothes shop with a UPI id, a kurta sold below its MRP, and a customer. */
async function seed(core: RunningCore): Promise<{ productId: number; customerId: number }> {
  await ipcOk(core, 'update_shop', {
    form: { name: 'Sharma Fashion', address: 'Karol Bagh, New Delhi', phone: '9876543210', gstin: '', gstType: '', gstExclusive: false, gstDefaultRate: 0, roundOff: false },
  });
  await ipcOk(core, 'set_business_profile', { kind: 'clothes', modulesOn: [], modulesOff: [] });
  await ipcOk(core, 'set_upi_id', { upiId: 'sharma@okhdfcbank' });
  const product = await ipcOk(core, 'save_product', {
    product: {
      id: null, name: 'Cotton Kurta', variant: 'M', category: 'Kurtas', barcode: '', sku: '', unit: 'Pcs', pricePaise: 80_000, mrpPaise: 100_000,
      purchasePricePaise: 50_000, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 40, minStockAlert: 5, discount: 0, quickItem: false,
    },
  });
  const customer = await ipcOk(core, 'add_customer_full', { name: 'Ramesh Kumar', phone: '9876500011', address: '', openingPaise: 0, openingNote: '' });
  return { productId: product.id as number, customerId: (customer.customer as { id: number }).id };
}

const draft = (productId: number, qty: number, mode: string, customerId: number | null) => ({
  customerId,
  lines: [{ productId, name: 'Cotton Kurta', variant: 'M', pricePaise: 80_000, qty, discount: 0, discountType: 'FIXED', totalPaise: 80_000 * qty }],
  subtotalPaise: 80_000 * qty, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: 80_000 * qty,
  paymentMode: mode, cashGivenPaise: mode === 'CASH' ? 80_000 * qty : 0, gstLines: [],
  extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
});

/** Notes every text and picture drawn on a canvas from now on. */
const noteDrawing = (page: Page) => page.evaluate(() => {
  const w = window as unknown as { drawnTexts: string[]; drawnSvgs: number };
  w.drawnTexts = [];
  w.drawnSvgs = 0;
  const proto = CanvasRenderingContext2D.prototype;
  const fillText = proto.fillText;
  const drawImage = proto.drawImage as (...a: unknown[]) => void;
  proto.fillText = function (this: CanvasRenderingContext2D, text: string, ...rest: [number, number]) {
    w.drawnTexts.push(text);
    return fillText.call(this, text, ...rest);
  };
  proto.drawImage = function (this: CanvasRenderingContext2D, ...a: unknown[]) {
    if (a[0] instanceof HTMLImageElement && a[0].src.startsWith('data:image/svg+xml')) w.drawnSvgs += 1;
    return drawImage.apply(this, a);
  } as typeof proto.drawImage;
});
const drawing = (page: Page) => page.evaluate(() => {
  const w = window as unknown as { drawnTexts: string[]; drawnSvgs: number };
  const seen = { texts: w.drawnTexts.join('\n'), svgs: w.drawnSvgs };
  w.drawnTexts = [];
  w.drawnSvgs = 0;
  return seen;
});

type H = Record<string, (...a: unknown[]) => unknown>;
const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => (window as unknown as { tvHarness: H }).tvHarness[n as string](...(a as unknown[])), [name, args] as const);

describe('the receipt options and the activity log on the real core', () => {
  const real = withRealCore({ env: { CUPS_SERVER: spool.server } });
  let seeded: { productId: number; customerId: number };
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, { bypassCSP: true }));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('sets the receipt options on the page, and a bill and an exchange slip printed to CUPS follow them', async () => {
    const { core } = real;
    {
      await openNewShop(page, core.url);
      seeded = await seed(core);
      await page.reload();
      await openPage(page, en, en.receiptPrinter);
      await page.getByLabel(en.printerName).selectOption(cups.queue);
      await page.getByRole('radiogroup', { name: printingEn.receiptCopies }).getByRole('radio', { name: '2' }).click();
      await page.getByLabel(printingEn.billLanguage).selectOption('hi');
      for (const name of [printingEn.receiptLogo, printingEn.receiptQr, printingEn.receiptMrp]) await page.getByRole('switch', { name }).click();
      // The exchange note of a clothes shop is offered; the days then move it.
      await page.getByRole('button', { name: printingEn.billNoteUseExchange }).click();
      await eventually('the exchange note is saved', async () => (await ipcOk(core, 'print_settings')).footerNote !== '', async () => '');
      await page.locator('input[name=exchange-days]').fill('10');
      await page.locator('input[name=exchange-days]').press('Tab');
      await eventually('the days are saved', async () => (await ipcOk(core, 'print_settings')).exchangeDays === 10, async () => '');
      expect((await ipcOk(core, 'print_settings')).footerNote).toBe('Exchange within 10 days with tag and bill. No exchange on sale items.');
      const note = page.locator('textarea[name=footer-note]');
      await note.fill(NOTE);
      await note.press('Tab');
      await eventually(
        'the page saved every option',
        async () => JSON.stringify(await ipcOk(core, 'print_settings')) === JSON.stringify(WANTED),
        async () => JSON.stringify(await ipcOk(core, 'print_settings')),
      );

      const bill = await ipcOk(core, 'save_bill', { draft: draft(seeded.productId, 1, 'UDHAAR', seeded.customerId) });
      await page.addScriptTag({ path: harnessJs });
      await page.evaluate(() => (window as unknown as { tvHarness: { start: (l: string) => Promise<void> } }).tvHarness.start('en'));
      await noteDrawing(page);
      expect(await call(page, 'print', bill, false)).toBe('printed');
      await eventually('two copies are printed', async () => cups.doneJobs().length === 2, async () => cups.doneJobs().join(', '));
      // The receipt went as a raster picture 72 bytes wide: ESC @, then GS v 0 with 72 bytes a row.
      expect(cups.output().subarray(0, 8)).toEqual(Buffer.from([0x1b, 0x40, 0x1d, 0x76, 0x30, 0x00, 72, 0x00]));
      const receipt = await drawing(page);
      for (const words of ['कुल रकम', 'उधार', 'MRP', 'आपकी बचत', NOTE, 'UPI से भुगतान के लिए स्कैन करें', 'धन्यवाद! फिर पधारें']) {
        expect(receipt.texts, words).toContain(words);
      }
      expect(receipt.svgs).toBe(1);

      expect(await call(page, 'slip', bill)).toBe('printed');
      await eventually('the slip is printed', async () => cups.doneJobs().length === 3, async () => cups.doneJobs().join(', '));
      const slip = await drawing(page);
      const till = new Intl.DateTimeFormat('en-IN', { day: 'numeric', month: 'short', year: 'numeric' }).format((bill.timestamp as number) + 10 * 86_400_000);
      expect(slip.texts).toContain('EXCHANGE SLIP');
      expect(slip.texts).toContain('Exchange till');
      expect(slip.texts).toContain(till);
      expect(slip.texts).toContain(NOTE);
      expect(errors).toEqual([]);
    }
  });

  it('shows a bill edit, a drawer open and a wrong PIN newest first, and a second page after 50 rows', async () => {
    const { core } = real;
    {
      // Without a printer the drawer is not opened, but each try is recorded.
      await ipcOk(core, 'save_print_settings', { settings: { ...WANTED, printer: '' } });
      for (let i = 0; i < 52; i++) expect((await ipc(core, 'open_drawer')).ok).toBe(false);
      const sale = await ipcOk(core, 'save_bill', { draft: draft(seeded.productId, 1, 'CASH', null) });
      await ipcOk(core, 'update_bill', { id: sale.id, draft: draft(seeded.productId, 2, 'CASH', null) });
      const perms = { modes: ['CASH', 'UPI', 'UDHAAR'], maxDisc: 100, returns: true, reports: true, cost: true, inventory: true, udhaar: true, edits: 'all', editMin: 10 };
      const owner = await ipcOk(core, 'save_user', { form: { user: { id: null, name: 'Asha', perms: { ...perms, role: 'owner' }, isActive: true }, pin: '1357' } });
      expect((await ipc(core, 'unlock_counter', { id: owner.id, pin: '2468' })).ok).toBe(false);

      await page.reload();
      await openPage(page, en, loginEn.activityLog);
      const whats = () => page.locator('main tbody tr td:nth-child(2)').allInnerTexts();
      await eventually('the first page shows', async () => (await whats()).length === 50, async () => String((await whats()).length));
      const first = await whats();
      expect(first[0]).toBe(loginEn.actPinWrong);
      expect(first.indexOf(loginEn.actBillEdit)).toBeGreaterThan(0);
      expect(first.indexOf(loginEn.actBillEdit)).toBeLessThan(first.indexOf(loginEn.actDrawer));
      expect(await page.locator('main tbody tr').first().locator('td').nth(2).innerText()).toBe('Asha');
      await page.getByRole('button', { name: loginEn.actMore }).click();
      await eventually('the second page shows', async () => (await whats()).length > 50, async () => String((await whats()).length));
      const all = await whats();
      expect(all.slice(0, 50)).toEqual(first);
      await expect.poll(() => page.getByRole('button', { name: loginEn.actMore }).count()).toBe(0);
      expect(errors).toEqual([]);
    }
  });

  for (const lang of ['en', 'hi'] as const) {
    it(`draws both pages within their boxes, passes axe and walks the receipt page by the keys (${lang})`, async () => {
      const words = { ...(lang === 'en' ? en : hi), ...(lang === 'en' ? printingEn : printingHi), ...(lang === 'en' ? loginEn : loginHi) };
      {
        await ipcOk(real.core, 'save_print_settings', { settings: WANTED });
        await setLang(page, lang);
        const faults: string[] = [];
        for (const [title, tag] of [[words.receiptPrinter, 'receipt'], [words.activityLog, 'activity']] as const) {
          await openPage(page, words, title);
          await visible(page.locator('main form, main table, main textarea').first());
          for (const [width, height] of [[1366, 768], [1200, 680]] as const) {
            await page.setViewportSize({ width, height });
            await drawn(page);
            await screenshot(page, `settings-${tag}-${lang}-${width}`);
          }
          faults.push(...(await findings(page, `${lang} ${tag}`)));
        }
        expect(faults).toEqual([]);

        // From the page's entry in the list, Tab reaches every control of the receipt page.
        await openPage(page, words, words.receiptPrinter);
        await settingsNav(page, words).getByRole('button', { name: words.receiptPrinter }).focus();
        const reached = new Set<string>();
        for (let i = 0; i < 30; i++) {
          await page.keyboard.press('Tab');
          reached.add(await page.evaluate(() => {
            const a = document.activeElement as HTMLElement;
            const labelledBy = a.getAttribute('aria-labelledby');
            return a.getAttribute('name') ?? (labelledBy ? document.getElementById(labelledBy)?.textContent : null) ?? a.textContent ?? a.tagName;
          }));
        }
        for (const want of ['footer-note', 'exchange-days', words.receiptLogo, words.receiptQr, words.receiptMrp, words.testPrint]) {
          expect([...reached], want).toContain(want);
        }
        expect(errors).toEqual([]);
      }
    });
  }
});
