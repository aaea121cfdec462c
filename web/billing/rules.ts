// The counter's readings of typed text and the amounts the screen derives
// from the cart, kept apart from the components so they are tested alone.
import { couponDiscount, formatMoney, isInterState, isValidGstin, type BillTotals, type GstOptions } from '../core/money';
import type { ShopProfile } from '../core/records';
import { applyOffers, billFor, paidAtCounter, type CartLine, type CartState, type Scheme } from './cart';
import type { BillDraft, CatalogItem, SavedBill } from './records';

// The money reader the catalogue's forms use, so the counter reads amounts alike.
import { parseRupees } from '../catalog/values';

export { parseRupees };

/** "3*sugar" gives quantity 3 and the search text "sugar"; any other text quantity 1, not typed. */
export function parseQtyPrefix(text: string): { qty: number; query: string; typed: boolean } {
  const m = /^\s*(\d+(?:\.\d+)?|\.\d+)\s*\*\s*(.*)$/.exec(text);
  if (!m) return { qty: 1, query: text, typed: false };
  return { qty: Math.max(0.001, Number(m[1])), query: m[2], typed: true };
}

/** A found code's quantity: what its label carries (one when nothing), times the typed quantity, to 3 decimals. */
/**
 * Whether a text nothing matched reads as a code (a barcode, a store code like
 * "SK-101") rather than a name someone typed: one word with a digit in it.
 */
export const looksLikeCode = (text: string): boolean => /^[0-9A-Za-z._/-]+$/.test(text) && /\d/.test(text);

export function scannedQty(labelQty: number | null, times: number): number {
  // Billionths: a price label's weight is that fine, so that it comes back to the printed price.
  return Math.round((labelQty ?? 1) * times * 1e9) / 1e9;
}

const KG = /^(kg|kgs|kilo)/;
const isLitre = (u: string) => ['l', 'ltr', 'litre', 'liter', 'lit'].includes(u) || /^(ltr|lit)/.test(u);
const METRE_WORDS = ['m', 'mtr', 'mtrs', 'metre', 'metres', 'meter', 'meters'];
const isMetre = (u: string) => METRE_WORDS.includes(u) || /^(mtr|metre|meter)/.test(u);

/** The refusal of a quantity box in the words of the item's unit. */
export function qtyWrongKey(item: Pick<CatalogItem, 'unit' | 'loose'>): string {
  const u = item.unit.trim().toLowerCase();
  if (KG.test(u)) return 'qtyWrongKg';
  if (item.loose && isLitre(u)) return 'qtyWrongLtr';
  if (item.loose && isMetre(u)) return 'qtyWrongMtr';
  return 'qtyWrong';
}

/** A typed quantity with an optional unit ("500g" on a Kg item is 0.5); null when it does not fit the item's unit. */
export function parseQtyWithUnit(text: string, unit: string): number | null {
  const m = /^(\d+(?:\.\d*)?|\.\d+)\s*([a-z]*)$/.exec(text.trim().toLowerCase());
  if (!m) return null;
  const n = Number(m[1]);
  const letters = m[2];
  if (!letters) return n;
  const u = unit.trim().toLowerCase();
  if (KG.test(u)) {
    if (['g', 'gm', 'gms', 'gram', 'grams'].includes(letters)) return n / 1000;
    if (['kg', 'kgs', 'kilo'].includes(letters)) return n;
    return null;
  }
  if (isLitre(u)) {
    if (letters === 'ml') return n / 1000;
    if (['l', 'ltr', 'litre', 'liter'].includes(letters)) return n;
  }
  if (isMetre(u)) {
    if (letters === 'cm') return n / 100;
    if (METRE_WORDS.includes(letters)) return n;
  }
  return null;
}

/** What a line's quantity box holds when Enter or a click elsewhere takes it. */
export type QtyBoxEntry =
  | { kind: 'qty'; qty: number }
  | { kind: 'ask'; qty: number }
  | { kind: 'scan'; code: string }
  | { kind: 'wrong' }
  | { kind: 'none' };

// Eight digits and more are a barcode or a scale label, never a quantity
// (the most a line holds is 100,000).
const CODE = /^\d{8,}$/;

/** A loose quantity this far beyond the stock is asked about before it is taken. */
export function farBeyondStock(qty: number, item: Pick<CatalogItem, 'loose' | 'trackStock' | 'stock'>): boolean {
  return item.loose && item.trackStock && qty > 2 * Math.max(item.stock, 0.5);
}

/**
 * The typed quantity as written ("1.5", "250g", "2 kg"), or a refusal of what is no quantity ("-1", "1,5", "0");
 * a scanner's code typed into the box goes to the scan.
 */
