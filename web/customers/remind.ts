// The remind-all dialog's state: the rows in the order they are offered, and
// the customers reminded while it is open: every row a queue-all run hands
// over, and a row sent on its own once its message was queued or opened.
import { create } from 'zustand';
import { api } from '../core/api';
import type { KhataRow } from '../core/contract';
import type { Translator } from '../core/i18n';
import { queueMany, sendOrQueueDetailed, waChatLink, type WaResult } from '../core/wa';
import { reminderMessage, remindAllOrder, type ShopLike } from './khata';

interface RemindAllState {
  rows: KhataRow[];
  sent: Set<number>;
  /** Of those, the rows whose message was queued, not yet gone: they read "Queued", not "Sent". */
  queued: Set<number>;
  /** The text of the last queue-all run, or null before one. */
  result: string | null;
  busy: boolean;
  open: (rows: KhataRow[], now: number) => void;
  queueAll: (t: Translator, shop: ShopLike, now: number) => Promise<void>;
  sendOne: (row: KhataRow, t: Translator, shop: ShopLike, now: number) => Promise<WaResult>;
}

/** Whether a phone can take a message at all. */
export const canMessage = (phone: string): boolean => waChatLink(phone, '') !== null;

const markReminded = (id: number) => api.markReminded(id).catch(() => {});

export const useRemindAll = create<RemindAllState>((set, get) => ({
  rows: [],
  sent: new Set(),
  queued: new Set(),
  result: null,
  busy: false,
  open: (rows, now) => set({ rows: remindAllOrder(rows, now), sent: new Set(), queued: new Set(), result: null, busy: false }),
  queueAll: async (t, shop, now) => {
    const { rows, sent } = get();
    const pending = rows.filter((r) => !sent.has(r.id) && canMessage(r.phone));
    set({ busy: true });
    try {
      const answer = await queueMany(pending.map((r) => reminderMessage(t, shop, r.id, r.name, r.phone, r.balancePaise, now)));
      // Every row handed over counts as reminded, whatever its outcome: a
      // duplicate is one already waiting or sent today.
      await Promise.all(pending.map((r) => markReminded(r.id)));
      const skipped = answer.duplicate + answer.opted_out + answer.not_customer + answer.invalid + answer.no_phone;
      set((s) => ({
        sent: new Set([...s.sent, ...pending.map((r) => r.id)]),
        queued: new Set([...s.queued, ...pending.map((r) => r.id)]),
        result: t('waRemindAllDone', { queued: answer.queued, skipped }),
      }));
    } finally {
      set({ busy: false });
    }
  },
  sendOne: async (row, t, shop, now) => {
    const { result } = await sendOrQueueDetailed(reminderMessage(t, shop, row.id, row.name, row.phone, row.balancePaise, now));
    if (result === 'opened' || result === 'queued') {
      await markReminded(row.id);
      set((s) => ({
        sent: new Set([...s.sent, row.id]),
        queued: result === 'queued' ? new Set([...s.queued, row.id]) : s.queued,
      }));
    }
    return result;
  },
}));
