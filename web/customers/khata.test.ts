import { describe, expect, it } from 'vitest';
import type { CustomerLedger, KhataRow, LedgerEntry } from '../core/contract';
import { DAY_MS, dayBoxValue } from '../core/days';
import '../core/groups';
import dueCases from '../../tests/data/dues-cases.json';
import { translate } from '../core/i18n';
import {
  balanceWords, creditAgeing, isCredit, isPayment, daysSince, dueListText, entryNote, entryTitle, lastPaidText, particulars, editedTimestamp, entryTimestamp, halfRupees, noticeEntries, paymentReceiptMessage, periodStart,
  reminderMessage, reminderText, remindAllOrder, statementView,
} from './khata';

const t = (key: string, values?: Record<string, string | number>) => translate('en', key, values);
const hiT = (key: string, values?: Record<string, string | number>) => translate('hi', key, values);

describe('a statement row', () => {
  const entry = (over: Partial<LedgerEntry>): LedgerEntry => ({ ...({} as LedgerEntry), billId: null, billLabel: '', note: '', ...over });
  it.each([
    ['a bill once, not "Bill #2 · Bill"', { billId: 2, billLabel: '2', note: 'Bill' }, 'Bill #2', 'बिल #2'],
    ['a bill with a typed note', { billId: 2, billLabel: '2', note: 'for the wedding' }, 'Bill #2 · for the wedding', 'बिल #2 · for the wedding'],
    ['a payment in the screen language', { note: 'Payment received (Cash)' }, 'Payment received (Cash)', 'पैसे मिले (नकद)'],
  ])('%s', (_, over, english, hindi) => {
    expect(particulars(t, entry(over))).toBe(english);
    expect(particulars(hiT, entry(over))).toBe(hindi);
  });

  it.each([
    ['credit given', { kind: 'TAKE', note: 'Udhaar given' }, 'Udhaar given', ''],
    ['a payment with its mode', { kind: 'GIVE', note: 'Payment received (UPI)' }, 'Payment received', 'UPI'],
    ['a payment without one', { kind: 'GIVE', note: 'Payment received' }, 'Payment received', ''],
    ['a typed note', { kind: 'GIVE', note: 'by Ramesh (Cash)' }, 'Payment received', 'by Ramesh (Cash)'],
    ['old due paid on a bill', { kind: 'GIVE', billId: 3, billLabel: '3', note: 'Previous due' }, 'Bill #3', 'Previous due'],
  ])('on the khata screen, %s says its title once', (_, over, title, note) => {
    const e = entry(over as Partial<LedgerEntry>);
    expect([entryTitle(t, e), entryNote(t, e)]).toEqual([title, note]);
  });
});

describe('words for a balance and its age', () => {
  it('says due or advance, with a proper minus for an advance', () => {
    expect([balanceWords(t, 30000), balanceWords(t, -20000), balanceWords(t, 0)]).toEqual(['₹300 due', '−₹200 advance', '₹0']);
    expect(t('entrySaved', { name: 'Lata Bhosale', amount: balanceWords(t, -20000) })).toBe('Saved: Lata Bhosale now −₹200 advance');
    expect(balanceWords(hiT, -20000)).toBe('−₹200 एडवांस');
  });
  it('counts days by the local calendar', () => {
    const now = new Date(2026, 11, 17, 9, 12).getTime();
    expect(daysSince(new Date(2026, 11, 16, 21, 0).getTime(), now)).toBe(1);
    expect(daysSince(new Date(2026, 11, 17, 8, 0).getTime(), now)).toBe(0);
    expect([0, 1, 4].map((n) => lastPaidText(t, n))).toEqual(['Last paid today', 'Last paid yesterday', 'Last paid 4 days ago']);
  });
});

const NOW = new Date(2026, 11, 15, 14, 37, 21).getTime();

let nextId = 1;
const entry = (kind: string, rupees: number, at: number, more: Partial<LedgerEntry> = {}): LedgerEntry => ({
  id: nextId++, timestamp: at, kind, amountPaise: rupees * 100, note: '', billId: null, billLabel: '', balanceAfterPaise: 0, ...more,
});

/** A ledger as the core answers it: entries newest first, balances after each. */
function ledgerOf(openingPaise: number, oldestFirst: LedgerEntry[], phone = '9876543210'): CustomerLedger {
  let balance = openingPaise;
  for (const e of oldestFirst) {
    balance += (e.kind === 'TAKE' || e.kind === 'DEBIT' ? 1 : -1) * e.amountPaise;
    e.balanceAfterPaise = balance;
  }
  return {
    customer: { id: 7, name: 'Ramesh', phone, balancePaise: balance, lastVisit: 0, billCount: 0 },
    address: '', openingPaise, entries: [...oldestFirst].reverse(), lastPaidAt: 0, dueSince: 0, paysEveryDays: null,
  };
}

