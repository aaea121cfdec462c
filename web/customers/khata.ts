// The khata's rules and message builders, kept apart from the screen so they
// can be checked without a browser. Each takes the translator and the clock
// as arguments: nothing here reads the time or the language by itself.
import type { CustomerLedger, KhataRow, LedgerEntry } from '../core/contract';
import { DAY_MS, calendarDaysAgo, dayBoxValue, dayFromBox, shownAt } from '../core/days';
import { translate, type Translator } from '../core/i18n';
import { formatMoney } from '../core/money';
import type { ShopProfile } from '../core/records';
import type { OutgoingMessage } from '../core/wa';
import { storedMode, storedNote } from '../core/notes';

export type ShopLike = Pick<ShopProfile, 'name'> & Partial<Pick<ShopProfile, 'address' | 'phone' | 'upiId'>>;

export const isCredit = (kind: string): boolean => kind === 'TAKE' || kind === 'DEBIT';
export const isPayment = (kind: string): boolean => kind === 'GIVE' || kind === 'CREDIT';

/** An entry that a bill wrote: it is changed through the bill, not here. */
export const isBillEntry = (e: Pick<LedgerEntry, 'billId'>): boolean => e.billId != null && e.billId > 0;

/** Money in the short form: no decimals for whole rupees. */
export const shortMoney = (paise: number): string => formatMoney(paise, '₹', true);

/** A balance in words: "₹300 due", "−₹200 advance", "₹0". */
export function balanceWords(t: Translator, paise: number): string {
  if (paise > 0) return `${shortMoney(paise)} ${t('rDueWord')}`;
  if (paise < 0) return `−${shortMoney(-paise)} ${t('rAdvanceWord')}`;
  return shortMoney(0);
}

/** The last payment by local calendar days: today, yesterday, or N days ago. */
export function lastPaidText(t: Translator, days: number): string {
  if (days <= 0) return t('lastPaidToday');
  if (days === 1) return t('lastPaidYesterday');
  return t('lastPaidAgo', { n: days });
}

/** What a message says of a sum: the short form of max(0, sum), so an advance reads ₹0. */
export const amountText = (paise: number): string => shortMoney(Math.max(0, paise));

/** A moment as the messages and sheets date it: "05 Dec 2026". */
export const dateText = (ms: number): string => shownAt(ms, 'ddMonthYear', 'en');

/** Whole days from `since` to `now`, never below 0. */
export const daysSince = (since: number, now: number): number => Math.max(0, calendarDaysAgo(since, now));

/** The language a translator writes in. */
const messageLang = (t: Translator): string => (t('ukThanks') === translate('hi', 'ukThanks') ? 'hi' : 'en');

export function reminderText(t: Translator, shop: ShopLike, name: string, balancePaise: number, now: number): string {
  // The date in the message's own language, as the rest of its words.
  let text = t('ukRemind', { name, shop: shop.name, amount: amountText(balancePaise), date: shownAt(now, 'ddMonthYear', messageLang(t)) });
  if (shop.upiId?.trim()) text += `\n\n${t('ukRemindUpi', { upi: shop.upiId.trim() })}`;
  if (shop.phone?.trim()) text += `\n${t('ukRemindCall', { phone: shop.phone.trim() })}`;
  return `${text}\n\n${t('ukThanks')}\n– ${shop.name}`;
}

/** The reminder for one customer; its key lets the queue send one a UTC day, whichever screen sends it. */
export function reminderMessage(
  t: Translator, shop: ShopLike, customerId: number, name: string, phone: string, balancePaise: number, now: number,
): OutgoingMessage {
  return {
    phone, kind: 'reminder', body: reminderText(t, shop, name, balancePaise, now), customerId, refId: customerId,
    templateParams: [name, shop.name, amountText(balancePaise), dateText(now)],
    dedupeKey: `reminder:${customerId}:${new Date(now).toISOString().slice(0, 10)}`,
  };
}

export function paymentReceiptText(t: Translator, shop: ShopLike, name: string, paidPaise: number, balancePaise: number): string {
  return t('ukReceipt', { name, amount: amountText(paidPaise), left: amountText(balancePaise), shop: shop.name });
}

