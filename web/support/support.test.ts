// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserStore, createLocalCloud } from '../core/cloud/local';
import type { LocalRecords, SyncStatus } from '../core/contract';
import {
  compareRecords, diffLine, recordLabel, runDataCheck, supportReport, syncHeadline,
  type CloudRecord, type DataCheck, type Difference, type ReportInput,
} from './support';

const rec = (cloudId: string, paise: number, deleted = false): CloudRecord => ({ cloudId, paise, deleted, kind: '' });
const byId = (...rs: CloudRecord[]) => new Map(rs.map((r) => [r.cloudId, r]));
const local = (bills: CloudRecord[], entries: CloudRecord[] = []): LocalRecords => ({ bills, entries });

describe('compareRecords', () => {
  it('gives a bill not yet sent only when it is kept, and counts only the kept bills', () => {
    const r = compareRecords(local([rec('', 500, true), rec('', 700)], [rec('', 300, true)]), byId(), byId());
    expect(r.diffs).toEqual([{ what: 'bill', label: '—', problem: 'notSent', herePaise: 700 }]);
    expect(r).toMatchObject({ bills: 1, billsPaise: 700, entries: 1 });
  });

  it.each([
    ['deleted here only, whatever the amounts', rec('bill_1', 500, true), rec('bill_1', 900), 'deleted'],
    ['deleted there only', rec('bill_1', 500), rec('bill_1', 500, true), 'deleted'],
    ['deleted on both sides, amounts apart', rec('bill_1', 500, true), rec('bill_1', 900, true), null],
    ['the same paise', rec('bill_1', 10001), rec('bill_1', 10001), null],
    ['a paisa apart', rec('bill_1', 10001), rec('bill_1', 10002), 'amount'],
  ])('%s', (_name, here, there, problem) => {
    const { diffs } = compareRecords(local([here]), byId(there), byId());
    expect(diffs.map((d) => d.problem)).toEqual(problem ? [problem] : []);
  });

  it('lists what one side lacks, bills before entries, and leaves out a deleted cloud-only record', () => {
    const r = compareRecords(
      local([rec('bill_C2_15', 100), rec('bill_9', 100, true)], [rec('txn_D3_8', 50)]),
      byId(rec('bill_15', 200), rec('bill_16', 300, true)),
      byId(rec('txn_4', 60)),
    );
    expect(r.diffs).toEqual([
      { what: 'bill', label: 'C2-15', problem: 'onlyHere', herePaise: 100 },
      { what: 'bill', label: '15', problem: 'onlyCloud', cloudPaise: 200 },
      { what: 'entry', label: 'D3-8', problem: 'onlyHere', herePaise: 50 },
      { what: 'entry', label: '4', problem: 'onlyCloud', cloudPaise: 60 },
    ]);
  });

  it.each([
    ['bill', 'bill_C2_15', 'C2-15'], ['bill', 'bill_15', '15'], ['entry', 'txn_D3_8', 'D3-8'], ['entry', 'txn_8', '8'],
    ['entry', 'k2J9x', 'k2J9x'], ['bill', 'phoneMade7', 'phoneMade7'], ['bill', 'bill_c2_15', 'bill_c2_15'],
  ] as const)('labels %s %s as %s', (what, id, label) => {
    expect(recordLabel(what, id)).toBe(label);
  });
});

describe('runDataCheck', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.useRealTimers());

  it('reads both sides from the start of the period on and compares the cloud rupees in paise', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const now = Date.UTC(2026, 11, 16, 6, 0);
    vi.setSystemTime(now);
    const cloud = createLocalCloud(browserStore());
    const old = now - 8 * 86_400_000;
    await cloud.writeBatch([
      { kind: 'set', path: 'users/u1/bills/bill_1', data: { totalAmount: 100.01, timestamp: now - 1000 } },
      { kind: 'set', path: 'users/u1/bills/bill_2', data: { totalAmount: 100.02, timestamp: now - 1000 } },
      { kind: 'set', path: 'users/u1/bills/bill_3', data: { totalAmount: 5, timestamp: old } },
      { kind: 'set', path: 'users/u1/transactions/txn_1', data: { amount: 15, timestamp: now - 1000, isDeleted: true } },
    ]);
    let since = 0;
    const source = {
      localRecords: async (sinceMs: number) => {
        since = sinceMs;
        return local([rec('bill_1', 10001), rec('bill_2', 10001)], [rec('txn_1', 1500)]);
      },
    };
    const r = await runDataCheck('u1', 7, source, cloud);
    vi.useRealTimers();
    expect(since).toBe(now - 7 * 86_400_000);
    expect(r.diffs).toEqual([
      { what: 'bill', label: '2', problem: 'amount', herePaise: 10001, cloudPaise: 10002 },
      { what: 'entry', label: '1', problem: 'deleted', herePaise: 1500, cloudPaise: 1500 },
    ]);
    expect(r).toMatchObject({ days: 7, bills: 2, billsPaise: 20002, entries: 1 });
  });

  it('fails with the first failing read', async () => {
    const source = { localRecords: () => Promise.reject({ code: 'invalid', message: 'not allowed' }) };
    await expect(runDataCheck('u1', 7, source, createLocalCloud(browserStore()))).rejects.toMatchObject({ message: 'not allowed' });
  });
});

