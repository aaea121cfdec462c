import type { NewMessageArgs, WaStatus } from '../core/contract';
import { beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import type { KhataRow } from '../core/contract';
import '../core/groups';
import { translate } from '../core/i18n';
import { useWaStatus } from '../core/wa';
import { useRemindAll } from './remind';

const t = (key: string, values?: Record<string, string | number>) => translate('en', key, values);
const NOW = Date.UTC(2026, 11, 15, 8);
const marked: number[] = [];
let outcomes: string[];

const row = (id: number, phone: string, more: Partial<KhataRow> = {}): KhataRow => ({
  id, name: `C${id}`, phone, balancePaise: 10000 * id, lastVisit: 0, days: 3, bucket: 'FRESH', overdue: false, remindedAt: 0, ...more,
});

beforeEach(() => {
  marked.length = 0;
  useWaStatus.setState({ status: { mode: 'linked', paused: false } as WaStatus });
  installBackend({
    waStatus: async () => ({ mode: 'linked', paused: false }) as WaStatus,
    waEnqueue: async (messages: NewMessageArgs[]) => messages.map((_, i) => ({ id: i + 1, outcome: outcomes[i] })),
    markReminded: async (id) => {
      marked.push(id);
      if (id === 2) throw { code: 'db', message: 'database: busy' };
      return null;
    },
  });
});

describe('queue all', () => {
  it('marks every row it hands over, whatever the outcome, and counts the refusals as skipped', async () => {
    outcomes = ['queued', 'opted_out', 'not_customer'];
    const s = useRemindAll.getState();
    s.open([row(3, '9876500003'), row(2, '9876500002'), row(1, '9876500001')], NOW);
    await useRemindAll.getState().queueAll(t, { name: 'S' }, NOW);
    const after = useRemindAll.getState();
    expect(marked.sort()).toEqual([1, 2, 3]);
    expect([...after.sent].sort()).toEqual([1, 2, 3]);
    expect(after.result).toBe('1 queued, 2 skipped (already sent today, stopped or not a customer)');
  });

  it('a row reminded earlier today is sent, counted and left with nothing to queue again', async () => {
    // Six rows, the one reminded three hours ago last; its reminder is a duplicate in the queue.
    const rows = [1, 2, 3, 4, 5, 6].map((id) => row(id, `98765000${String(id).padStart(2, '0')}`,
      id === 6 ? { remindedAt: NOW - 3 * 3_600_000 } : {}));
    outcomes = ['queued', 'queued', 'queued', 'queued', 'queued', 'duplicate'];
    useRemindAll.getState().open(rows, NOW);
    expect(useRemindAll.getState().rows.map((r) => r.id).at(-1)).toBe(6);
    await useRemindAll.getState().queueAll(t, { name: 'S' }, NOW);
    const after = useRemindAll.getState();
    expect(after.sent.size).toBe(6);
    expect(after.rows.filter((r) => !after.sent.has(r.id))).toEqual([]);
    expect(after.result).toBe('5 queued, 1 skipped (already sent today, stopped or not a customer)');
  });

  it('skips rows already sent and rows without a chat link; a failed mark is ignored', async () => {
    outcomes = ['queued', 'duplicate'];
    useRemindAll.getState().open([row(1, '9876500001'), row(2, '9876500002'), row(4, '09876543210'), row(5, '5876500005')], NOW);
    useRemindAll.setState({ sent: new Set([1]) });
    await useRemindAll.getState().queueAll(t, { name: 'S' }, NOW);
    // 5876… makes a chat link but no queue number: it is handed over, skipped by the sender, and marked.
    expect(marked.sort()).toEqual([2, 5]);
    expect([...useRemindAll.getState().sent].sort()).toEqual([1, 2, 5]);
    // Handed to the queue, not gone: only the row sent before reads "Sent".
    expect([...useRemindAll.getState().queued].sort()).toEqual([2, 5]);
    expect(useRemindAll.getState().result).toBe('1 queued, 1 skipped (already sent today, stopped or not a customer)');
  });

  it('a single send marks the row on "queued" and leaves it on a refusal', async () => {
    useRemindAll.getState().open([row(1, '9876500001'), row(3, '9876500003')], NOW);
    outcomes = ['duplicate'];
    expect(await useRemindAll.getState().sendOne(row(1, '9876500001'), t, { name: 'S' }, NOW)).toBe('duplicate');
    outcomes = ['queued'];
    expect(await useRemindAll.getState().sendOne(row(3, '9876500003'), t, { name: 'S' }, NOW)).toBe('queued');
    expect([marked, [...useRemindAll.getState().sent], [...useRemindAll.getState().queued]]).toEqual([[3], [3], [3]]);
  });
});