/**
 * The receipt of a payment just saved. The saved entry is the ledger's newest
 * id, not its first line: a back-dated payment is listed below later ones.
 */
export function paymentReceiptMessage(t: Translator, shop: ShopLike, ledger: CustomerLedger, paidPaise: number, now: number): OutgoingMessage {
  const c = ledger.customer;
  const saved = ledger.entries.reduce((top, e) => Math.max(top, e.id), 0);
  return {
    phone: c.phone, kind: 'receipt', body: paymentReceiptText(t, shop, c.name, paidPaise, c.balancePaise), customerId: c.id,
    refId: saved || undefined,
    templateParams: [c.name, amountText(paidPaise), amountText(c.balancePaise), shop.name],
    dedupeKey: `receipt:${saved || now}`,
  };
}

export function dueListText(t: Translator, shop: ShopLike, rows: KhataRow[], now: number): string {
  const owing = rows.filter((r) => r.balancePaise > 0).sort((a, b) => b.balancePaise - a.balancePaise);
  const total = owing.reduce((s, r) => s + r.balancePaise, 0);
  const lines = owing.map((r, i) => `${i + 1}. ${r.name} (${r.phone || '-'}) – ${amountText(r.balancePaise)}`);
  return `${t('ukListHead', { shop: shop.name, date: dateText(now), total: amountText(total) })}\n\n${lines.join('\n')}\n\nPowered by Tavrelon`;
}

const remindedLately = (r: KhataRow, now: number) => r.remindedAt > 0 && now - r.remindedAt < DAY_MS;

/** Who owes, those not reminded in the last 24 hours first, then the overdue, then the biggest. */
export function remindAllOrder(rows: KhataRow[], now: number): KhataRow[] {
  return rows
    .filter((r) => r.balancePaise > 0)
    .sort((a, b) => Number(remindedLately(a, now)) - Number(remindedLately(b, now))
      || Number(b.overdue) - Number(a.overdue)
      || b.balancePaise - a.balancePaise);
}

export type Period = 'month' | '3m' | 'year' | 'all';

/** Local midnight where a statement period starts; 0 for all of it. */
export function periodStart(period: string, now: number): number {
  const d = new Date(now);
  if (period === 'month') return new Date(d.getFullYear(), d.getMonth(), 1).getTime();
  if (period === '3m') return new Date(d.getFullYear(), d.getMonth() - 3, d.getDate()).getTime();
  if (period === 'year') return new Date(d.getFullYear(), 0, 1).getTime();
  return 0;
}

/** Local midnight `months` calendar months before today (a missing day rolls over, as Date does). */
export function monthsBack(months: number, now: number): number {
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth() - months, d.getDate()).getTime();
}

export interface OpenCredit {
  /** The credit entry; null for the balance owed before the listed entries. */
  id: number | null;
  at: number;
  note: string;
  original: number;
  pending: number;
  days: number;
}

export interface Ageing {
  credits: OpenCredit[];
  /** Pending by age: up to 30, 60, 90 and 180 days, and older. */
  sums: [number, number, number, number, number];
}

/** What is still owed from each credit, payments settling the oldest first: the core's bill dues by the same rule. */
export function creditAgeing(ledger: Pick<CustomerLedger, 'entries' | 'openingPaise'>, now: number): Ageing {
  const oldestFirst = [...ledger.entries].reverse();
  const open: OpenCredit[] = [];
  if (ledger.openingPaise > 0) {
    const p = ledger.openingPaise;
    open.push({ id: null, at: oldestFirst[0]?.timestamp ?? now, note: '', original: p, pending: p, days: 0 });
  }
  let available = ledger.openingPaise < 0 ? -ledger.openingPaise : 0;
  for (const e of oldestFirst) {
    if (isCredit(e.kind)) {
      const note = e.note || (e.billLabel ? `#${e.billLabel}` : '');
      open.push({ id: e.id, at: e.timestamp, note, original: e.amountPaise, pending: e.amountPaise, days: 0 });
    } else if (isPayment(e.kind)) {
      available += e.amountPaise;
    }
    for (const c of open) {
      if (available <= 0) break;
      const take = Math.min(c.pending, available);
      c.pending -= take;
      available -= take;
    }
  }
  const credits = open.filter((c) => c.pending > 0).map((c) => ({ ...c, days: daysSince(c.at, now) }));
  const sums: Ageing['sums'] = [0, 0, 0, 0, 0];
  for (const c of credits) {
    const slot = c.days <= 30 ? 0 : c.days <= 60 ? 1 : c.days <= 90 ? 2 : c.days <= 180 ? 3 : 4;
    sums[slot] += c.pending;
  }
  return { credits, sums };
}

