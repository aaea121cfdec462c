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
  it('marks only the customer whose reminder was queued, and counts the rest as skipped', async () => {
    outcomes = ['queued', 'opted_out', 'not_customer'];
    const s = useRemindAll.getState();
    s.open([row(3, '9876500003'), row(2, '9876500002'), row(1, '9876500001')], NOW);
    await useRemindAll.getState().queueAll(t, { name: 'S' }, NOW);
    const after = useRemindAll.getState();
    expect(marked).toEqual([3]);
    expect([...after.sent]).toEqual([3]);
    expect(after.result).toBe('1 queued, 2 skipped (already sent today, stopped or not a customer)');
  });

  it('skips rows already sent and rows without a usable phone; a failed mark is ignored', async () => {
    outcomes = ['queued', 'duplicate'];
    useRemindAll.getState().open([row(1, '9876500001'), row(2, '9876500002'), row(4, '09876543210'), row(5, '5876500005')], NOW);
    useRemindAll.setState({ sent: new Set([1]) });
    await useRemindAll.getState().queueAll(t, { name: 'S' }, NOW);
    // 5876… makes a chat link but no queue number: it is tried and skipped, never marked.
    expect(marked).toEqual([2]);
    expect([...useRemindAll.getState().sent].sort()).toEqual([1, 2]);
    expect(useRemindAll.getState().result).toBe('1 queued, 1 skipped (already sent today, stopped or not a customer)');
  });

  it('a single send marks the row on "queued" and leaves it on a refusal', async () => {
    useRemindAll.getState().open([row(1, '9876500001'), row(3, '9876500003')], NOW);
    outcomes = ['duplicate'];
    expect(await useRemindAll.getState().sendOne(row(1, '9876500001'), t, { name: 'S' }, NOW)).toBe('duplicate');
    outcomes = ['queued'];
    expect(await useRemindAll.getState().sendOne(row(3, '9876500003'), t, { name: 'S' }, NOW)).toBe('queued');
    expect([marked, [...useRemindAll.getState().sent]]).toEqual([[3], [3]]);
  });
});
