// The bills screen's arithmetic: period ranges and their comparison periods,
// the filter record, a bill's payment status, and a saved bill turned back
// into cart lines for changing it.
import type { SavedBill } from '../core/records';
import type { Translator } from '../core/i18n';
import { formatMoney, toPaise } from '../core/money';
import type { BillExtra, CartLine } from '../billing/cart';
import type { CatalogItem } from '../billing/records';
import { amountDue } from '../printing/records';
import type { BillFilter, BillRow } from './records';
import { DAY_MS, dayBoxValue, dayFromBox, startOfDay } from '../core/days';


export type Period = 'today' | 'yesterday' | '7d' | 'month' | 'lastMonth' | 'all' | 'custom';
export const PERIODS: readonly Period[] = ['today', 'yesterday', '7d', 'month', 'lastMonth', 'all', 'custom'];
export const PERIOD_LABELS: Record<Period, string> = {
  today: 'periodToday', yesterday: 'periodYesterday', '7d': 'period7', month: 'periodMonth',
  lastMonth: 'periodLastMonth', all: 'periodAll', custom: 'periodCustom',
};

export type Sort = 'new' | 'old' | 'high' | 'low' | 'due';
export const SORTS: readonly Sort[] = ['new', 'old', 'high', 'low', 'due'];

export interface Range {
  fromMs: number;
  /** 0: no end. */
  toMs: number;
}

export interface CustomDates {
  from: string;
  to: string;
}

const midnight = (d: Date) => startOfDay(d.getTime());

export function startDates(now: Date): CustomDates {
  return { from: dayBoxValue(midnight(now) - 6 * DAY_MS), to: dayBoxValue(now.getTime()) };
}

export function periodRange(period: Period, now: Date, custom: CustomDates = startDates(now)): Range {
  const d0 = midnight(now);
  const monthStart = new Date(now.getFullYear(), now.getMonth(), 1).getTime();
  switch (period) {
    case 'today': return { fromMs: d0, toMs: 0 };
    case 'yesterday': return { fromMs: d0 - DAY_MS, toMs: d0 };
    case '7d': return { fromMs: d0 - 6 * DAY_MS, toMs: 0 };
    case 'month': return { fromMs: monthStart, toMs: 0 };
    case 'lastMonth': return { fromMs: new Date(now.getFullYear(), now.getMonth() - 1, 1).getTime(), toMs: monthStart };
    case 'custom': {
      const from = dayFromBox(custom.from) ?? d0;
      const to = dayFromBox(custom.to) ?? d0;
      return { fromMs: from, toMs: to + DAY_MS };
    }
    default: return { fromMs: 0, toMs: 0 };
  }
}

/** The same local date and time one calendar month back; a missing date rolls over as Date does. */
export function monthEarlier(ms: number): number {
  const d = new Date(ms);
  d.setMonth(d.getMonth() - 1);
  return d.getTime();
}

/** The period to compare with; 0, 0 when there is none (All, or any filter set). */
export function previousPeriod(period: Period, range: Range, now: number, filterSet: boolean): Range {
  if (filterSet) return { fromMs: 0, toMs: 0 };
  const from = range.fromMs;
  const e = range.toMs || now;
  switch (period) {
    case 'today':
    case 'yesterday': return { fromMs: from - DAY_MS, toMs: e - DAY_MS };
    case '7d': return { fromMs: from - 7 * DAY_MS, toMs: e - 7 * DAY_MS };
    case 'month': return { fromMs: monthEarlier(from), toMs: monthEarlier(e) };
    case 'lastMonth': return { fromMs: monthEarlier(from), toMs: from };
    case 'custom': return { fromMs: from - (e - from), toMs: from };
    default: return { fromMs: 0, toMs: 0 };
  }
}

export interface FilterInputs {
  query: string;
  mode: string;
  status: string;
  sort: Sort;
  amountFrom: string;
  amountTo: string;
  withDiscount: boolean;
  withReturn: boolean;
}

export const noFilters = (): FilterInputs => ({
  query: '', mode: '', status: '', sort: 'new', amountFrom: '', amountTo: '', withDiscount: false, withReturn: false,
});

/** The rupee boxes keep digits and points only. */
export const amountText = (text: string): string => text.replace(/[^0-9.]/g, '');

/** Paise of a typed rupee amount; 0 when it does not read as a number. */
export function typedPaise(text: string): number {
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? toPaise(n) : 0;
}

export function filterIsSet(f: FilterInputs): boolean {
  return f.query !== '' || f.mode !== '' || f.status !== '' || f.amountFrom !== '' || f.amountTo !== '' ||
    f.withDiscount || f.withReturn;
}

/** How many of the extra row's four filters are set. */
export function extraFilterCount(f: FilterInputs): number {
  return [f.amountFrom !== '', f.amountTo !== '', f.withDiscount, f.withReturn].filter(Boolean).length;
}

export const PAGE_SIZE = 100;

