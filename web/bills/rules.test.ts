import { describe, expect, it } from 'vitest';
import { bill as sampleBill } from '../printing/fixtures';
import {
  modeTileText,
  amountText, billFilter, billStatus, cartLineFromSaved, changePercent, editOptions, filterIsSet,
  noFilters, periodRange, previousPeriod, type Period,
} from './rules';
import { DAY_MS } from '../core/days';

const at = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();
const NOW = new Date(2026, 2, 31, 15, 30); // 31 March, 15:30 local

describe('modeTileText', () => {
  it.each([
    ['Cash', 3, '₹1,922', 'Cash · 3 ₹1,922'],
    ['Credit note', 0, '₹175', 'Credit note ₹175'],
    ['UPI', 2, '', 'UPI · 2'],
  ])('%s, %i bills, %s', (name, count, amount, text) => expect(modeTileText(name, count, amount)).toBe(text));
});

describe('periodRange', () => {
  it.each<[Period, number, number]>([
    ['today', at(2026, 3, 31), 0],
    ['yesterday', at(2026, 3, 31) - DAY_MS, at(2026, 3, 31)],
    ['7d', at(2026, 3, 31) - 6 * DAY_MS, 0],
    ['month', at(2026, 3, 1), 0],
    ['lastMonth', at(2026, 2, 1), at(2026, 3, 1)],
    ['all', 0, 0],
  ])('%s', (period, fromMs, toMs) => {
    expect(periodRange(period, NOW)).toEqual({ fromMs, toMs });
  });

  it('takes last month across the new year, and custom dates up to the end of the to date', () => {
    expect(periodRange('lastMonth', new Date(2027, 0, 5))).toEqual({ fromMs: at(2026, 12, 1), toMs: at(2027, 1, 1) });
    expect(periodRange('custom', NOW, { from: '2026-03-01', to: '2026-03-10' })).toEqual({ fromMs: at(2026, 3, 1), toMs: at(2026, 3, 10) + DAY_MS });
    // Start values: six days back to today.
    expect(periodRange('custom', NOW)).toEqual({ fromMs: at(2026, 3, 31) - 6 * DAY_MS, toMs: at(2026, 3, 31) + DAY_MS });
  });
});

describe('previousPeriod', () => {
  const now = NOW.getTime();
  const range = (p: Period) => periodRange(p, NOW, { from: '2026-03-01', to: '2026-03-10' });

  it('compares today with yesterday up to the same time, and a custom range with as long before it', () => {
    expect(previousPeriod('today', range('today'), now, false)).toEqual({ fromMs: at(2026, 3, 30), toMs: now - DAY_MS });
    expect(previousPeriod('yesterday', range('yesterday'), now, false)).toEqual({ fromMs: at(2026, 3, 29), toMs: at(2026, 3, 30) });
    expect(previousPeriod('7d', range('7d'), now, false)).toEqual({ fromMs: at(2026, 3, 25) - 7 * DAY_MS, toMs: now - 7 * DAY_MS });
    const c = range('custom');
    expect(previousPeriod('custom', c, now, false)).toEqual({ fromMs: at(2026, 3, 1) - (c.toMs - c.fromMs), toMs: at(2026, 3, 1) });
  });

  it('goes one calendar month back, a missing date rolling over', () => {
    // 31 March 15:30 one month back is "31 February", which is 3 March.
    expect(previousPeriod('month', range('month'), now, false)).toEqual({ fromMs: at(2026, 2, 1), toMs: at(2026, 3, 3, 15, 30) });
    expect(previousPeriod('lastMonth', range('lastMonth'), now, false)).toEqual({ fromMs: at(2026, 1, 1), toMs: at(2026, 2, 1) });
  });

  it('asks no comparison for All or with any filter set', () => {
    expect(previousPeriod('all', range('all'), now, false)).toEqual({ fromMs: 0, toMs: 0 });
    expect(previousPeriod('today', range('today'), now, true)).toEqual({ fromMs: 0, toMs: 0 });
  });
});