export interface StatementView {
  start: number;
  openingPaise: number;
  givenPaise: number;
  receivedPaise: number;
  closingPaise: number;
  /** From the period's start on, oldest first. */
  entries: LedgerEntry[];
}

export function statementView(ledger: CustomerLedger, period: string, now: number): StatementView {
  const start = periodStart(period, now);
  const oldestFirst = [...ledger.entries].reverse();
  const before = oldestFirst.filter((e) => e.timestamp < start);
  const entries = oldestFirst.filter((e) => e.timestamp >= start);
  const sum = (credit: boolean) => entries.filter((e) => isCredit(e.kind) === credit).reduce((s, e) => s + e.amountPaise, 0);
  return {
    start,
    openingPaise: before.length ? before[before.length - 1].balanceAfterPaise : ledger.openingPaise,
    givenPaise: sum(true),
    receivedPaise: sum(false),
    closingPaise: ledger.customer.balancePaise,
    entries,
  };
}

/** The due notice's lines: the 12 latest entries, oldest of them first. */
export const noticeEntries = (ledger: CustomerLedger): LedgerEntry[] => ledger.entries.slice(0, 12).reverse();

/** An entry's particulars on a sheet. */
export function particulars(t: Translator, e: LedgerEntry): string {
  if (!isBillEntry(e)) return storedNote(t, e.note);
  const bill = t('billEntry', { no: e.billLabel });
  const note = entryNote(t, e);
  return note ? `${bill} · ${note}` : bill;
}

/** An entry's title on the khata screen: its bill, or what was done. */
export function entryTitle(t: Translator, e: LedgerEntry): string {
  if (isBillEntry(e)) return t('billEntry', { no: e.billLabel });
  return isCredit(e.kind) ? t('noteUdhaarGiven') : t('paymentReceived');
}

/**
 * An entry's note in the screen's language, under its title: none where the
 * core's own note only says the title again ("Bill", "Udhaar given",
 * "Payment received"), and only the mode of "Payment received (Cash)".
 */
export function entryNote(t: Translator, e: LedgerEntry): string {
  if (isBillEntry(e)) return e.note === 'Bill' ? '' : storedNote(t, e.note);
  if (e.note === 'Udhaar given' || e.note === 'Payment received') return '';
  const paid = /^Payment received \((Cash|UPI|Other)\)$/.exec(e.note);
  if (paid) return storedMode(t, paid[1]);
  return storedNote(t, e.note);
}

/**
 * The timestamp an entry dated `box` is saved with: none for today, so the
 * core takes the time of saving; another day at the current hour and minute.
 */
export function entryTimestamp(box: string, now: number): number | null {
  if (box === dayBoxValue(now)) return null;
  const day = dayFromBox(box);
  if (day === null) return null;
  const at = new Date(day);
  const clock = new Date(now);
  at.setHours(clock.getHours(), clock.getMinutes(), 0, 0);
  return at.getTime();
}

/** The timestamp of a changed entry: its own while its day is kept, else as a new entry's. */
export function editedTimestamp(entryAt: number, box: string, now: number): number {
  if (box === dayBoxValue(entryAt)) return entryAt;
  return entryTimestamp(box, now) ?? now;
}

/** The "Half" button's amount: half the balance in whole rupees. */
export const halfRupees = (balancePaise: number): string => String(Math.round(balancePaise / 200));
