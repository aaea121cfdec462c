// Two nudges: the once-a-day notice strip (end-of-day summary, no-sale
// reminders) and the low-stock sentence after a saved bill. The strip also
// tells, once, that the shop list was rebuilt at this start.
import { useEffect, useRef } from 'react';
import { BellRing, FolderSync, Moon, X, type LucideIcon } from 'lucide-react';
import { create } from 'zustand';
import { api, type Api } from './api';
import { useT, type Translator } from './i18n';
import { unitText } from './notes';
import { formatMoney } from './money';
import { DAY_MS, startOfDay } from './days';
import { usePerms } from './session';

/**
 * A notice keeps its figures, not its words: it is worded when drawn, in the
 * screen's language at that moment.
 */
export type Notice =
  | { kind: 'summary'; bills: number; salesPaise: number; averagePaise: number; beforePaise: number }
  | { kind: 'nosale'; key: string };

/** How long a notice stays on screen, counted while the page is seen, before it counts as read. */
export const NOTICE_READ_MS = 30_000;
/** How often a summary on screen reads the day again, so its figures are today's when looked at. */
export const NOTICE_REFRESH_MS = 15_000;


export function dayKey(d: Date): string {
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}

export function noticeShown(key: string): boolean {
  try {
    return localStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

export function markNoticeShown(key: string): void {
  try {
    localStorage.setItem(key, '1');
  } catch {
    // the notice may come again on the next check
  }
}

function dayOfYear(now: Date): number {
  const endOfLastYear = new Date(now.getFullYear() - 1, 11, 31);
  return Math.floor((now.getTime() - endOfLastYear.getTime()) / DAY_MS);
}

interface Summary {
  bills: number;
  salesPaise: number;
  averagePaise: number;
}

export function noticeText(t: Translator, n: Notice): { title: string; body: string } {
  if (n.kind === 'nosale') return { title: t(`${n.key}T`), body: t(n.key) };
  const short = (p: number) => formatMoney(p, '₹', true);
  let body = t('nightBody', { n: n.bills, avg: short(n.averagePaise) });
  if (n.beforePaise > 0) {
    const pct = Math.round(((n.salesPaise - n.beforePaise) * 100) / n.beforePaise);
    body += pct >= 0 ? t('nightUp', { pct }) : t('nightDown', { pct: -pct });
  }
  return { title: t('nightTitle', { amount: short(n.salesPaise) }), body };
}

async function todaySummary(now: Date, source: Pick<Api, 'reportSummary'>): Promise<Summary | null> {
  try {
    return (await source.reportSummary(startOfDay(now.getTime()), 0)) as Summary;
  } catch {
    return null;
  }
}

/** A summary on screen with today's figures read again; unchanged when they cannot be read. */
export async function refreshNotice(n: Notice, now: Date, source: Pick<Api, 'reportSummary'> = api): Promise<Notice> {
  if (n.kind !== 'summary') return n;
  const s = await todaySummary(now, source);
  if (!s || s.bills === 0) return n;
  return { ...n, bills: s.bills, salesPaise: s.salesPaise, averagePaise: s.averagePaise };
}

/** One run of the daily check; answers the notice to show, or null. */
export async function checkNotice(now: Date, source: Pick<Api, 'reportSummary'> = api): Promise<Notice | null> {
  const hour = now.getHours();
  const midnight = startOfDay(now.getTime());
  const day = dayKey(now);

  if (hour >= 22) {
    const mark = `notice.summary.${day}`;
    if (noticeShown(mark)) return null;
    const s = await todaySummary(now, source);
    if (!s || s.bills === 0) return null;
    let before: Summary | null = null;
    try {
      before = (await source.reportSummary(midnight - DAY_MS, midnight)) as Summary;
    } catch {
      before = null;
    }
    markNoticeShown(mark);
    return {
      kind: 'summary', bills: s.bills, salesPaise: s.salesPaise, averagePaise: s.averagePaise,
      beforePaise: before?.salesPaise ?? 0,
    };
  }

  const slot = hour >= 13 && hour <= 18 ? 'mid' : hour >= 19 && hour <= 21 ? 'eve' : null;
  if (!slot) return null;
  const mark = `notice.nosale.${slot}.${day}`;
  if (noticeShown(mark)) return null;
  const s = await todaySummary(now, source);
  if (!s || s.bills > 0) return null;
  markNoticeShown(mark);
  const c = (dayOfYear(now) % 3) + 1;
  return { kind: 'nosale', key: `noSale${slot === 'mid' ? 'Mid' : 'Eve'}${c}` };
}

interface ShopListState {
  asked: boolean;
  rebuilt: boolean;
  check: (source?: Pick<Api, 'appInfo'>) => Promise<void>;
  dismiss: () => void;
}

/**
 * Whether the core rebuilt the shop list at this start. The core tells it on
 * its first app_info only, so it is asked once per page load and kept here.
 */
export const useShopList = create<ShopListState>((set, get) => ({
  asked: false,
  rebuilt: false,
  check: async (source = api) => {
    if (get().asked) return;
    set({ asked: true });
    try {
      if ((await source.appInfo()).shopsRebuilt === true) set({ rebuilt: true });
    } catch {
      // a build or page without the core has no shop list to tell about
    }
  },
  dismiss: () => set({ rebuilt: false }),
}));

/**
 * The notice found today, kept outside the card: the layout drawn again (a
 * session read, a gate passed) must not lose a notice whose day is already
 * marked as shown.
 */
export const useDailyNotice = create<{ notice: Notice | null }>(() => ({ notice: null }));
const setNotice = (notice: Notice | null) => useDailyNotice.setState({ notice });

export function DailyNotice() {
  const t = useT();
  const perms = usePerms();
  const notice = useDailyNotice((s) => s.notice);
  const shopsRebuilt = useShopList((s) => s.rebuilt);
  useEffect(() => void useShopList.getState().check(), []);
  const reports = perms.reports;
  useEffect(() => {
    if (!reports) return;
    const run = () => {
      void checkNotice(new Date()).then((n) => {
        if (n) setNotice(n);
      });
    };
    run();
    const id = setInterval(run, 60_000);
    return () => clearInterval(id);
  }, [reports]);
  const current = useRef<Notice | null>(null);
  current.current = notice;
  const summaryShown = notice?.kind === 'summary';
  useEffect(() => {
    if (!summaryShown) return;
    let live = true;
    const id = setInterval(() => {
      const n = current.current;
      if (n) void refreshNotice(n, new Date()).then((fresh) => live && current.current && setNotice(fresh));
    }, NOTICE_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(id);
    };
  }, [summaryShown]);
  const shown = notice !== null && perms.reports;
  useEffect(() => {
    if (!shown) return;
    // Read once it has been in sight long enough; time with the window hidden does not count.
    let seen = 0;
    const tick = 1_000;
    const id = setInterval(() => {
      if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return;
      seen += tick;
      if (seen >= NOTICE_READ_MS) setNotice(null);
    }, tick);
    return () => clearInterval(id);
  }, [shown]);
  // Whatever the user's rights: it concerns every shop on this PC.
  if (shopsRebuilt) {
    return (
      <NoticeStrip icon={FolderSync} title={t('shopListRebuiltT')} body={t('shopListRebuilt')}
        onClose={() => useShopList.getState().dismiss()} />
    );
  }
  if (!notice || !perms.reports) return null;
  const text = noticeText(t, notice);
  return (
    <NoticeStrip icon={notice.kind === 'summary' ? Moon : BellRing} title={text.title} body={text.body}
      onClose={() => setNotice(null)} />
  );
}

/** Drawn in the layout's flow under the screen, so it takes its own room and covers nothing. */
function NoticeStrip({ icon: Icon, title, body, onClose }: {
  icon: LucideIcon; title: string; body: string; onClose: () => void;
}) {
  const t = useT();
  return (
    <div role="status" data-notice className="shrink-0 border-t border-line bg-brand-50 px-4 py-2 flex items-center gap-3 animate-pop-in">
      <Icon size={18} className="shrink-0 text-brand-700" />
      <div className="flex-1 min-w-0 text-sm">
        <span className="font-bold">{title}</span>
        <span className="text-ink-2">{` · ${body}`}</span>
      </div>
      <button type="button" aria-label={t('cancel')} onClick={onClose} className="shrink-0 p-1 rounded-lg hover:bg-surface cursor-pointer">
        <X size={18} className="text-ink-3" />
      </button>
    </div>
  );
}

interface BillLine {
  productId?: number | null;
  qty: number;
}

interface StockRow {
  id: number;
  name: string;
  variant?: string;
  stock: number;
  minStockAlert: number;
  unit: string;
}

// A shop with sizes and colours has many rows of one name: the size or colour tells them apart.
const rowName = (r: StockRow) => [r.name, r.variant].filter((p) => p?.trim()).join(' ');

/** The sentence naming the items this bill pushed to low stock or out of stock. */
export async function lowStockText(
  bill: { lines: BillLine[] }, t: Translator, source: Pick<Api, 'listProducts'> = api,
): Promise<string | null> {
  const sold = new Map<number, number>();
  for (const l of bill.lines) {
    if (l.productId != null && l.productId > 0) sold.set(l.productId, (sold.get(l.productId) ?? 0) + l.qty);
  }
  if (sold.size === 0) return null;
  let rows: StockRow[];
  try {
    const page = (await source.listProducts({ query: '', category: '', lowStock: true, offset: 0, limit: 500 })) as { rows: StockRow[] };
    rows = page.rows;
  } catch {
    return null;
  }
  const kept = rows.filter((r) => {
    const q = sold.get(r.id);
    if (q === undefined) return false;
    const before = r.stock + q;
    return (before > r.minStockAlert && r.stock <= r.minStockAlert) || (before > 0 && r.stock <= 0);
  });
  if (kept.length === 0) return null;
  if (kept.length > 1) return t('lowStockMany', { n: kept.length, names: kept.map(rowName).join(', ') });
  const one = kept[0];
  if (one.stock <= 0) return t('outOfStockOne', { name: rowName(one) });
  return t('lowStockOne', { name: rowName(one), n: `${String(one.stock)} ${unitText(one.unit, t)}` });
}