export function readQtyBox(text: string, item: Pick<CatalogItem, 'unit' | 'loose' | 'trackStock' | 'stock'>): QtyBoxEntry {
  const typed = text.trim();
  if (typed === '') return { kind: 'none' };
  if (CODE.test(typed)) return { kind: 'scan', code: typed };
  const qty = parseQtyWithUnit(typed, item.unit);
  if (qty === null || !(qty > 0)) return { kind: 'wrong' };
  return farBeyondStock(qty, item) ? { kind: 'ask', qty } : { kind: 'qty', qty };
}

export { unitText } from '../core/notes';

export type Entry =
  | { kind: 'item'; item: CatalogItem }
  | { kind: 'style'; item: CatalogItem; count: number; stock: number };

/** Search answers with the items of one style folded into one entry (when the shop sells variants). */
export function groupStyles(items: CatalogItem[], variants: boolean): Entry[] {
  if (!variants) return items.map((item) => ({ kind: 'item', item }));
  const counts = new Map<number, number>();
  for (const i of items) if (i.styleId != null) counts.set(i.styleId, (counts.get(i.styleId) ?? 0) + 1);
  const out: Entry[] = [];
  const placed = new Map<number, Entry & { kind: 'style' }>();
  for (const item of items) {
    const sid = item.styleId;
    if (sid == null || (counts.get(sid) ?? 0) < 2) {
      out.push({ kind: 'item', item });
      continue;
    }
    let entry = placed.get(sid);
    if (!entry) {
      entry = { kind: 'style', item, count: 0, stock: 0 };
      placed.set(sid, entry);
      out.push(entry);
    }
    entry.count += 1;
    if (item.trackStock) entry.stock += item.stock;
  }
  return out;
}

export const moduleOn = (shop: ShopProfile | null, m: string) => !!shop?.modulesOn?.includes(m);

export function gstSetup(shop: ShopProfile | null, extra: CartState['extra']): GstOptions {
  const buyer = extra.buyerGstin;
  return {
    enabled: !!shop?.gstEnabled && !extra.gstOff,
    composition: !!shop?.gstComposition,
    exclusive: !!shop?.gstExclusive,
    defaultRate: shop?.gstDefaultRate ?? 0,
    interState: isValidGstin(buyer) && isInterState(shop?.gstin ?? '', buyer),
  };
}

export interface Derived {
  lines: CartLine[];
  summary: BillTotals;
  couponPaise: number;
  final: BillTotals;
  creditApplied: number;
  due: number;
  oldDueNow: number;
  paidNow: number;
  collectNow: number;
  cashGivenPaise: number;
  cashShort: boolean;
  change: number;
  /** The first line whose quantity box holds a refused text. */
  refusedLine: CartLine | null;
  canSave: boolean;
}

/** Everything the screen shows and saves, worked out from the cart. */
export function derive(c: CartState, shop: ShopProfile | null, offers: Scheme[], saving = false): Derived {
  const gst = gstSetup(shop, c.extra);
  const roundOff = shop?.roundOff ?? true;
  const lines = applyOffers(c.items, c.editing ? [] : offers);
  const summary = billFor(lines, c.billDiscountPaise, gst, roundOff);
  const couponPaise = couponDiscount(c.coupon, summary.subtotalPaise);
  const final = couponPaise > 0 ? billFor(lines, c.billDiscountPaise + couponPaise, gst, roundOff) : summary;
  const creditApplied = Math.min(c.creditNote?.remainingPaise ?? 0, final.payablePaise);
  const due = final.payablePaise - creditApplied;
  const oldDueNow = c.customer && c.extra.prevDue !== '' ? Math.min(parseRupees(c.extra.prevDue) ?? 0, c.customer.udhaarPaise) : 0;
  const paidNow = c.payMode === 'UDHAAR' ? Math.min(parseRupees(c.extra.paidNow) ?? 0, due) : 0;
  const collectNow = (c.payMode === 'UDHAAR' ? paidNow : due) + oldDueNow;
  const typed = c.payMode === 'CASH' && c.cashGiven !== '';
  const cashGivenPaise = typed ? (Number.isFinite(Number(c.cashGiven)) ? Math.round(Number(c.cashGiven) * 100) : 0) : 0;
  const cashShort = typed && cashGivenPaise < collectNow;
  const change = typed ? Math.max(0, cashGivenPaise - collectNow) : 0;
  // "0.4g" on a Kg item rounds to nothing: the core would refuse the bill.
  const zeroQty = c.items.some((l) => l.qty <= 0);
  // A weight the box refused is not charged as the quantity the line still shows.
  const refusedLine = c.items.find((l) => l.key in (c.refusedQty ?? {})) ?? null;
  const canSave = !saving && c.items.length > 0 && !zeroQty && !refusedLine && !(c.payMode === 'UDHAAR' && !c.customer) && !cashShort;
  return { lines, summary, couponPaise, final, creditApplied, due, oldDueNow, paidNow, collectNow, cashGivenPaise, cashShort, change, refusedLine, canSave };
}

