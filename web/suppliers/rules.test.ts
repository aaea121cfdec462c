import { describe, expect, it } from 'vitest';
import { translate } from '../core/i18n';
import '../core/groups';
import {
  ageingPercents, balanceMessage, billBadge, creditDaysInput, emptySupplier, gstinInput, listBalance, openingPaise,
  reportPeriodRange, trendHeights, wholeShares, type Period,
} from './rules';

const t = (key: string, values?: Record<string, string | number>) => translate('en', key, values);
const local = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();

describe('report periods', () => {
  const jan = local(2027, 1, 20) + 15 * 3_600_000;
  it.each<[Period, number, { fromMs: number; toMs: number }]>([
    ['month', jan, { fromMs: local(2027, 1, 1), toMs: 0 }],
    ['lastMonth', jan, { fromMs: local(2026, 12, 1), toMs: local(2027, 1, 1) }],
    ['3m', local(2027, 2, 10), { fromMs: local(2026, 12, 1), toMs: 0 }],
    ['year', jan, { fromMs: local(2027, 1, 1), toMs: 0 }],
    ['all', jan, { fromMs: 0, toMs: 0 }],
  ])('%s', (period, now, range) => {
    expect(reportPeriodRange(period, now)).toEqual(range);
  });
});

describe('balances', () => {
  const ledger = (balancePaise: number) => ({ supplier: { ...emptySupplier(), name: 'Mehta' }, balancePaise });
  it('shows an advance with the word, a due in red and 0 as settled, each with its message', () => {
    expect(listBalance(t, -25_000)).toEqual({ text: '₹250 advance', tone: 'advance' });
    expect(listBalance(t, 1_234_550)).toEqual({ text: '₹12,345.50', tone: 'owe' });
    expect(listBalance(t, 0)).toEqual({ text: 'Settled', tone: 'settled' });
    expect(balanceMessage(t, ledger(-25_000))).toBe('Namaste Mehta ji, as per my records I have paid you ₹250 in advance. Please check and confirm.');
    expect(balanceMessage(t, ledger(150_000))).toContain('I have to pay you ₹1,500.');
    expect(balanceMessage(t, ledger(0))).toBe('Namaste Mehta ji, as per my records our account is fully settled. Thank you!');
  });

  it('badges a paid bill as paid even when late, and a late part-paid bill as late', () => {
    expect(billBadge(t, { status: 'PAID', overdueDays: 9 }).text).toBe('Paid');
    expect(billBadge(t, { status: 'PARTIAL', overdueDays: 4 })).toEqual({ text: '4 days late', tone: 'danger' });
    expect(billBadge(t, { status: 'PARTIAL', overdueDays: 0 }).text).toBe('Part paid');
    expect(billBadge(t, { status: 'UNPAID', overdueDays: 0 }).text).toBe('Unpaid');
  });
});

describe('editor fields', () => {
  it('keeps 15 capitals of a GSTIN and caps credit days at 365', () => {
    expect(gstinInput('27abcde1234f1z5x')).toBe('27ABCDE1234F1Z5');
    expect(creditDaysInput('400')).toBe(365);
    expect(creditDaysInput('3x0')).toBe(30);
    expect(creditDaysInput('')).toBe(0);
  });

  it('sends an advance given as a negative opening, and nothing typed as 0', () => {
    expect(openingPaise('1500', 'adv')).toBe(-150_000);
    expect(openingPaise('1,500.5', 'owe')).toBe(150_050);
    expect(openingPaise('', 'owe')).toBe(0);
  });
});

describe('report bars', () => {
  it.each([
    ['three halves that round up to 101', [12.5, 37.5, 50], [13, 37, 50]],
    ['thirds', [100 / 3, 100 / 3, 100 / 3], [34, 33, 33]],
    ['a share rounding to 0 keeps it', [99.6, 0.4], [100, 0]],
    ['the top of more suppliers than shown', [40.4, 30.4, 20.4], [41, 30, 20]],
    ['none', [], []],
  ])('gives whole shares that add up: %s', (_, shares, whole) => {
    expect(wholeShares(shares)).toEqual(whole);
  });

  it('draws empty ageing bars when nothing is owed, and no purchases bar for a month of more returns', () => {
    expect(ageingPercents([0, 0, 0, 0])).toEqual([0, 0, 0, 0]);
    expect(ageingPercents([100, 200, 0, 100])).toEqual([25, 50, 0, 25]);
    expect(trendHeights([{ purchasesPaise: -400, paidPaise: 200 }, { purchasesPaise: 100, paidPaise: 0 }])).toEqual([
      { bought: 0, paid: 50 }, { bought: 25, paid: 0 },
    ]);
  });
});
