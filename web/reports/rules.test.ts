import { describe, expect, it } from 'vitest';
import '../core/groups';
import { translate } from '../core/i18n';
import type { BusinessTip, PnlGroup, StockProfitRow } from './records';
import {
  PNL_ROW_LIMIT, barHeights, fillDays, folderOf, gstSplit, hourLabel, minus, modeBars, pricePreview, priceList,
  readSlowDays, reportRange, reportTabs, slowStock, sortPnlRows, marginTone, tipAction, tipBody, tipTitle, winbackKey,
  fieldPaise, fieldText, pct,
} from './rules';

const t = (key: string, values?: Record<string, string | number>) => translate('en', key, values);
const at = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();

describe('periods and tabs', () => {
  it('asks each period from local midnight', () => {
    const march1 = new Date(2026, 2, 1, 15, 30);
    expect(reportRange('lastMonth', march1)).toEqual({ fromMs: at(2026, 2, 1), toMs: at(2026, 3, 1) });
    expect(reportRange('30d', march1)).toEqual({ fromMs: at(2026, 1, 31), toMs: 0 });
    expect(reportRange('90d', march1)).toEqual({ fromMs: at(2025, 12, 2), toMs: 0 });
    expect(reportRange('yesterday', march1)).toEqual({ fromMs: at(2026, 2, 28), toMs: at(2026, 3, 1) });
    expect(reportRange('all', march1)).toEqual({ fromMs: 0, toMs: 0 });
  });

  it('offers profit tabs with cost and sizes with the variants module', () => {
    expect(reportTabs(false, false)).toEqual(['overview', 'tips', 'posters']);
    expect(reportTabs(false, true)).toEqual(['overview', 'sizes', 'tips', 'posters']);
    expect(reportTabs(true, false)).toEqual(['overview', 'pnl', 'stock', 'tips', 'posters']);
  });
});

describe('profit and loss', () => {
  const row = (key: string, profitPaise: number | null, salesPaise = 0): PnlGroup => ({
    key, label: key.toUpperCase(), count: 0, salesPaise, costPaise: 0, profitPaise, marginPct: profitPaise, uncostedPaise: 0,
  });
  it('sorts with nulls last, stable', () => {
    const rows = [row('a', null), row('b', 5), row('c', null), row('d', 9), row('e', -1)];
    expect(sortPnlRows(rows, 'profit', 'item').map((r) => r.key)).toEqual(['d', 'b', 'e', 'a', 'c']);
    expect(sortPnlRows(rows, 'margin', 'item').map((r) => r.key)).toEqual(['d', 'b', 'e', 'a', 'c']);
    expect(sortPnlRows([row('2026-03-02', 1), row('2026-03-01', 1)], 'label', 'date').map((r) => r.key))
      .toEqual(['2026-03-01', '2026-03-02']);
    expect(PNL_ROW_LIMIT).toBe(300);
  });

  it.each([
    [0, '₹0'], [1250, '\u2212 ₹12.50'], [4000, '\u2212 ₹40'], [-600, '+ ₹6'],
  ])('takes off %i paise as %s', (paise, text) => expect(minus(paise)).toBe(text));

  it('writes percentages with one decimal', () => {
    expect([pct(null), pct(0), pct(12.345), pct(Number.NaN)]).toEqual(['\u2014', '0.0%', '12.3%', '\u2014']);
  });
});

describe('the overview', () => {
  it('fills a short span and keeps a long one as received', () => {
    const days = fillDays([
      { day: '2026-03-01', bills: 1, totalPaise: 100 }, { day: '2026-03-02', bills: 1, totalPaise: 400 },
      { day: '2026-03-05', bills: 2, totalPaise: 200 },
    ]);
    expect(days.map((d) => d.day)).toEqual(['2026-03-01', '2026-03-02', '2026-03-03', '2026-03-04', '2026-03-05']);
    expect(barHeights(days)).toEqual([25, 100, 1.5, 1.5, 50]);
    const long = [{ day: '2026-01-01', bills: 1, totalPaise: 1 }, { day: '2026-03-05', bills: 1, totalPaise: 1 }];
    expect(fillDays(long)).toEqual(long);
    expect(barHeights([{ day: '2026-01-01', bills: 0, totalPaise: 0 }])).toEqual([1.5]);
  });

  it('draws the modes: labels, a 2 % floor, SPLIT as stored and neutral', () => {
    const bars = modeBars(t, [
      { mode: 'CASH', count: 2, totalPaise: 1000 }, { mode: 'SPLIT', count: 1, totalPaise: 500 },
      { mode: 'CREDIT_NOTE', count: 0, totalPaise: -300 },
    ]);
    expect(bars.map((b) => [b.label, b.width, b.tone])).toEqual([
      ['Cash', 100, 'bg-brand-600'], ['SPLIT', 50, 'bg-ink-3'], ['Credit note', 2, 'bg-accent-500'],
    ]);
  });

  it.each([
    [{ taxPaise: 101, igstPaise: 0 }, { cgst: 50, sgst: 51, igst: 0 }],
    [{ taxPaise: 1800, igstPaise: 1800 }, { cgst: 0, sgst: 0, igst: 1800 }],
    [{ taxPaise: 2900, igstPaise: 1800 }, { cgst: 550, sgst: 550, igst: 1800 }],
  ])('splits GST %j', (row, split) => expect(gstSplit(row)).toEqual(split));

  it('names the folder of a saved file', () => {
    expect(folderOf('/home/a/Documents/Tavrelon/bills-05-03-2025.csv')).toBe('/home/a/Documents/Tavrelon');
    expect(folderOf('C:\\Users\\a\\Tavrelon\\bills.csv')).toBe('C:\\Users\\a\\Tavrelon');
  });
});