const status = (over: Partial<SyncStatus> = {}): SyncStatus => ({ blocked: '', waiting: [], total: 0, ...over });

describe('the sync headline', () => {
  it.each([
    [null, true, null],
    [status({ blocked: 'first_download', total: 3 }), true, { key: 'syncWaitingBlocked', n: 3 }],
    [status({ blocked: 'not_logged_in' }), true, { key: 'syncOff', n: 0 }],
    [status(), false, { key: 'syncAllUp', n: 0 }],
    [status({ total: 5 }), true, { key: 'syncWaiting', n: 5 }],
    [status({ total: 5 }), false, { key: 'syncWaitingOffline', n: 5 }],
  ])('%j online %s gives %j', (s, online, head) => {
    expect(syncHeadline(s, online)).toEqual(head);
  });
});

const diff = (i: number): Difference => ({ what: i % 2 ? 'entry' : 'bill', label: String(i), problem: 'onlyHere', herePaise: 100 });

function input(over: Partial<ReportInput> = {}): ReportInput {
  return {
    info: { version: '1.4.2', schema: 31, encrypted: true, shopsRebuilt: false }, shopName: 'Sharma Store', phone: '919876543210',
    deviceCode: 'M1', userAgent: 'Mozilla/5.0 (X11; Linux x86_64)', platform: 'Linux x86_64', lastPullAt: 0, lastPushAt: 0,
    status: null, channel: 'stable', readyVersion: null, chainBroken: null, check: null, problems: [], crashes: [], ...over,
  };
}

describe('supportReport', () => {
  it('writes the installation lines, and "(preview)" with no sync line when nothing was read', () => {
    expect(supportReport(input({ info: null, phone: '', deviceCode: '', userAgent: 'x Windows NT 10.0 y' }))).toEqual([
      'Tavrelon POS (preview)', 'Shop: Sharma Store', 'This PC: - · Windows 10/11', 'Phone changes: - · Upload: -',
      'Updates: stable', 'Bill check: OK', 'No recent problems',
    ]);
    const lines = supportReport(input({ readyVersion: '1.5.0', chainBroken: 42, status: status() }));
    expect(lines.slice(0, 3)).toEqual(['Tavrelon POS v1.4.2 (data v31)', 'Shop: Sharma Store · +919876543210', 'This PC: M1 · Linux x86_64']);
    expect(lines).toContain('Sync: everything in the cloud');
    expect(lines).toContain('Updates: stable · 1.5.0 ready');
    expect(lines).toContain('Bill check: changed at bill 42');
  });

  it('names what waits, with its failed tries and their last error', () => {
    const s = status({
      blocked: 'first_download', total: 4,
      waiting: [
        { kind: 'bill', count: 3, oldestMs: 1, attempts: 2, lastError: 'quota' },
        { kind: 'txn', count: 1, oldestMs: 1, attempts: 0, lastError: '' },
      ],
    });
    expect(supportReport(input({ status: s }))).toContain('Sync: 4 waiting (first_download) · bill 3 ×2 "quota", txn 1');
  });

  it('lists the first 15 of 20 differences, the last 8 of 12 problems, and every stop', () => {
    const check: DataCheck = { at: 1, days: 7, bills: 4, billsPaise: 400, entries: 2, diffs: Array.from({ length: 20 }, (_, i) => diff(i)) };
    const problems = Array.from({ length: 12 }, (_, i) => ({ at: 1, text: `p${i}` }));
    const lines = supportReport(input({ check, problems, crashes: [[1, '1.4.1', 'panic']] }));
    const head = lines.findIndex((l) => l.startsWith('Data check ('));
    expect(lines[head]).toMatch(/^Data check \(.+, 7 days\): 4 bills, 2 entries, 20 differences$/);
    expect(lines.slice(head + 1, head + 16)).toEqual(check.diffs.slice(0, 15).map((d) => `- ${diffLine(d)}`));
    expect(lines[head + 16]).toBe('Recent problems:');
    expect(lines.slice(head + 17, head + 25).map((l) => l.split(' ').pop())).toEqual(['p4', 'p5', 'p6', 'p7', 'p8', 'p9', 'p10', 'p11']);
    expect(lines.slice(-2)).toEqual(['Unexpected stops:', expect.stringMatching(/^- .+ v1\.4\.1 panic$/)]);
    expect(lines.join('\n')).not.toContain('₹');
  });

  it.each([
    [{ what: 'bill', label: '—', problem: 'notSent' }, 'a bill not uploaded yet'],
    [{ what: 'entry', label: '—', problem: 'notSent' }, 'an udhaar entry not uploaded yet'],
    [{ what: 'bill', label: 'C2-15', problem: 'onlyHere' }, 'bill C2-15 only on this PC'],
    [{ what: 'entry', label: '8', problem: 'onlyCloud' }, 'udhaar entry 8 only in the cloud'],
    [{ what: 'bill', label: '3', problem: 'deleted' }, 'bill 3 deleted on one side only'],
    [{ what: 'bill', label: '3', problem: 'amount' }, 'bill 3: amount differs'],
  ] as const)('diffLine %j', (d, line) => {
    expect(diffLine(d)).toBe(line);
  });
});
