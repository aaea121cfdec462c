import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, installBackend } from '../core/api';
import { OWNER_PERMS } from '../core/perms';
import type { Perms } from '../core/records';
import { bill } from '../printing/fixtures';
import type { BillFilter, BillPage, BillRow } from './records';
import { RELOAD_WAIT_MS, rightsFrom, useBills } from './store';

const row = (id: number): BillRow => ({
  id, label: String(id), timestamp: 0, customerName: '', itemCount: 1, totalPaise: 100 * id, paymentMode: 'CASH',
  kind: 'sale', balancePaise: 0, paidPaise: 100 * id, edited: false,
});
const pageOf = (ids: number[], total = ids.length): BillPage => ({ rows: ids.map(row), total, totalPaise: 0, byMode: [] });

interface Fake {
  lists: BillFilter[];
  summaries: unknown[][];
  gets: number[];
  versions: number[];
  deleted: unknown[][];
}

function backend(answer: (f: BillFilter) => BillPage | Promise<BillPage>, opts: { summaryFails?: boolean } = {}): Fake {
  const fake: Fake = { lists: [], summaries: [], gets: [], versions: [], deleted: [] };
  installBackend({
    listBills: async (f) => {
      fake.lists.push(f as BillFilter);
      return answer(f as BillFilter);
    },
    billSummary: async (...args) => {
      fake.summaries.push(args);
      if (opts.summaryFails) throw { code: 'db', message: 'broken' };
      return null as never;
    },
    getBill: async (id) => {
      fake.gets.push(id as number);
      return bill({ id: id as number, label: String(id) });
    },
    billEditCheck: async (id) => (id === 3 ? 'udhaar bills can\'t be changed' : null),
    billVersions: async (id) => {
      fake.versions.push(id as number);
      return [];
    },
    deletedBills: async (...args) => {
      fake.deleted.push(args);
      return [{ id: 4, label: '4', invoiceNo: '', timestamp: 0, customerName: '', totalPaise: 400, deletedAt: 9, byName: 'Ravi', reason: 'typed twice' }];
    },
  });
  return fake;
}

let perms: Perms = OWNER_PERMS;
const s = () => useBills.getState();
const settle = async () => {
  await vi.advanceTimersByTimeAsync(RELOAD_WAIT_MS);
  await vi.runAllTimersAsync();
};

beforeEach(() => {
  vi.useFakeTimers();
  perms = OWNER_PERMS;
  rightsFrom(() => perms);
});
afterEach(() => {
  s().leave();
  vi.useRealTimers();
});

