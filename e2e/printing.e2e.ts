// Receipts, invoices and labels in headless Chromium on the real core: a
// Hindi bill goes to the printer as a picture of 80 mm paper, and the
// receipt preview, the picture receipt, the A4 invoice and the label studio
// are looked at in both languages at the shop's window sizes.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { acrossPage, launchBrowser, printedSheet, screenshot, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { buildHarness } from './lib/harness';
import { repoRoot } from './lib/paths';
import { inclusiveGst } from '../web/core/money';

const outDir = join(repoRoot, 'build', 'e2e-printing');
let harnessJs: string;

const SHOP = {
  name: 'शर्मा किराना स्टोर', address: '12 Main Bazaar, Karol Bagh\nNew Delhi 110005', phone: '9876543210', gstin: '07AAACS1234F1ZU',
  gstType: 'REGULAR', gstExclusive: false, gstDefaultRate: 5, roundOff: false,
};

const line = (productId: number, name: string, variant: string, pricePaise: number, qty: number) => ({
  productId, name, variant, pricePaise, qty, discount: 0, discountType: 'FIXED', totalPaise: Math.round(pricePaise * qty),
});

const LINES = [
  line(0, 'बासमती चावल', '5 किलो', 54000, 1), line(0, 'अरहर दाल', '', 16000, 2), line(0, 'Amul Butter', '500 g', 27500, 1),
];

async function seedBill(core: RunningCore): Promise<Record<string, unknown>> {
  expect((await ipc(core, 'update_shop', { form: SHOP })).ok).toBe(true);
  const total = LINES.reduce((s, l) => s + l.totalPaise, 0);
  const taxable = Math.round(total / 1.05);
  const saved = await ipc(core, 'save_bill', {
    draft: {
      lines: LINES, subtotalPaise: total, discountPaise: 0, taxPaise: total - taxable, addedTaxPaise: 0, roundOffPaise: 0,
      totalPaise: total, paymentMode: 'CASH', cashGivenPaise: 120000,
      gstLines: LINES.map((l) => ({ rate: 5, taxablePaise: Math.round(l.totalPaise / 1.05), taxPaise: l.totalPaise - Math.round(l.totalPaise / 1.05) })),
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: '', buyerGstin: '' },
    },
  });
  expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
  return saved.body as Record<string, unknown>;
}

// 2.00 off each, 10 % off, a buy-2-get-1 offer, 6.00 off the bill, and a business buyer.
const DISCOUNTED = [
  { productId: 0, name: 'Desi Ghee', variant: '500 g', pricePaise: 2000, qty: 5, discount: 200, discountType: 'FIXED', totalPaise: 9000 },
  { productId: 0, name: 'बासमती चावल', variant: '5 किलो', pricePaise: 54000, qty: 1, discount: 10, discountType: 'PERCENTAGE', totalPaise: 48600 },
  { productId: 0, name: 'Dettol Soap', variant: '', pricePaise: 5000, qty: 3, discount: 100 / 3, discountType: 'PERCENTAGE', totalPaise: 10000 },
];

async function seedDiscountedBill(core: RunningCore): Promise<Record<string, unknown>> {
  const subtotal = DISCOUNTED.reduce((s, l) => s + l.totalPaise, 0);
  const discount = 600;
  const gst = inclusiveGst(DISCOUNTED.map((l) => l.totalPaise), DISCOUNTED.map(() => 5), subtotal - discount, false, false);
  const saved = await ipc(core, 'save_bill', {
    draft: {
      lines: DISCOUNTED, subtotalPaise: subtotal, discountPaise: discount, taxPaise: gst.taxPaise, addedTaxPaise: 0, roundOffPaise: 0,
      totalPaise: subtotal - discount, paymentMode: 'CASH', cashGivenPaise: 70000,
      gstLines: gst.lines.map((l) => ({ rate: l.rate, taxablePaise: l.taxablePaise, taxPaise: l.taxPaise })),
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: 'Sharma Traders Pvt Ltd', buyerGstin: '27AAPFU0939F1ZV' },
    },
  });
  expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
  return saved.body as Record<string, unknown>;
}

const paise = (text: string) => Math.round(Number(text.split('\n')[0].replace(/[₹,\s]/g, '')) * 100);