const row = (id: number, balancePaise: number, more: Partial<KhataRow> = {}): KhataRow => ({
  id, name: `C${id}`, phone: `98765000${String(id).padStart(2, '0')}`, balancePaise, lastVisit: 0, days: 0, bucket: 'FRESH',
  overdue: false, remindedAt: 0, ...more,
});

describe('reminder', () => {
  it('is the filled greeting, thanks and the shop name for a shop without UPI id or phone; the UPI and call lines join in order', () => {
    const bare = reminderText(t, { name: 'Sharma Store' }, 'Ramesh', 150000, NOW);
    expect(bare).toBe(
      'Namaste Ramesh,\nThis is a gentle reminder from Sharma Store.\nYour pending balance is ₹1,500 (as of 15 Dec 2026).\n\nThank you! 🙏\n– Sharma Store',
    );
    const full = reminderText(t, { name: 'S', upiId: 'shop@upi', phone: '9876543210' }, 'R', 150050, NOW);
    expect(full).toContain('₹1,500.50');
    expect(full).toMatch(/\)\.\n\nPay easily by UPI to shop@upi\nFor any query please call 9876543210\.\n\nThank you! 🙏\n– S$/);
    const hindi = reminderText(hiT, { name: 'S' }, 'R', 100, NOW);
    expect(hindi).toMatch(/^नमस्ते R,/);
    expect(hindi).toContain('15 दिस॰ 2026');
  });

  it('keys a customer\'s reminders by the UTC date: at 02:00 in India it is still yesterday', () => {
    const at0200Ist = Date.UTC(2026, 11, 15, 20, 30); // 16 Dec, 02:00 in India
    const first = reminderMessage(t, { name: 'S' }, 7, 'R', '98765 43210', 5000, at0200Ist);
    const later = reminderMessage(t, { name: 'S' }, 7, 'R', '98765 43210', 5000, Date.UTC(2026, 11, 15, 23, 59));
    expect(first.dedupeKey).toBe('reminder:7:2026-12-15');
    expect(later.dedupeKey).toBe(first.dedupeKey);
    expect(first).toMatchObject({ phone: '98765 43210', kind: 'reminder', customerId: 7, refId: 7 });
    expect(first.templateParams).toEqual(['R', 'S', '₹50', expect.stringMatching(/^\d{2} Dec 2026$/)]);
  });
});

describe('payment receipt', () => {
  it('refers to the payment just saved even when it is back-dated below later entries', () => {
    const l = ledgerOf(0, [entry('TAKE', 900, NOW - 10 * DAY_MS), entry('GIVE', 100, NOW - DAY_MS)]);
    const backDated = { ...entry('GIVE', 200, NOW - 7 * DAY_MS), balanceAfterPaise: 70000 };
    l.entries.splice(1, 0, backDated); // listed by date: after the newer payment
    l.customer.balancePaise = 60000;
    const m = paymentReceiptMessage(t, { name: 'S' }, l, 20000, NOW);
    expect([m.refId, m.dedupeKey]).toEqual([backDated.id, `receipt:${backDated.id}`]);
    expect(m.body).toBe('Dear Ramesh,\nWe received your payment of ₹200. Thank you! 🙏\nRemaining balance: ₹600\n\n– S');
  });

  it('shows an advance as ₹0 left, and keys by the time when the ledger has no entries', () => {
    const l = ledgerOf(-5000, []);
    const m = paymentReceiptMessage(t, { name: 'S' }, l, 5000, NOW);
    expect(m.body).toContain('Remaining balance: ₹0');
    expect([m.refId, m.dedupeKey]).toEqual([undefined, `receipt:${NOW}`]);
  });
});

describe('remind-all order and the due list', () => {
  it('keeps only who owes; not reminded lately first, then overdue, then the biggest; reminded 3 hours ago last', () => {
    const rows = [
      row(1, 5000), row(2, 90000, { remindedAt: NOW - 3 * 3600_000 }), row(3, 0), row(4, 2000, { overdue: true }),
      row(5, 7000, { remindedAt: NOW - 2 * DAY_MS }), row(6, -400),
    ];
    expect(remindAllOrder(rows, NOW).map((r) => r.id)).toEqual([4, 5, 1, 2]);
  });

  it('lists the owing biggest first with their phone or "-", under the total', () => {
    const text = dueListText(t, { name: 'Sharma' }, [row(1, 5000), row(2, 120050, { name: 'Anita', phone: '' }), row(3, -100)], NOW);
    expect(text).toBe(
      'Credit list – Sharma · 15 Dec 2026\nTotal pending: ₹1,250.50\n\n1. Anita (-) – ₹1,200.50\n2. C1 (9876500001) – ₹50\n\nPowered by Tavrelon',
    );
  });
});

