// Two nudges: the once-a-day notice card (end-of-day summary, no-sale
// reminders) and the low-stock sentence after a saved bill. The card also
// tells, once, that the shop list was rebuilt at this start.
import { useEffect, useState } from 'react';
import { BellRing, FolderSync, Moon, X, type LucideIcon } from 'lucide-react';
import { create } from 'zustand';
import { api, type Api } from './api';
import { useLang, useT, type Translator } from './i18n';
import { formatMoney } from './money';
import { DAY_MS, startOfDay } from './days';
import { usePerms } from './session';

export interface Notice {
  kind: 'summary' | 'nosale';
  title: string;
  body: string;
}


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

/** One run of the daily check; answers the notice to show, or null. */
export async function checkNotice(now: Date, t: Translator, source: Pick<Api, 'reportSummary'> = api): Promise<Notice | null> {
  const hour = now.getHours();
  const midnight = startOfDay(now.getTime());
  const day = dayKey(now);
  const short = (p: number) => formatMoney(p, '₹', true);
  const today = async (): Promise<Summary | null> => {
    try {
      return (await source.reportSummary(midnight, 0)) as Summary;
    } catch {
      return null;
    }
  };

  if (hour >= 22) {
    const mark = `notice.summary.${day}`;
    if (noticeShown(mark)) return null;
    const s = await today();
    if (!s || s.bills === 0) return null;
    let before: Summary | null = null;
    try {
      before = (await source.reportSummary(midnight - DAY_MS, midnight)) as Summary;
    } catch {
      before = null;
    }
    markNoticeShown(mark);
    let body = t('nightBody', { n: s.bills, avg: short(s.averagePaise) });
    if (before && before.salesPaise > 0) {
      const pct = Math.round(((s.salesPaise - before.salesPaise) * 100) / before.salesPaise);
      body += pct >= 0 ? t('nightUp', { pct }) : t('nightDown', { pct: -pct });
    }
    return { kind: 'summary', title: t('nightTitle', { amount: short(s.salesPaise) }), body };
  }

  const slot = hour >= 13 && hour <= 18 ? 'mid' : hour >= 19 && hour <= 21 ? 'eve' : null;
  if (!slot) return null;
  const mark = `notice.nosale.${slot}.${day}`;
  if (noticeShown(mark)) return null;
  const s = await today();
  if (!s || s.bills > 0) return null;
  markNoticeShown(mark);
  const c = (dayOfYear(now) % 3) + 1;
  const key = `noSale${slot === 'mid' ? 'Mid' : 'Eve'}${c}`;
  return { kind: 'nosale', title: t(`${key}T`), body: t(key) };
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

export function DailyNotice() {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const perms = usePerms();
  const [notice, setNotice] = useState<Notice | null>(null);
  const shopsRebuilt = useShopList((s) => s.rebuilt);
  useEffect(() => void useShopList.getState().check(), []);
  useEffect(() => {
    if (!perms.reports) return;
    let live = true;
    const run = () => {
      void checkNotice(new Date(), t).then((n) => {
        if (live && n) setNotice(n);
      });
    };
    run();
    const id = setInterval(run, 60_000);
    return () => {
      live = false;
      clearInterval(id);
    };
    // the translator changes with the language
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [perms, lang]);
  // Whatever the user's rights: it concerns every shop on this PC.
  if (shopsRebuilt) {
    return (
      <NoticeCard icon={FolderSync} title={t('shopListRebuiltT')} body={t('shopListRebuilt')}
        onClose={() => useShopList.getState().dismiss()} />
    );
  }
  if (!notice || !perms.reports) return null;
  return (
    <NoticeCard icon={notice.kind === 'summary' ? Moon : BellRing} title={notice.title} body={notice.body}
      onClose={() => setNotice(null)} />
  );
}

function NoticeCard({ icon: Icon, title, body, onClose }: {
  icon: LucideIcon; title: string; body: string; onClose: () => void;
}) {
  const t = useT();
  return (
    <div role="status" className="fixed right-6 bottom-6 z-40 w-96 rounded-2xl border border-line bg-surface p-4 shadow-pop animate-pop-in">
      <div className="flex gap-3">
        <div className="w-10 h-10 shrink-0 rounded-xl bg-brand-50 text-brand-700 flex items-center justify-center">
          <Icon size={20} />
        </div>
        <div className="flex-1 min-w-0">
          <div className="font-bold">{title}</div>
          <div className="text-sm text-ink-2">{body}</div>
        </div>
        <button type="button" aria-label={t('cancel')} onClick={onClose} className="self-start p-1 -m-1 rounded-lg">
          <X size={18} className="text-ink-3" />
        </button>
      </div>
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
  stock: number;
  minStockAlert: number;
  unit: string;
}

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
  if (kept.length > 1) return t('lowStockMany', { n: kept.length, names: kept.map((r) => r.name).join(', ') });
  const one = kept[0];
  if (one.stock <= 0) return t('outOfStockOne', { name: one.name });
  return t('lowStockOne', { name: one.name, n: `${String(one.stock)} ${one.unit}` });
}
