// The suppliers screen's rules: balance words and messages, bill badges,
// report periods and bars, dates and the editor's input filters.
import type { PurchaseBillRow, Supplier, SupplierLedger } from '../core/contract';
import { shownAt } from '../core/days';
import type { Translator } from '../core/i18n';
import { formatMoney } from '../core/money';
import { parseRupees } from '../catalog/values';

export const shortMoney = (paise: number) => formatMoney(paise, '₹', true);

export const emptySupplier = (): Supplier => ({
  id: null, name: '', contactPerson: '', phone: '', gstin: '', address: '', category: '', creditDays: 0, openingPaise: 0,
  notes: '', createdAt: 0, upiId: '',
});

/** The balance text of a list row, and its tone. */
export function listBalance(t: Translator, paise: number): { text: string; tone: 'owe' | 'advance' | 'settled' } {
  if (paise > 0) return { text: shortMoney(paise), tone: 'owe' };
  if (paise < 0) return { text: `${shortMoney(-paise)} ${t('supplierAdvance')}`, tone: 'advance' };
  return { text: t('supplierSettled'), tone: 'settled' };
}

/** The WhatsApp text about the balance B as the shop sees it. */
export function balanceMessage(t: Translator, ledger: Pick<SupplierLedger, 'supplier' | 'balancePaise'>): string {
  const name = ledger.supplier.name;
  const b = ledger.balancePaise;
  if (b > 0) return t('supMsgDue', { name, amount: shortMoney(b) });
  if (b < 0) return t('supMsgAdvance', { name, amount: shortMoney(-b) });
  return t('supMsgSettled', { name });
}

export type Tone = 'brand' | 'danger' | 'accent' | 'grey';

/** A bill's status badge: paid first, then lateness, then part payment. */
export function billBadge(t: Translator, bill: Pick<PurchaseBillRow, 'status' | 'overdueDays'>): { text: string; tone: Tone } {
  if (bill.status === 'PAID') return { text: t('billPaid'), tone: 'brand' };
  if (bill.overdueDays > 0) return { text: t('overdueDays', { n: bill.overdueDays }), tone: 'danger' };
  if (bill.status === 'PARTIAL') return { text: t('billPartial'), tone: 'accent' };
  return { text: t('billUnpaid'), tone: 'grey' };
}

const KIND_KEYS: Record<string, string> = { OPENING: 'entryOpening', PURCHASE: 'entryPurchase', RETURN: 'entryReturn' };

export const entryKindKey = (kind: string) => KIND_KEYS[kind] ?? 'entryPayment';

/** A date of the screen: day, short month, two-digit year; 0 is no date. */
export const screenDate = (ms: number) => (ms ? shownAt(ms, 'dayMonthShortYear') : '—');

/** A date of the printed statement: two-digit day, short month, four-digit year. */
export const sheetDate = (ms: number) => shownAt(ms, 'ddMonthYear');

/** The pay dialog's bill choice: bill number, its date in digits, and what is due. */
export const billChoice = (t: Translator, b: PurchaseBillRow) =>
  `${b.billNumber || '—'} · ${shownAt(b.billDate, 'date')} · ${t('dueAmount', { amount: shortMoney(b.duePaise) })}`;

export const headerLine = (t: Translator, s: Supplier) =>
  [s.phone, s.gstin ? `GSTIN ${s.gstin}` : '', s.creditDays > 0 ? t('creditDaysShort', { n: s.creditDays }) : '']
    .filter((p) => p.trim() !== '').join(' · ');

// The editor's fields as they are typed.
export const gstinInput = (text: string) => text.toUpperCase().slice(0, 15);
export const upiInput = (text: string) => text.trim();
export function creditDaysInput(text: string): number {
  const digits = text.replace(/\D/g, '');
  return digits === '' ? 0 : Math.min(365, Number(digits));
}

/** The opening balance as sent: an advance given is negative. */
export function openingPaise(text: string, side: 'owe' | 'adv'): number {
  const paise = parseRupees(text) ?? 0;
  return side === 'adv' ? -paise : paise;
}

export type Period = 'month' | 'lastMonth' | '3m' | 'year' | 'all';

export const PERIODS: [Period, string][] = [
  ['month', 'periodMonth'], ['lastMonth', 'periodLastMonth'], ['3m', 'r3Months'], ['year', 'rThisYear'], ['all', 'periodAll'],
];

/** A report period as local midnights; 0 as `toMs` leaves it open. */
export function reportPeriodRange(period: Period, now = Date.now()): { fromMs: number; toMs: number } {
  const d = new Date(now);
  const first = (monthsBack: number) => new Date(d.getFullYear(), d.getMonth() - monthsBack, 1).getTime();
  switch (period) {
    case 'month': return { fromMs: first(0), toMs: 0 };
    case 'lastMonth': return { fromMs: first(1), toMs: first(0) };
    case '3m': return { fromMs: first(2), toMs: 0 };
    case 'year': return { fromMs: new Date(d.getFullYear(), 0, 1).getTime(), toMs: 0 };
    default: return { fromMs: 0, toMs: 0 };
  }
}

/** Each ageing amount as a whole percent of their sum (of 1 when they are all 0). */
export function ageingPercents(ageing: number[]): number[] {
  const sum = ageing.reduce((a, b) => a + b, 0) || 1;
  return ageing.map((a) => Math.round((a / sum) * 100));
}

/**
 * Percent shares as whole numbers that add up to the shares' own sum rounded
 * (100 when every supplier is listed): each rounded down, then the points
 * left go to the largest remainders, the first of equal ones first.
 */
export function wholeShares(shares: number[]): number[] {
  const target = Math.round(shares.reduce((a, b) => a + b, 0));
  const out = shares.map((x) => Math.floor(x));
  let left = target - out.reduce((a, b) => a + b, 0);
  const order = shares.map((x, i) => ({ i, rest: x - Math.floor(x) })).sort((a, b) => b.rest - a.rest || a.i - b.i);
  for (const { i } of order) {
    if (left <= 0) break;
    out[i] += 1;
    left -= 1;
  }
  return out;
}

/** The heights of the trend bars in percent: a month of more returns than purchases draws none. */
export function trendHeights(trend: { purchasesPaise: number; paidPaise: number }[]): { bought: number; paid: number }[] {
  const top = Math.max(1, ...trend.flatMap((m) => [Math.abs(m.purchasesPaise), m.paidPaise]));
  return trend.map((m) => ({ bought: (Math.max(0, m.purchasesPaise) / top) * 100, paid: (m.paidPaise / top) * 100 }));
}

/** The short month name of a "YYYY-MM" month. */
export function monthName(month: string): string {
  const m = /^(\d{4})-(\d{2})/.exec(month);
  if (!m) return month;
  return shownAt(new Date(Number(m[1]), Number(m[2]) - 1, 1), 'month');
}