describe('the filter record', () => {
  const range = { fromMs: 5, toMs: 0 };

  it('reads the typed amounts as rupees and pages by 100', () => {
    const f = billFilter(range, { ...noFilters(), amountFrom: '5', amountTo: '9.50', query: 'a1-12' });
    expect(f).toEqual({
      fromMs: 5, toMs: 0, query: 'a1-12', mode: '', status: '', sort: 'new', minPaise: 500, maxPaise: 950,
      withDiscount: false, withReturn: false, offset: 0, limit: 100,
    });
    expect(billFilter(range, { ...noFilters(), amountFrom: '1.2.3', amountTo: '.' })).toMatchObject({ minPaise: 0, maxPaise: 0 });
    expect(amountText('₹ 1,250.5x')).toBe('1250.5');
  });

  it('counts the period and the sort as no filter', () => {
    expect(filterIsSet({ ...noFilters(), sort: 'high' })).toBe(false);
    for (const part of [{ query: 'x' }, { mode: 'UPI' }, { status: 'DUE' }, { amountTo: '9' }, { withReturn: true }]) {
      expect(filterIsSet({ ...noFilters(), ...part })).toBe(true);
    }
  });
});

describe('billStatus and the change figure', () => {
  it.each([
    ['UDHAAR', 500, 0, 'sale', 'due'],
    ['UDHAAR', 500, 200, 'sale', 'partial'],
    ['UDHAAR', 0, 700, 'sale', 'settled'],
    ['CASH', 500, 0, 'sale', 'paid'],
    ['CASH', 0, 0, 'return', null],
  ] as const)('%s balance %i paid %i %s', (mode, balance, paid, kind, want) => {
    expect(billStatus(mode, balance, paid, kind)).toBe(want);
  });

  it('rounds halves upward and shows nothing without an earlier figure', () => {
    expect(changePercent(1005, 1000)).toBe(1);
    expect(changePercent(995, 1000)).toBe(-0);
    expect(changePercent(500, 1000)).toBe(-50);
    expect(changePercent(100, 0)).toBeNull();
    expect(changePercent(100, null)).toBeNull();
  });
});

describe('a saved bill loaded for changing', () => {
  const saved = sampleBill({ id: 42, taxPaise: 0, timestamp: at(2026, 3, 30, 10), paymentMode: 'UDHAAR' }, {
    paidNowPaise: 25050, buyerName: 'Ravi Traders', buyerGstin: '07AAACS1234F1ZU',
  });

  it('keeps the saved price and discount, and takes the catalogue facts when the product reads', () => {
    const bare = cartLineFromSaved({ ...saved, lines: [{ ...saved.lines[1], qty: 1.5 }] }, 0);
    expect(bare).toMatchObject({ key: 'e42_0', qty: 1.5, pricePaise: 16000, discountType: 'FIXED' });
    expect(bare.product).toMatchObject({ id: 2, name: 'Toor Dal', unit: 'Pcs', loose: true, gstRate: null, mrpPaise: 0, trackStock: false });
    const read = cartLineFromSaved(saved, 1, { gstRate: 5, mrpPaise: 17000, unit: 'Kg', loose: false, barcode: '890', category: 'Dal' });
    expect(read.key).toBe('e42_1');
    expect(read.product).toMatchObject({ gstRate: 5, mrpPaise: 17000, unit: 'Kg', barcode: '890', category: 'Dal', pricePaise: 16000 });
  });

  it('keeps an earlier bill date, the paid-now part and the buyer; GST off when the shop has GST and the bill none', () => {
    expect(editOptions(saved, true, NOW)).toEqual({
      paidNow: '250.5', prevDue: '', billDate: saved.timestamp, gstOff: true, buyerName: 'Ravi Traders', buyerGstin: '07AAACS1234F1ZU',
    });
    const today = { ...saved, timestamp: at(2026, 3, 31, 9), taxPaise: 400, extra: { ...saved.extra, paidNowPaise: 0 } };
    expect(editOptions(today, true, NOW)).toMatchObject({ paidNow: '', billDate: null, gstOff: false });
    expect(editOptions(saved, false, NOW).gstOff).toBe(false);
  });
});

