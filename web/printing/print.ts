// How a saved bill's receipt reaches the printer: ESC/POS text built by the
// core, or a picture drawn here; the browser's print dialog without a printer.
import { api } from '../core/api';
import { useShop } from '../core/shop';
import { amountDue, type PrintSettings, type SavedBill, type Shop } from './records';
import { exchangeSlipBitmap, receiptBitmap } from './receipt';
import { hasMrpAbovePrice, hasNonAscii, receiptTexts, type ReceiptOptions } from './rows';

export type PrintAnswer = 'printed' | 'dialog';

/** The facade calls this module makes; a test hands in its own. */
export type PrintApi = Pick<typeof api, 'printSettings' | 'printPicture' | 'printBillText' | 'shopLogo' | 'upiQr' | 'getBill'>;

let facade: PrintApi = api;
export function usePrintApi(a: PrintApi): void {
  facade = a;
}

/** The browser's own print of the page (its receipt preview), a moment later so the page is drawn. */
export let browserPrint = (): void => {
  setTimeout(() => window.print(), 120);
};
export function setBrowserPrint(fn: () => void): void {
  browserPrint = fn;
}

async function text(ask: () => Promise<unknown>): Promise<string | undefined> {
  try {
    const v = await ask();
    return typeof v === 'string' && v ? v : undefined;
  } catch {
    return undefined;
  }
}

export async function receiptOptions(bill: SavedBill, shop: Shop, settings: PrintSettings): Promise<ReceiptOptions> {
  const options: ReceiptOptions = { lang: settings.language, showMrp: settings.showMrp, note: settings.footerNote };
  if (settings.showLogo) options.logo = await text(() => facade.shopLogo());
  const due = amountDue(bill);
  if (settings.showQr && shop.upiId && due > 0) options.qrSvg = await text(() => facade.upiQr(due));
  return options;
}

/**
 * The bill with its lines' MRPs when the receipt shows them: a save's answer
 * leaves them out, so a bill printed right after its save takes them from the
 * stored bill. Only the MRPs are taken; a failed read prints without them.
 */
async function withLineMrps(bill: SavedBill, settings: PrintSettings): Promise<SavedBill> {
  if (!settings.showMrp || bill.lines.length === 0 || (bill.extra.lineMrps?.length ?? 0) >= bill.lines.length) return bill;
  try {
    const stored = (await facade.getBill(bill.id)) as SavedBill;
    return { ...bill, extra: { ...bill.extra, lineMrps: stored.extra.lineMrps } };
  } catch {
    return bill;
  }
}

/** Whether the receipt must go as a picture: anything the printer's own characters cannot print. */
export function wantsPicture(bill: SavedBill, shop: Shop, settings: PrintSettings, options: ReceiptOptions): boolean {
  return !!options.logo || !!options.qrSvg || (!!options.lang && options.lang !== 'en') ||
    hasMrpAbovePrice(bill, options) || settings.mode === 'picture' ||
    (settings.mode === 'auto' && hasNonAscii([...receiptTexts(bill, shop), options.note]));
}

export function copiesOf(settings: PrintSettings): number {
  return Math.min(3, Math.max(1, Math.floor(settings.copies ?? 1) || 1));
}

export async function printBill(bill: SavedBill, shop: Shop, openDrawer = false): Promise<PrintAnswer> {
  let settings: PrintSettings;
  try {
    settings = await facade.printSettings();
  } catch {
    browserPrint();
    return 'dialog';
  }
  if (!settings.printer?.trim()) {
    browserPrint();
    return 'dialog';
  }
  const drawer = openDrawer && settings.drawerOnCash;
  bill = await withLineMrps(bill, settings);
  const options = await receiptOptions(bill, shop, settings);
  const copies = copiesOf(settings);
  if (wantsPicture(bill, shop, settings, options)) {
    const pic = await receiptBitmap(bill, shop, settings.paperMm, options);
    for (let i = 0; i < copies; i++) await facade.printPicture(pic.rows, pic.widthBytes, drawer && i === 0);
  } else {
    for (let i = 0; i < copies; i++) await facade.printBillText(bill.id, drawer && i === 0);
  }
  return 'printed';
}

/** The billing screen's entry after a save: the shop from the shop store. */
export function printSavedBill(bill: SavedBill, opts: { openDrawer?: boolean } = {}): Promise<PrintAnswer> {
  const shop = useShop.getState().shop;
  if (!shop) return Promise.reject({ code: 'invalid', message: 'shop not loaded' });
  return printBill(bill, shop, opts.openDrawer ?? false);
}

export async function printExchangeSlip(bill: SavedBill, shop: Shop): Promise<'printed' | 'no-printer'> {
  const settings = await facade.printSettings();
  if (!settings.printer?.trim()) return 'no-printer';
  const pic = await exchangeSlipBitmap(bill, shop, settings.paperMm, settings.exchangeDays ?? 0, settings.footerNote ?? '');
  await facade.printPicture(pic.rows, pic.widthBytes, false);
  return 'printed';
}
