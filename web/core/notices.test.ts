// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { checkNotice, dayKey, lowStockText, noticeText, refreshNotice } from './notices';
import { translate } from './i18n';

const t = (k: string, v?: Record<string, string | number>) => translate('en', k, v);
const hi = (k: string, v?: Record<string, string | number>) => translate('hi', k, v);
const at = (y: number, m: number, d: number, h: number, min = 0) => new Date(y, m - 1, d, h, min);

function summaries(today: object | Error, yesterday?: object | Error) {
  return {
    reportSummary: vi.fn(async (_from: unknown, to: unknown) => {
      const v = to === 0 ? today : yesterday;
      if (v instanceof Error || v === undefined) throw v ?? new Error('none');
      return v;
    }),
  };
}

beforeEach(() => localStorage.clear());

describe('daily notice', () => {
  it('writes the day key without leading zeros', () => expect(dayKey(at(2026, 1, 5, 9))).toBe('2026-1-5'));

  it('sums up the day after 22:00 once, comparing with yesterday', async () => {
    const src = summaries({ bills: 12, salesPaise: 600000, averagePaise: 50000 }, { bills: 9, salesPaise: 500000, averagePaise: 1 });
    const n = await checkNotice(at(2026, 3, 4, 22, 5), src as never);
    expect(noticeText(t, n!)).toEqual({ title: "Today's sale: ₹6,000", body: '12 bills · avg ₹500 · ▲ 20% more than yesterday' });
    // Worded when drawn: the same notice on a Hindi screen is all Hindi.
    expect(noticeText(hi, n!)).toEqual({ title: 'आज की बिक्री: ₹6,000', body: '12 बिल · औसत ₹500 · ▲ कल से 20% ज़्यादा' });
    expect(localStorage.getItem('notice.summary.2026-3-4')).toBe('1');
    expect(await checkNotice(at(2026, 3, 4, 23), src as never)).toBeNull();
  });

  it('reads the day again for a summary on screen, keeping it when the day cannot be read', async () => {
    const first = await checkNotice(at(2026, 3, 4, 22), summaries({ bills: 1, salesPaise: 159800, averagePaise: 159800 }, { bills: 1, salesPaise: 100000, averagePaise: 1 }) as never);
    const later = await refreshNotice(first!, at(2026, 3, 4, 23), summaries({ bills: 9, salesPaise: 1329200, averagePaise: 147700 }) as never);
    expect(noticeText(t, later)).toEqual({ title: "Today's sale: ₹13,292", body: '9 bills · avg ₹1,477 · ▲ 1229% more than yesterday' });
    expect(await refreshNotice(later, at(2026, 3, 4, 23), summaries(new Error('offline')) as never)).toEqual(later);
  });

  it.each([
    [{ bills: 1, salesPaise: 0, averagePaise: 1 }, ''],
    [new Error('offline'), ''],
    [{ bills: 1, salesPaise: 100000, averagePaise: 1 }, ' · ▲ 0% more than yesterday'],
    [{ bills: 1, salesPaise: 300000, averagePaise: 1 }, ' · ▼ 67% less than yesterday'],
  ])('yesterday %j adds %j', async (yesterday, tail) => {
    const src = summaries({ bills: 2, salesPaise: 100000, averagePaise: 50000 }, yesterday);
    const n = await checkNotice(at(2026, 3, 4, 22), src as never);
    expect(noticeText(t, n!).body).toBe(`2 bills · avg ₹500${tail}`);
  });

  it('sets no mark on a day without bills after 22:00, so a later bill still brings the summary', async () => {
    expect(await checkNotice(at(2026, 3, 4, 22, 30), summaries({ bills: 0, salesPaise: 0, averagePaise: 0 }) as never)).toBeNull();
    expect(localStorage.length).toBe(0);
    const later = await checkNotice(at(2026, 3, 4, 22, 45), summaries({ bills: 1, salesPaise: 5000, averagePaise: 5000 }) as never);
    expect(later?.kind).toBe('summary');
  });

  it('reminds a day without sales in the afternoon and the evening, each once, by day of the year', async () => {
    const none = summaries({ bills: 0, salesPaise: 0, averagePaise: 0 });
    expect(await checkNotice(at(2026, 1, 1, 12, 59), none as never)).toBeNull();
    expect(none.reportSummary).not.toHaveBeenCalled();
    expect(noticeText(t, (await checkNotice(at(2026, 1, 1, 13), none as never))!)).toEqual({
      title: 'Quiet afternoon?', body: "No bill yet today. If you sold anything, add it so the day's report is right.",
    });
    expect(await checkNotice(at(2026, 1, 1, 18), none as never)).toBeNull();
    expect(noticeText(t, (await checkNotice(at(2026, 1, 1, 19), none as never))!).title).toBe('Closing soon?');
    expect(localStorage.getItem('notice.nosale.eve.2026-1-1')).toBe('1');
  });

  it('shows no reminder when the day has bills', async () => {
    expect(await checkNotice(at(2026, 1, 2, 14), summaries({ bills: 3, salesPaise: 1, averagePaise: 1 }) as never)).toBeNull();
    expect(localStorage.length).toBe(0);
  });
});