describe('credit ageing', () => {
  const day = (n: number) => NOW - (100 - n) * DAY_MS;

  it('settles the oldest credit first: 400 left at 99 days, 500 at 60', () => {
    const l = ledgerOf(0, [entry('TAKE', 1000, day(1)), entry('GIVE', 600, day(20)), entry('TAKE', 500, day(40))]);
    const { credits, sums } = creditAgeing(l, NOW);
    expect(credits.map((c) => [c.pending, c.days])).toEqual([[40000, 99], [50000, 60]]);
    expect(sums).toEqual([0, 50000, 0, 40000, 0]);
  });

  it('lets an advance settle later credits, and opens an earlier balance at the oldest entry', () => {
    const advance = creditAgeing(ledgerOf(-30000, [entry('TAKE', 1000, day(50))]), NOW);
    expect(advance.credits.map((c) => c.pending)).toEqual([70000]);
    const owed = creditAgeing(ledgerOf(20000, [entry('TAKE', 100, day(90), { note: '', billId: 4, billLabel: 'M1-4' })]), NOW);
    expect(owed.credits.map((c) => [c.note, c.original, c.days])).toEqual([['', 20000, 10], ['#M1-4', 10000, 10]]);
    expect(creditAgeing(ledgerOf(20000, []), NOW).credits[0]).toMatchObject({ at: NOW, days: 0 });
  });
});

describe('credit ageing and the bills\' dues of the core', () => {
  it.each(dueCases.cases.map((c) => [c.name, c] as const))('%s', (_, c) => {
    const entries: LedgerEntry[] = c.entries.map((e) => ({
      id: e.id, timestamp: e.timestamp, kind: e.kind, amountPaise: e.amountPaise, note: '', billId: e.billId,
      billLabel: e.billId == null ? '' : String(e.billId), balanceAfterPaise: 0,
    }));
    // As the core's statement answers it: the balance less what the entries say.
    const net = entries.reduce((s, e) => s + (isCredit(e.kind) ? e.amountPaise : isPayment(e.kind) ? -e.amountPaise : 0), 0);
    const { credits } = creditAgeing({ entries, openingPaise: c.balancePaise - net }, NOW);
    const open = credits.filter((o) => o.id != null).reverse().map((o) => ({ id: o.id, pendingPaise: o.pending }));
    expect(open).toEqual(c.open);
    expect(credits.filter((o) => o.id == null).reduce((s, o) => s + o.pending, 0)).toBe(c.unexplainedPaise);
  });
});

describe('statement and notice', () => {
  it('opens "All" from the opening balance; a period from the balance before its start', () => {
    const old = entry('TAKE', 300, new Date(2026, 5, 1).getTime());
    const l = ledgerOf(10000, [old, entry('GIVE', 50, new Date(2026, 11, 2).getTime()), entry('TAKE', 20, new Date(2026, 11, 10).getTime())]);
    const all = statementView(l, 'all', NOW);
    expect([all.start, all.openingPaise, all.entries.length, all.closingPaise]).toEqual([0, 10000, 3, 37000]);
    const month = statementView(l, 'month', NOW);
    expect([month.start, month.openingPaise, month.givenPaise, month.receivedPaise]).toEqual([new Date(2026, 11, 1).getTime(), 40000, 2000, 5000]);
  });

  it('lists at most the 12 latest entries on the notice, oldest of them first', () => {
    const l = ledgerOf(0, Array.from({ length: 15 }, (_, i) => entry('TAKE', 1 + i, NOW - (15 - i) * DAY_MS)));
    expect(noticeEntries(l).map((e) => e.amountPaise / 100)).toEqual([4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]);
  });

  it('starts periods at local midnight; three months back rolls a missing day over', () => {
    expect(periodStart('year', NOW)).toBe(new Date(2026, 0, 1).getTime());
    expect(periodStart('3m', NOW)).toBe(new Date(2026, 8, 15).getTime());
    expect(periodStart('3m', new Date(2026, 4, 31, 9).getTime())).toBe(new Date(2026, 2, 3).getTime());
    expect(periodStart('all', NOW)).toBe(0);
  });
});

describe('entry dates and amounts', () => {
  it('sends no timestamp for today, and another day at the current hour and minute', () => {
    expect(entryTimestamp(dayBoxValue(NOW), NOW)).toBeNull();
    expect(entryTimestamp(dayBoxValue(NOW - DAY_MS), NOW)).toBe(new Date(2026, 11, 14, 14, 37, 0).getTime());
  });

  it('keeps a changed entry\'s own timestamp while its day stays, else dates it as a new one', () => {
    const at = new Date(2026, 10, 3, 9, 5, 42, 123).getTime();
    expect(editedTimestamp(at, '2026-11-03', NOW)).toBe(at);
    expect(editedTimestamp(at, dayBoxValue(NOW), NOW)).toBe(NOW);
    expect(editedTimestamp(at, '2026-11-04', NOW)).toBe(new Date(2026, 10, 4, 14, 37).getTime());
  });

  it('halves a balance into whole rupees: 1,501 paise gives 8', () => {
    expect([halfRupees(1501), halfRupees(100000), halfRupees(99)]).toEqual(['8', '500', '0']);
  });
});
