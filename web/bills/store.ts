// The bills screen's state: the period and filters, the last page and
// summary, and the bill open in the detail column. `reset` puts it back to
// its start values each time the screen is shown.
import { create } from 'zustand';
import { api } from '../core/api';
import type { Perms, SavedBill } from '../core/records';
import type { BillPage, BillSummary, BillVersion, DeletedBill } from './records';
import {
  billFilter, filterIsSet, noFilters, periodRange, previousPeriod, startDates,
  type CustomDates, type FilterInputs, type Period, type Range,
} from './rules';

export const RELOAD_WAIT_MS = 150;

const emptyPage = (): BillPage => ({ rows: [], total: 0, totalPaise: 0, byMode: [] });

export interface BillsState extends FilterInputs {
  period: Period;
  custom: CustomDates;
  range: Range;
  moreOpen: boolean;
  page: BillPage;
  summary: BillSummary | null;
  open: SavedBill | null;
  /** undefined while the edit check is asked; null: the bill may be changed. */
  editReason: string | null | undefined;
  versions: BillVersion[];
  historyOpen: boolean;
  invoiceBill: number | null;
  loading: boolean;
  reloads: number;
  /** The list shows the period's deleted bills in place of its bills (a user with `reports` only). */
  showDeleted: boolean;
  deleted: DeletedBill[];
}

export interface BillsActions {
  reset: (now?: Date) => void;
  /** The screen is left: answers still on their way are dropped. */
  leave: () => void;
  setPeriod: (p: Period) => void;
  setCustom: (part: Partial<CustomDates>) => void;
  /** The range worked out again (the cloud download changed bills); reloads. */
  refreshRange: () => void;
  setFilters: (part: Partial<FilterInputs>) => void;
  clearExtra: () => void;
  toggleMore: () => void;
  reload: () => void;
  showMore: () => Promise<void>;
  openBill: (id: number) => Promise<void>;
  closeBill: () => void;
  toggleHistory: () => void;
  setInvoice: (id: number | null) => void;
  toggleDeleted: () => void;
}

/** The acting user's rights, handed in by the screen. */
let rightsOf: () => Perms | null = () => null;
export function rightsFrom(fn: () => Perms | null): void {
  rightsOf = fn;
}

function startState(now: Date): BillsState {
  const custom = startDates(now);
  return {
    ...noFilters(), period: 'today', custom, range: periodRange('today', now, custom), moreOpen: false,
    page: emptyPage(), summary: null, open: null, editReason: undefined, versions: [], historyOpen: false,
    invoiceBill: null, loading: true, reloads: 0, showDeleted: false, deleted: [],
  };
}

let timer: ReturnType<typeof setTimeout> | null = null;
let generation = 0;
let lastKey = '';
let openAsk = 0;