describe('stock and profit', () => {
  const row = (over: Partial<StockProfitRow>): StockProfitRow => ({
    id: 1, name: 'A', category: '', unit: 'Pcs', stock: 1, trackStock: true, pricePaise: 100, costPaise: 50, mrpPaise: 0,
    marginPct: 50, markupPct: 100, status: 'GOOD', idleDays: 60, ...over,
  });

  it('reads the threshold', () => {
    const storage = (v: string | null) => ({ getItem: () => v });
    expect([readSlowDays(storage('45')), readSlowDays(storage('abc')), readSlowDays(storage(null)), readSlowDays(storage('0'))])
      .toEqual([45, 60, 60, 60]);
    expect(readSlowDays({ getItem: () => { throw new Error('blocked'); } })).toBe(60);
  });

  it('lists slow stock by value at cost', () => {
    const rows = [
      row({ id: 1, idleDays: null }), row({ id: 2, idleDays: 45 }), row({ id: 3, costPaise: 0, idleDays: 900 }),
      row({ id: 4, stock: 3 }), row({ id: 5, trackStock: false }), row({ id: 6, stock: 0 }), row({ id: 7 }),
    ];
    expect(slowStock(rows, 45).map((r) => r.id)).toEqual([4, 2, 7]);
    expect(slowStock(rows, 60).map((r) => r.id)).toEqual([4, 7]);
  });

  it('filters the price list', () => {
    const rows = ['GOOD', 'NO_PRICE', 'NO_COST', 'LOSS'].map((status, id) => row({ id, status }));
    expect(priceList(rows, 'all').map((r) => r.status)).toEqual(['GOOD', 'NO_COST', 'LOSS']);
    expect(priceList(rows, 'NO_COST').map((r) => r.status)).toEqual(['NO_COST']);
    expect([marginTone(-0.1), marginTone(0), marginTone(10), marginTone(null)]).toEqual(['danger', 'accent', 'brand', 'brand']);
  });

  it('previews a price fix', () => {
    expect(pricePreview(8000, 10000)).toEqual({ profitPaise: 2000, margin: '20.0', markup: '25.0', loss: false });
    expect(pricePreview(10000, 8000)?.loss).toBe(true);
    expect(pricePreview(0, 10000)).toBeNull();
    expect([fieldText(0), fieldText(1250), fieldPaise(''), fieldPaise('12.5'), fieldPaise('x')]).toEqual(['', '12.5', 0, 1250, 0]);
  });
});

describe('business tips', () => {
  const tip = (kind: string, data: Record<string, unknown>, ids: Partial<BusinessTip> = {}): BusinessTip =>
    ({ kind, itemId: null, customerId: null, data, ...ids });

  it.each([[5, '5 am'], [12, '12 pm'], [17, '5 pm'], [21, '9 pm'], [24, '12 am'], [0, '12 am']])('hour %i is %s', (h, text) =>
    expect(hourLabel(h)).toBe(text));

  it('builds the texts of each kind', () => {
    expect(tipBody(t, tip('stockout', { name: 'Milk', daysLeft: 0, perDay: 2.5, reorder: 30, unit: 'L' })))
      .toBe('Milk will run out today at the current pace (sells 2.5 L a day). Order about 30 L.');
    expect(tipBody(t, tip('peak', { from: 21, to: 24, sharePct: 40, top: [] })))
      .toBe('Your highest sales occur between 9 pm and 12 am (40% of sales). Keep \u2014 stocked and an extra hand at the counter then.');
    expect(tipBody(t, tip('slow', { name: 'Jam', days: 40, pct: 10, stuckPaise: 50000, neverSold: false, discounted: false, supplier: '' })))
      .toBe("Jam hasn't sold for the last 40 days. Offer a 10% discount to clear it, or consider returning it to your supplier. Money stuck: ₹500.");
    expect(tipBody(t, tip('udhaar', { name: 'Ravi', duePaise: 125050, days: 30 }))).toContain('₹1,250.50');
    expect(tipTitle(t, tip('combo', { a: 'Tea', b: 'Rusk', bills: 4 }))).toBe('Often bought together');
    expect([tipTitle(t, tip('festival', {})), tipBody(t, tip('festival', {}))]).toEqual(['festival', '']);
  });

  it('offers an action only where it can go out', () => {
    const all = { inventory: true, udhaar: true };
    const slow = tip('slow', { discounted: false }, { itemId: 4 });
    expect([tipAction(slow, all), tipAction(slow, { ...all, inventory: false })]).toEqual(['discount', null]);
    expect(tipAction(tip('slow', { discounted: true }, { itemId: 4 }), all)).toBeNull();
    const owes = (phone: string) => tip('udhaar', { phone }, { customerId: 2 });
    expect([owes('98765 43210'), owes('919876543210'), owes(''), owes('98765432101')].map((x) => tipAction(x, all)))
      .toEqual(['remind', 'remind', null, null]);
    expect(tipAction(owes('9876543210'), { ...all, udhaar: false })).toBeNull();
    expect(tipAction(tip('winback', { phone: '9876543210' }, { customerId: 2 }), { inventory: false, udhaar: false })).toBe('hello');
  });

  it('keys one hello a customer and UTC month', () => {
    expect(winbackKey(7, Date.UTC(2026, 2, 1, 0, 5))).toBe('winback:7:2026-03');
    expect(winbackKey(7, Date.UTC(2026, 2, 31, 23, 59))).toBe('winback:7:2026-03');
  });
});