/** The finished cart as `save_bill` and `update_bill` take it. */
export function buildDraft(c: CartState, d: Derived): BillDraft {
  const f = d.final;
  const cash = c.payMode === 'CASH' ? (c.cashGiven !== '' ? d.cashGivenPaise : d.collectNow) : 0;
  return {
    customerId: c.customer?.id ?? null,
    lines: d.lines.map((l, i) => ({
      productId: l.product.id,
      name: l.name ?? l.product.name,
      variant: l.name ? '' : l.product.variant,
      pricePaise: l.pricePaise,
      qty: l.qty,
      discount: l.discount,
      discountType: l.discountType,
      totalPaise: f.lineTotals[i],
    })),
    subtotalPaise: f.subtotalPaise,
    discountPaise: f.billDiscountPaise,
    taxPaise: f.gst?.taxPaise ?? 0,
    addedTaxPaise: f.addedTaxPaise,
    roundOffPaise: f.roundOffPaise,
    totalPaise: f.payablePaise,
    paymentMode: c.payMode,
    cashGivenPaise: cash,
    extra: {
      paidNowPaise: d.paidNow,
      prevDuePaise: d.oldDueNow,
      billDate: c.extra.billDate,
      gstOff: c.extra.gstOff,
      buyerName: c.extra.gstOff ? '' : c.extra.buyerName,
      buyerGstin: c.extra.gstOff ? '' : c.extra.buyerGstin,
      couponCode: d.couponPaise > 0 && c.coupon ? c.coupon.code : '',
      couponDiscountPaise: d.couponPaise,
    },
    salesmanId: c.salesman?.id ?? null,
    creditNoteId: d.creditApplied > 0 && c.creditNote ? c.creditNote.id : null,
    creditPaise: d.creditApplied,
    gstLines: f.gst ? f.gst.lines.map((g) => ({ rate: g.rate, taxablePaise: g.taxablePaise, taxPaise: g.taxPaise })) : [],
    gstTotals: f.gst
      ? { taxablePaise: f.gst.taxablePaise, cgstPaise: f.gst.cgstPaise, sgstPaise: f.gst.sgstPaise, igstPaise: f.gst.igstPaise }
      : null,
  };
}

/**
 * The money that changes hands once a bill is saved. A new bill: what to
 * collect (the bill less its credit note, the old due taken with it, on
 * udhaar only the part paid now) and the change from the cash given. A
 * changed bill: the difference from what was paid before, to collect
 * (above 0) or to give back (below 0).
 */
export function savedMoney(bill: SavedBill, paidBefore: number | null): { collectPaise: number; changePaise: number; differencePaise: number | null } {
  const paid = paidAtCounter(bill);
  if (paidBefore != null) return { collectPaise: 0, changePaise: 0, differencePaise: paid - paidBefore };
  const collectPaise = paid + bill.extra.prevDuePaidPaise;
  const changePaise = bill.paymentMode === 'CASH' ? Math.max(0, bill.cashGivenPaise - collectPaise) : 0;
  return { collectPaise, changePaise, differencePaise: null };
}

/** The bill discount that the discount box's number means: an amount, a percent of the subtotal, or the final price. */
export function billDiscountFrom(kind: 'amount' | 'percent' | 'final', n: number, subtotalPaise: number, couponPaise: number): number {
  if (kind === 'amount') return Math.round(n * 100);
  if (kind === 'percent') return Math.round((subtotalPaise * Math.min(100, n)) / 100);
  return Math.max(0, subtotalPaise - couponPaise - Math.round(n * 100));
}

/**
 * The most the user may take off this bill by their own discount, when the
 * discount asked goes past it (the core's rule: the percent of the subtotal,
 * one paisa of rounding allowed); null when it is within the limit.
 */
export function discountLimit(maxDiscPercent: number, subtotalPaise: number, couponPaise: number, discountPaise: number): number | null {
  const limit = Math.floor((subtotalPaise * maxDiscPercent) / 100);
  const own = Math.min(discountPaise, Math.max(0, subtotalPaise - couponPaise));
  return own > limit + 1 ? limit : null;
}

/** The general item of an amount: not in the catalogue, so equal amounts merge. */
export function generalItem(name: string, pricePaise: number, extra: Partial<CatalogItem> = {}): CatalogItem {
  return {
    id: 0, name, variant: '', category: '', barcode: '', pricePaise, mrpPaise: 0, gstRate: null, unit: 'Pcs',
    loose: false, stock: 0, trackStock: false, discount: 0, discountType: 'PERCENTAGE', favourite: false,
    styleId: null, size: '', color: '', brand: '', sale: '', scanQty: null, ...extra,
  };
}

/** "1 item", "3 items": the number of lines of a bill. */
export function lineCount(t: (k: string, v?: Record<string, number>) => string, n: number): string {
  return t('lineCountMany', { n });
}

/** Rupees for the screen, whole rupees without the paise when there are none. */
export const rupees = (paise: number): string => formatMoney(paise, '₹', true);