let browser: Browser;
beforeAll(async () => {
  harnessJs = buildHarness(outDir);
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface Sent {
  widthBytes: string;
  drawer: string;
  bytes: number;
}

/** The app's page from the real core with the printing piece over it; print_picture is caught before the spooler. */
async function open(core: RunningCore, size: { width: number; height: number }, lang: 'en' | 'hi') {
  const { context, page, errors } = await watchedPage(browser, { viewport: size, bypassCSP: true });
  const sent: Sent[] = [];
  await page.route('**/ipc/print_picture', async (route) => {
    const req = route.request();
    const headers = JSON.parse(decodeURIComponent(req.headers()['x-tavrelon-headers'] ?? '%7B%7D')) as Record<string, string>;
    sent.push({ widthBytes: headers['width-bytes'], drawer: headers.drawer, bytes: req.postDataBuffer()?.length ?? 0 });
    await route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
  });
  await page.goto(core.url);
  await page.waitForFunction(() => !!(window as unknown as { __TAVRELON_SHELL__?: unknown }).__TAVRELON_SHELL__);
  await page.addScriptTag({ path: harnessJs });
  await page.evaluate((l) => (window as unknown as { tvHarness: { start: (l: string) => Promise<void> } }).tvHarness.start(l), lang);
  return { page, errors, sent, close: () => context.close() };
}

type H = Record<string, (...a: unknown[]) => unknown>;
const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => (window as unknown as { tvHarness: H }).tvHarness[n as string](...(a as unknown[])), [name, args] as const);

describe('printing on the real core', () => {
  const real = withRealCore();
  let bill: Record<string, unknown>;
  let discounted: Record<string, unknown>;
  beforeAll(async () => {
    bill = await seedBill(real.core);
    discounted = await seedDiscountedBill(real.core);
  });

  it('sends a Hindi bill as one picture per copy, 72 bytes wide for 80 mm paper, the drawer with the first', async () => {
    const core = real.core;
    const settings = {
      printer: 'Counter TVS', paperMm: 80, mode: 'auto', autoPrint: true, drawerOnCash: true, copies: 2, language: 'hi',
      showLogo: false, showQr: false, showMrp: false, footerNote: '', exchangeDays: 7,
    };
    const savedSettings = await ipc(core, 'save_print_settings', { settings });
    expect(savedSettings.ok, JSON.stringify(savedSettings.body)).toBe(true);
    const s = await open(core, { width: 1366, height: 768 }, 'en');
    try {
      expect(await call(s.page, 'print', bill, true)).toBe('printed');
      expect(s.sent.map((x) => [x.widthBytes, x.drawer])).toEqual([['72', '1'], ['72', '0']]);
      expect(s.sent[0].bytes % 72).toBe(0);
      expect(s.sent[0].bytes / 72).toBeGreaterThan(400);
      expect(s.sent[1].bytes).toBe(s.sent[0].bytes);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('prints the invoice through the browser, saving the buyer only when it changed', async () => {
    const s = await open(real.core, { width: 1366, height: 768 }, 'en');
    try {
      const buyerCalls: string[] = [];
      s.page.on('request', (r) => {
        if (r.url().endsWith('/ipc/set_invoice_buyer')) buyerCalls.push(r.postData() ?? '');
      });
      await s.page.evaluate(() => {
        const w = window as unknown as { printed: string[] };
        w.printed = [];
        window.print = () => {
          w.printed.push(`${document.body.className}|${[...document.querySelectorAll('style')].some((x) => x.textContent?.includes('size: A5'))}`);
          window.dispatchEvent(new Event('afterprint'));
        };
      });
      const printed = () => s.page.evaluate(() => (window as unknown as { printed: string[] }).printed);
      await call(s.page, 'invoice', bill.id);
      const dialog = s.page.getByRole('dialog');
      await dialog.locator('.print-invoice').waitFor();
      await dialog.getByLabel('Design').selectOption('bold');
      await dialog.getByLabel('Paper').selectOption('A5');
      await dialog.getByRole('button', { name: 'Print' }).click();
      await s.page.waitForFunction(() => (window as unknown as { printed: string[] }).printed.length === 1);
      expect(await printed()).toEqual(['printing-invoice|true']);
      expect(buyerCalls).toEqual([]);
      expect(await s.page.evaluate(() => document.body.classList.contains('printing-invoice'))).toBe(false);
      expect(await s.page.evaluate(() => localStorage.getItem('invoice.design'))).toBe('bold');
      // On paper: one A5 page, margin to margin.
      const sheet = await printedSheet(s.page, dialog.getByRole('button', { name: 'Print' }), 'invoice-a5-print');
      expect(sheet).toMatchObject({ pages: 1, blankPages: 0 });
      expect(acrossPage(sheet, 10), JSON.stringify(sheet)).toBe(true);
      expect(sheet.text).toContain('GSTIN: 07AAACS1234F1ZU');

      await dialog.getByLabel('Bill to (name)').fill('Verma Traders');
      await dialog.getByLabel("Buyer's GSTIN (business)").fill('27aaacs 1234f1zs');
      await dialog.getByRole('button', { name: 'Print' }).click();
      await s.page.waitForFunction(() => (window as unknown as { printed: string[] }).printed.length === 2);
      expect(buyerCalls.map((b) => JSON.parse(b))).toEqual([{ billId: bill.id, name: 'Verma Traders', gstin: '27AAACS1234F1ZS' }]);
      const text = await dialog.locator('.print-invoice').innerText();
      expect(text).toContain('IGST');
      expect(text).toContain('Place of supply: Maharashtra');
      const stored = (await ipc(real.core, 'bill_invoice', { billId: bill.id })).body as { buyerName: string };
      expect(stored.buyerName).toBe('Verma Traders');
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('draws a 58 mm picture at the printer\'s own text size, not the 80 mm layout shrunk', async () => {
    const s = await open(real.core, { width: 1366, height: 768 }, 'en');
    try {
      const wide = (await call(s.page, 'pictureSize', discounted, 80)) as { widthBytes: number; height: number };
      const narrow = (await call(s.page, 'pictureSize', discounted, 58)) as { widthBytes: number; height: number };
      expect([wide.widthBytes, narrow.widthBytes]).toEqual([72, 48]);
      // The same words in letters of the same size take at least as many rows on the narrower paper.
      expect(narrow.height).toBeGreaterThanOrEqual(wide.height);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('prints an invoice whose lines add up, with the stamp off every figure', async () => {
    const s = await open(real.core, { width: 1366, height: 768 }, 'en');
    try {
      await call(s.page, 'invoice', discounted.id);
      const sheet = s.page.getByRole('dialog').locator('.print-invoice');
      await sheet.locator('.items tbody tr').first().waitFor();
      const table = await sheet.locator('.items').evaluate((t) => ({
        heads: [...t.querySelectorAll('th')].map((h) => h.textContent ?? ''),
        rows: [...t.querySelectorAll('tbody tr')].map((r) => [...r.children].map((c) => (c as HTMLElement).innerText)),
      }));
      expect(table.heads).toEqual(['#', 'Item', 'HSN', 'Qty', 'Rate', 'Discount', 'Taxable', 'GST', 'Amount']);
      const col = (name: string) => table.heads.indexOf(name);
      let amounts = 0;
      for (const r of table.rows) {
        const gross = Math.round(Number(r[col('Qty')]) * paise(r[col('Rate')]));
        const amount = paise(r[col('Amount')]);
        expect(gross + paise(r[col('Discount')] || '0'), r.join(' | ')).toBe(amount);
        expect(paise(r[col('Taxable')]) + paise(r[col('GST')]), r.join(' | ')).toBe(amount);
        amounts += amount;
      }
      expect(amounts).toBe(discounted.totalPaise);
      const text = await sheet.innerText();
      expect(text).toMatch(/Subtotal\s+790.00/);
      expect(text).toMatch(/Discount\s+-120.00/);

      const stamp = await sheet.locator('.stamp').boundingBox();
      expect(stamp).not.toBeNull();
      for (const box of await sheet.locator('.num, .items td, .items th').evaluateAll((els) => els.map((e) => {
        const r = e.getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height, text: (e as HTMLElement).innerText };
      }))) {
        const apart = box.x >= stamp!.x + stamp!.width || stamp!.x >= box.x + box.width || box.y >= stamp!.y + stamp!.height ||
          stamp!.y >= box.y + box.height;
        expect(apart, `the stamp covers ${box.text}`).toBe(true);
      }
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('prints a part-paid udhaar bill\'s invoice to PDF with the due left, and its QR asks for that due', async () => {
    const core = real.core;
    expect((await ipc(core, 'set_upi_id', { upiId: 'sharmakirana@okaxis' })).ok).toBe(true);
    const customer = await ipc(core, 'add_customer', { name: 'Gupta Contractors', phone: '9812345670' });
    expect(customer.ok, JSON.stringify(customer.body)).toBe(true);
    const customerId = (customer.body as { id: number }).id;
    const cement = line(0, 'Cement', '50 kg', 118050, 200);
    const taxable = Math.round(cement.totalPaise / 1.18);
    const saved = await ipc(core, 'save_bill', {
      draft: {
        lines: [cement], subtotalPaise: cement.totalPaise, discountPaise: 0, taxPaise: cement.totalPaise - taxable, addedTaxPaise: 0,
        roundOffPaise: 0, totalPaise: cement.totalPaise, paymentMode: 'UDHAAR', cashGivenPaise: 0, customerId,
        gstLines: [{ rate: 18, taxablePaise: taxable, taxPaise: cement.totalPaise - taxable }],
        extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: '', buyerGstin: '' },
      },
    });
    expect(saved.ok, JSON.stringify(saved.body)).toBe(true);
    const paid = await ipc(core, 'add_ledger_entry', {
      entry: { customerId, kind: 'GIVE', amountPaise: 15_000_000, note: '', mode: 'UPI', timestamp: null },
    });
    expect(paid.ok, JSON.stringify(paid.body)).toBe(true);

    const s = await open(core, { width: 1366, height: 768 }, 'en');
    try {
      const asked: number[] = [];
      s.page.on('request', (r) => {
        if (r.url().endsWith('/ipc/upi_qr')) asked.push((r.postDataJSON() as { amountPaise: number }).amountPaise);
      });
      await call(s.page, 'invoice', (saved.body as { id: number }).id);
      const dialog = s.page.getByRole('dialog');
      await dialog.locator('.print-invoice img').first().waitFor();
      expect(asked).toEqual([8_610_000]);
      const sheet = await printedSheet(s.page, dialog.getByRole('button', { name: 'Print' }), 'invoice-part-paid');
      expect(sheet.text).toMatch(/Balance due: ₹\s*86,100\.00/);
      // The stamp is turned on the paper, so the PDF's text has it in pieces.
      expect(await dialog.locator('.print-invoice .stamp').innerText()).toBe('PART PAID');
      expect(sheet.text).toContain('Scan to pay by UPI · sharmakirana@okaxis');
      expect(sheet.text).toMatch(/Total\s+₹\s*2,36,100\.00/);
      expect(s.errors).toEqual([]);
    } finally {
      await s.close();
    }
  });

  it('gives a Devanagari name a picture for the label printer and an English one none', async () => {
    const s = await open(real.core, { width: 1366, height: 768 }, 'en');
    try {
      expect(await call(s.page, 'nameImage', 'बासमती चावल', '5 किलो', 50)).toEqual({ widthBytes: 47, height: 54, inked: true });
      expect(await call(s.page, 'nameImage', 'कुर्ता', '', 38)).toEqual({ widthBytes: 35, height: 28, inked: true });
      expect(await call(s.page, 'nameImage', 'Amul Butter', '₹ pack', 50)).toBeNull();
    } finally {
      await s.close();
    }
  });

  for (const lang of ['en', 'hi'] as const) {
    for (const size of [{ width: 1366, height: 768 }, { width: 1200, height: 680 }]) {
      const tag = `${lang}-${size.width}`;
      it(`shows the receipt preview, the picture receipt, the A4 invoice and the label studio (${tag})`, async () => {
        const s = await open(real.core, size, lang);
        try {
          await call(s.page, 'preview', bill, 'No exchange after 7 days');
          await s.page.locator('.print-area').waitFor();
          expect(await s.page.locator('.print-area').innerText()).toContain('Change');
          await screenshot(s.page, `printing-preview-${tag}`, { mayCut: ['.receipt-line-name', '.receipt-sep'] });

          await call(s.page, 'picture', bill, lang);
          await s.page.locator('#receipt-png').waitFor();
          await screenshot(s.page, `printing-receipt-picture-${tag}`);
          for (const paper of [80, 58]) {
            await call(s.page, 'picture', discounted, lang, paper);
            await s.page.locator('#receipt-png').waitFor();
            await screenshot(s.page, `printing-receipt-discounts-${paper}-${tag}`);
          }
          await call(s.page, 'preview', discounted, '');
          await s.page.locator('.print-area').waitFor();
          await screenshot(s.page, `printing-preview-discounts-${tag}`, { mayCut: ['.receipt-line-name', '.receipt-sep'] });

          await call(s.page, 'invoice', bill.id);
          const dialog = s.page.getByRole('dialog');
          await dialog.locator('.print-invoice').waitFor();
          const text = await dialog.locator('.print-invoice').innerText();
          expect(text).toContain('TAX INVOICE');
          expect(text).toContain('PAID');
          expect(text).toContain('Rupees One Thousand One Hundred Thirty Five Only');
          await screenshot(s.page, `printing-invoice-${tag}`);
          await s.page.keyboard.press('Escape');
          await s.page.locator('#closed').waitFor();
          await call(s.page, 'invoice', discounted.id);
          await dialog.locator('.print-invoice .items tbody tr').first().waitFor();
          await screenshot(s.page, `printing-invoice-discounts-${tag}`);
          await s.page.keyboard.press('Escape');
          await s.page.locator('#closed').waitFor();

          await call(s.page, 'labels', [
            { id: 1, name: 'बासमती चावल', variant: '5 किलो', barcode: '8901234567890', pricePaise: 54000, mrpPaise: 60000, stock: 12 },
            { id: 2, name: 'Amul Butter', variant: '500 g', barcode: 'ABC123456', pricePaise: 27500, mrpPaise: 27500, stock: 4 },
          ], 41);
          await s.page.getByRole('dialog').waitFor();
          await s.page.getByText(lang === 'en' ? 'Page 1 of 3' : 'पेज 1 / 3').waitFor();
          await screenshot(s.page, `printing-labels-${tag}`);
          expect(s.errors).toEqual([]);
        } finally {
          await s.close();
        }
      });
    }
  }
});