describe('lowStockText', () => {
  const rows = [
    { id: 1, name: 'Tea 250g', stock: 3, minStockAlert: 4, unit: 'pcs' },
    { id: 2, name: 'Salt', stock: 0, minStockAlert: 5, unit: 'kg' },
    { id: 3, name: 'Oil', stock: 0, minStockAlert: 5, unit: 'pcs' },
    { id: 4, name: 'Rice', stock: 1.5, minStockAlert: 2, unit: 'kg' },
    { id: 5, name: 'Leather Juti FW-22', variant: '8 Brown', stock: 1, minStockAlert: 2, unit: 'Pair' },
  ];
  const source = () => ({ listProducts: vi.fn(async () => ({ rows, total: rows.length, lowStockCount: rows.length })) });

  it.each([
    ['an item crossing its alert level', [{ productId: 1, qty: 2 }], 'Low stock: Tea 250g (3 pcs left)'],
    ['an item already below its level crossing out of stock', [{ productId: 2, qty: 3 }], 'Out of stock: Salt'],
    ['an item that was already at 0', [{ productId: 3, qty: 0 }], null],
    ['decimal stock in its shortest form', [{ productId: 4, qty: 0.75 }], 'Low stock: Rice (1.5 kg left)'],
    ['two items crossing edges', [{ productId: 1, qty: 2 }, { productId: 2, qty: 1 }], '2 products are low: Tea 250g, Salt'],
    ['an item sold on two lines', [{ productId: 1, qty: 1 }, { productId: 1, qty: 1 }], 'Low stock: Tea 250g (3 pcs left)'],
    ['an item not on the low list', [{ productId: 9, qty: 1 }], null],
    ['a size and colour of a design, named by them', [{ productId: 5, qty: 2 }], 'Low stock: Leather Juti FW-22 8 Brown (1 Pair left)'],
  ])('%s', async (_name, lines, text) => {
    expect(await lowStockText({ lines }, t, source() as never)).toBe(text);
  });

  it('asks nothing for a bill of free-text lines, and says nothing when the read fails', async () => {
    const src = source();
    expect(await lowStockText({ lines: [{ productId: 0, qty: 1 }, { productId: null, qty: 2 }] }, t, src as never)).toBeNull();
    expect(src.listProducts).not.toHaveBeenCalled();
    const failing = { listProducts: vi.fn(async () => Promise.reject(new Error('offline'))) };
    expect(await lowStockText({ lines: [{ productId: 1, qty: 2 }] }, t, failing as never)).toBeNull();
  });

  it('reads the low-stock list with the fixed filter', async () => {
    const src = source();
    await lowStockText({ lines: [{ productId: 1, qty: 1 }] }, t, src as never);
    expect(src.listProducts).toHaveBeenCalledWith({ query: '', category: '', lowStock: true, offset: 0, limit: 500 });
  });
});