describe('the bills store', () => {
  it('reloads once after typing stops, with no comparison once a filter is set', async () => {
    const fake = backend(() => pageOf([1, 2]));
    s().reset(new Date(2026, 2, 31, 12));
    await settle();
    expect(fake.lists).toHaveLength(1);
    expect((fake.summaries[0][1] as number) > 0).toBe(true);
    for (const q of ['r', 'ra', 'ram']) {
      s().setFilters({ query: q });
      await vi.advanceTimersByTimeAsync(RELOAD_WAIT_MS - 10);
    }
    await settle();
    expect(fake.lists.map((f) => f.query)).toEqual(['', 'ram']);
    expect(fake.summaries[1].slice(1)).toEqual([0, 0]);
    // A change that leaves the same record asks nothing.
    s().setFilters({ amountFrom: '' });
    await settle();
    expect(fake.lists).toHaveLength(2);
  });

  it('keeps the open bill while it is listed, else opens the first, and closes with no rows', async () => {
    let ids = [5, 6, 7];
    const fake = backend(() => pageOf(ids));
    s().reset();
    await settle();
    expect(s().open?.id).toBe(5);
    await s().openBill(7);
    s().reload();
    await settle();
    expect(s().open?.id).toBe(7);
    ids = [5, 6];
    s().reload();
    await settle();
    expect(s().open?.id).toBe(5);
    ids = [];
    s().reload();
    await settle();
    expect(s().open).toBeNull();
    expect(s().loading).toBe(false);
    expect(fake.gets).toEqual([5, 7, 7, 5]);
  });

  it('drops the answer of an older reload', async () => {
    let release: (p: BillPage) => void = () => {};
    const slow = new Promise<BillPage>((r) => {
      release = r;
    });
    backend((f) => (f.mode === '' ? slow : pageOf([9])));
    s().reset();
    await vi.advanceTimersByTimeAsync(RELOAD_WAIT_MS);
    s().setFilters({ mode: 'UPI' });
    await settle();
    release(pageOf([1, 2, 3]));
    await vi.runAllTimersAsync();
    expect(s().page.rows.map((r) => r.id)).toEqual([9]);
    expect(s().open?.id).toBe(9);
  });

  it('adds the next page after the rows shown, and falls back to the page when the summary fails', async () => {
    const fake = backend((f) => (f.offset === 0 ? pageOf([1, 2], 3) : pageOf([3], 3)), { summaryFails: true });
    s().reset();
    await settle();
    expect(s().summary).toBeNull();
    await s().showMore();
    expect(fake.lists[1]).toMatchObject({ offset: 2, limit: 100 });
    expect(s().page.rows.map((r) => r.id)).toEqual([1, 2, 3]);
  });

  it('lists the period\'s deleted bills in place of its bills, with no live bill open, and back again', async () => {
    const fake = backend(() => pageOf([5, 6]));
    s().reset(new Date(2026, 2, 31, 12));
    await settle();
    expect(s().open?.id).toBe(5);
    s().toggleDeleted();
    await settle();
    expect(fake.deleted).toEqual([[s().range.fromMs, 0]]);
    expect(s().deleted.map((d) => [d.id, d.byName, d.reason])).toEqual([[4, 'Ravi', 'typed twice']]);
    expect(s().open).toBeNull();
    s().setPeriod('yesterday');
    await settle();
    expect(fake.deleted[1]).toEqual([s().range.fromMs, s().range.toMs]);
    s().toggleDeleted();
    await settle();
    expect(s().open?.id).toBe(5);
    expect(fake.deleted).toHaveLength(2);

    // Without the reports right nothing is asked.
    perms = { ...OWNER_PERMS, reports: false };
    s().toggleDeleted();
    await settle();
    expect(fake.deleted).toHaveLength(2);
    expect(s().deleted).toEqual([]);
  });

  it('asks for the takings only for a user with the reports right', async () => {
    const fake = backend(() => pageOf([1]));
    perms = { ...OWNER_PERMS, reports: false };
    s().reset();
    await settle();
    expect(fake.lists).toHaveLength(1);
    expect(fake.summaries).toEqual([]);
    perms = OWNER_PERMS;
    s().reset();
    await settle();
    expect(fake.summaries).toHaveLength(1);
  });

  it('reads the edit answer of an opened bill, and its history only with the reports right', async () => {
    const fake = backend(() => pageOf([2, 3]));
    s().reset();
    await settle();
    expect(s().editReason).toBeNull();
    perms = { ...OWNER_PERMS, reports: false };
    await s().openBill(3);
    await vi.runAllTimersAsync();
    expect(s().editReason).toBe('udhaar bills can\'t be changed');
    expect(fake.versions).toEqual([2]);
  });

  it('keeps the open bill changeable and its history open while a reload opens it again', async () => {
    let answer: (r: string | null) => void = () => {};
    backend(() => pageOf([1, 2]));
    s().reset();
    await settle();
    s().toggleHistory();
    expect([s().open?.id, s().editReason, s().historyOpen]).toEqual([1, null, true]);
    api.billEditCheck = () => new Promise((r) => (answer = r));
    s().reload();
    await settle();
    // The check is asked again; until it answers, the buttons stand as they were.
    expect([s().open?.id, s().editReason, s().historyOpen]).toEqual([1, null, true]);
    answer('a return can\'t be changed');
    await vi.runAllTimersAsync();
    expect(s().editReason).toBe('a return can\'t be changed');
  });
});