export const useBills = create<BillsState & BillsActions>((set, get) => {
  /** Reloads 150 ms after the filter record or the reload counter last changed. */
  const schedule = (force = false) => {
    const s = get();
    const key = JSON.stringify([billFilter(s.range, s), s.reloads, s.showDeleted]);
    if (!force && key === lastKey) return;
    lastKey = key;
    if (timer) clearTimeout(timer);
    const mine = ++generation;
    timer = setTimeout(() => void run(mine), RELOAD_WAIT_MS);
  };

  const run = async (mine: number) => {
    timer = null;
    const s = get();
    const filter = billFilter(s.range, s);
    const prev = previousPeriod(s.period, s.range, Date.now(), filterIsSet(s));
    set({ loading: true });
    let summary: BillSummary | null = null;
    // The day's takings are for users with the reports right.
    if (rightsOf()?.reports) {
      try {
        summary = await api.billSummary(filter, prev.fromMs, prev.toMs);
      } catch {
        summary = null;
      }
    }
    if (mine !== generation) return;
    set({ summary });
    let page: BillPage;
    try {
      page = await api.listBills(filter);
    } catch {
      if (mine === generation) set({ loading: false });
      return;
    }
    if (mine !== generation) return;
    set({ page, loading: false });
    if (s.showDeleted) {
      // A deleted bill is read here only; no live bill stands open beside the list.
      get().closeBill();
      if (!rightsOf()?.reports) return;
      try {
        const deleted = await api.deletedBills(s.range.fromMs, s.range.toMs);
        if (mine === generation) set({ deleted });
      } catch {
        // what was shown stays
      }
      return;
    }
    const openId = get().open?.id;
    const keep = page.rows.find((r) => r.id === openId) ?? page.rows[0];
    if (!keep) {
      get().closeBill();
      return;
    }
    await openWith(keep.id, () => mine === generation);
  };

  /** Opens a bill when `current` still holds after get_bill answers; then its edit check and history. */
  const openWith = async (id: number, current: () => boolean) => {
    const ask = ++openAsk;
    let bill: SavedBill;
    try {
      bill = await api.getBill(id);
    } catch {
      return;
    }
    if (!current() || ask !== openAsk) return;
    // The same bill again (the list reloaded): its buttons stay as they were
    // until the check answers anew, so a click at that moment is not lost.
    if (get().open?.id === id) set({ open: bill });
    else set({ open: bill, editReason: undefined, historyOpen: false, versions: [] });
    const still = () => ask === openAsk && get().open?.id === id;
    void api.billEditCheck(id).then(
      (reason) => still() && set({ editReason: typeof reason === 'string' ? reason : null }),
      () => still() && set({ editReason: null }),
    );
    if (rightsOf()?.reports) {
      void api.billVersions(id).then(
        (versions) => still() && set({ versions: versions ?? [] }),
        () => still() && set({ versions: [] }),
      );
    }
  };

  return {
    ...startState(new Date()),
    reset: (now = new Date()) => {
      if (timer) clearTimeout(timer);
      generation += 1;
      openAsk += 1;
      lastKey = '';
      set(startState(now));
      schedule(true);
    },
    leave: () => {
      if (timer) clearTimeout(timer);
      timer = null;
      generation += 1;
      openAsk += 1;
    },
    setPeriod: (period) => {
      set((s) => ({ period, range: periodRange(period, new Date(), s.custom) }));
      schedule();
    },
    setCustom: (part) => {
      const custom = { ...get().custom };
      // An emptied box is ignored; the from date stays at or before the to date.
      if (part.from) custom.from = part.from;
      if (part.to) custom.to = part.to;
      if (custom.from > custom.to) return;
      set((s) => ({ custom, range: s.period === 'custom' ? periodRange('custom', new Date(), custom) : s.range }));
      schedule();
    },
    refreshRange: () => {
      set((s) => ({ range: periodRange(s.period, new Date(), s.custom), reloads: s.reloads + 1 }));
      schedule();
    },
    setFilters: (part) => {
      set(part);
      schedule();
    },
    clearExtra: () => {
      set({ amountFrom: '', amountTo: '', withDiscount: false, withReturn: false });
      schedule();
    },
    toggleMore: () => set((s) => ({ moreOpen: !s.moreOpen })),
    reload: () => {
      set((s) => ({ reloads: s.reloads + 1 }));
      schedule();
    },
    showMore: async () => {
      const s = get();
      const mine = generation;
      try {
        const next = await api.listBills({ ...billFilter(s.range, s), offset: s.page.rows.length });
        if (mine !== generation) return;
        set((now) => ({ page: { ...next, rows: [...now.page.rows, ...next.rows] } }));
      } catch {
        // what was shown stays
      }
    },
    openBill: (id) => openWith(id, () => true),
    closeBill: () => {
      openAsk += 1;
      set({ open: null, editReason: undefined, versions: [], historyOpen: false });
    },
    toggleHistory: () => set((s) => ({ historyOpen: !s.historyOpen })),
    setInvoice: (invoiceBill) => set({ invoiceBill }),
    toggleDeleted: () => {
      set((s) => ({ showDeleted: !s.showDeleted, deleted: [] }));
      schedule();
    },
  };
});