export function billFilter(range: Range, f: FilterInputs): BillFilter {
  return {
    fromMs: range.fromMs, toMs: range.toMs, query: f.query, mode: f.mode, status: f.status, sort: f.sort,
    minPaise: typedPaise(f.amountFrom), maxPaise: typedPaise(f.amountTo),
    withDiscount: f.withDiscount, withReturn: f.withReturn, offset: 0, limit: PAGE_SIZE,
  };
}

export type BillStatus = 'paid' | 'settled' | 'partial' | 'due';

/** None for a return; a udhaar bill is settled, partly paid or due; every other mode is paid. */
export function billStatus(mode: string, balancePaise: number, paidPaise: number, kind: string): BillStatus | null {
  if (kind === 'return') return null;
  if (mode !== 'UDHAAR') return 'paid';
  if (balancePaise <= 0) return 'settled';
  return paidPaise > 0 ? 'partial' : 'due';
}

export function savedStatus(bill: SavedBill): BillStatus | null {
  return billStatus(bill.paymentMode, amountDue(bill), bill.extra.paidNowPaise, bill.kind || 'sale');
}

/** The open bill's status and due: its listed row knows what the customer still owes after khata payments; the bill as saved knows only what it put on udhaar. */
export function openBillStatus(bill: SavedBill, row: BillRow | undefined): { status: BillStatus | null; duePaise: number } {
  if (!row) return { status: savedStatus(bill), duePaise: amountDue(bill) };
  return { status: billStatus(row.paymentMode, row.balancePaise, row.paidPaise, row.kind), duePaise: row.balancePaise };
}

/** The change against the comparison period in whole percent; null when there is nothing to compare. */
export function changePercent(netPaise: number, prevPaise: number | null): number | null {
  if (prevPaise === null || prevPaise === 0) return null;
  return Math.round(((netPaise - prevPaise) * 100) / prevPaise);
}

export const money = (paise: number): string => formatMoney(paise);
export const shortMoney = (paise: number): string => formatMoney(paise, '₹', true);

/** A mode's tile: its bills and takings; a credit note only pays part of bills counted under their own modes, so it shows no count. */
export function modeTileText(name: string, count: number, amount: string): string {
  return [count > 0 ? `${name} · ${count}` : name, amount].filter(Boolean).join(' ');
}

export const MODE_KEYS: Record<string, string> = {
  CASH: 'cash', UPI: 'upi', CARD: 'card', UDHAAR: 'udhaar', CREDIT_NOTE: 'creditNote', POINTS: 'pointsMode',
};

export function modeName(t: Translator, mode: string): string {
  const key = MODE_KEYS[mode];
  return key ? t(key) : mode;
}

/** Chip colours by payment mode. */
export function modeTone(mode: string): string {
  switch (mode) {
    case 'CASH': return 'bg-brand-100 text-brand-800';
    case 'UPI':
    case 'CARD': return 'bg-info-100 text-info-700';
    case 'UDHAAR': return 'bg-danger-100 text-danger-700';
    case 'CREDIT_NOTE':
    case 'POINTS': return 'bg-amber-100 text-amber-800';
    default: return 'bg-canvas text-ink-2';
  }
}

/** The catalogue facts a changed line takes from its product, when it can be read. */
export interface ProductFacts {
  gstRate: number | null;
  mrpPaise: number;
  unit: string;
  loose: boolean;
  barcode: string;
  category: string;
}

/** One saved line as a cart line of the bill being changed. */
export function cartLineFromSaved(bill: SavedBill, index: number, product: ProductFacts | null = null): CartLine {
  const l = bill.lines[index];
  const item: CatalogItem = {
    id: l.productId, name: l.name, variant: l.variant, category: '', barcode: '', pricePaise: l.pricePaise, mrpPaise: 0,
    gstRate: null, unit: 'Pcs', loose: !Number.isInteger(l.qty), stock: 0, trackStock: false, discount: 0,
    discountType: 'PERCENTAGE', favourite: false, styleId: null, size: '', color: '', brand: '', sale: '', scanQty: null,
  };
  if (product) {
    Object.assign(item, {
      gstRate: product.gstRate, mrpPaise: product.mrpPaise, unit: product.unit, loose: product.loose,
      barcode: product.barcode, category: product.category,
    });
  }
  return {
    key: `e${bill.id}_${index}`, product: item, qty: l.qty, pricePaise: l.pricePaise, discount: l.discount,
    discountType: l.discountType,
  };
}

/** The bill options of a bill loaded for changing. */
export function editOptions(bill: SavedBill, shopGstOn: boolean, now: Date): BillExtra {
  const paid = bill.extra.paidNowPaise;
  return {
    paidNow: paid ? String(paid / 100) : '',
    prevDue: '',
    billDate: dayBoxValue(bill.timestamp) === dayBoxValue(now.getTime()) ? null : bill.timestamp,
    gstOff: shopGstOn && bill.taxPaise === 0,
    buyerName: bill.extra.buyerName,
    buyerGstin: bill.extra.buyerGstin,
  };
}
