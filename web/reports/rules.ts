// The report tabs' arithmetic: periods, the P&L table's order, the daily
// chart and the mode bars, the GST split, the slow-stock and price lists,
// the price dialog's preview, and the business tips' texts.
import { DAY_MS, startOfDay } from '../core/days';
import type { Translator } from '../core/i18n';
import { formatMoney, formatQty } from '../core/money';
import { MODE_KEYS, periodRange, type Range } from '../bills/rules';
import { parseRupees } from '../catalog/values';
import type { BusinessTip, DayTotal, ModeTotal, PnlGroup, StockProfitRow } from './records';

export type Tab = 'overview' | 'pnl' | 'stock' | 'sizes' | 'tips' | 'posters';
export const TAB_LABELS: Record<Tab, string> = {
  overview: 'repOverview', pnl: 'repPnl', stock: 'repStock', sizes: 'repSizes', tips: 'repTips', posters: 'repPosters',
};

/** The tabs offered, in order: profit tabs with `cost`, sizes with the module `variants`. */
export function reportTabs(cost: boolean, variants: boolean): Tab[] {
  const tabs: Tab[] = ['overview'];
  if (cost) tabs.push('pnl', 'stock');
  if (variants) tabs.push('sizes');
  tabs.push('tips', 'posters');
  return tabs;
}

export type OverviewPeriod = 'today' | 'yesterday' | '7d' | 'month' | 'all';
export const OVERVIEW_PERIODS: readonly OverviewPeriod[] = ['today', 'yesterday', '7d', 'month', 'all'];

export type PnlPeriod = 'today' | '7d' | '30d' | 'month' | 'lastMonth' | '90d';
export const PNL_PERIODS: readonly PnlPeriod[] = ['today', '7d', '30d', 'month', 'lastMonth', '90d'];

export const PERIOD_KEYS: Record<OverviewPeriod | PnlPeriod, string> = {
  today: 'periodToday', yesterday: 'periodYesterday', '7d': 'period7', '30d': 'period30', month: 'periodMonth',
  lastMonth: 'periodLastMonth', '90d': 'period90', all: 'periodAll',
};

export function reportRange(period: OverviewPeriod | PnlPeriod, now: Date): Range {
  if (period === '30d') return { fromMs: startOfDay(now.getTime()) - 29 * DAY_MS, toMs: 0 };
  if (period === '90d') return { fromMs: startOfDay(now.getTime()) - 89 * DAY_MS, toMs: 0 };
  return periodRange(period, now);
}

/** Whole rupees without decimals, else two. */
export const money = (paise: number): string => formatMoney(paise, '₹', true);

/**
 * "− ₹12.50" for an amount taken off; a bare "₹0" when there is none; "+ ₹12.50"
 * for one given back (the cost of goods returned on a day of returns).
 */
export const minus = (paise: number): string =>
  paise === 0 ? money(0) : paise < 0 ? `+ ${money(-paise)}` : `\u2212 ${money(paise)}`;

export const pct = (v: number | null | undefined): string => (v == null || !Number.isFinite(v) ? '\u2014' : `${v.toFixed(1)}%`);

export type PnlGrouping = 'item' | 'category' | 'mode' | 'date';
export type PnlSort = 'sales' | 'profit' | 'margin' | 'count' | 'label';
export const PNL_ROW_LIMIT = 300;

const desc = (a: number | null | undefined, b: number | null | undefined) => {
  if (a == null) return b == null ? 0 : 1;
  if (b == null) return -1;
  return b - a;
};

/** A sorted copy; equal rows keep the core's order (Array.sort is stable). */
export function sortPnlRows(rows: readonly PnlGroup[], sort: PnlSort, grouping: PnlGrouping): PnlGroup[] {
  const out = [...rows];
  switch (sort) {
    case 'sales': return out.sort((a, b) => b.salesPaise - a.salesPaise);
    case 'profit': return out.sort((a, b) => desc(a.profitPaise, b.profitPaise));
    case 'margin': return out.sort((a, b) => desc(a.marginPct, b.marginPct));
    case 'count': return out.sort((a, b) => b.count - a.count);
    default: return out.sort((a, b) => (grouping === 'date' ? a.key.localeCompare(b.key) : a.label.localeCompare(b.label)));
  }
}

/** A "YYYY-MM-DD" date at local noon. */
const noonOf = (day: string): number => {
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d, 12).getTime();
};

const dayText = (ms: number): string => {
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
};

export const MAX_FILLED_DAYS = 62;

/** Every date from the first to the last, when they span 62 days or less. */
export function fillDays(daily: readonly DayTotal[]): DayTotal[] {
  if (daily.length < 2) return [...daily];
  const first = noonOf(daily[0].day);
  const span = Math.round((noonOf(daily[daily.length - 1].day) - first) / DAY_MS) + 1;
  if (span > MAX_FILLED_DAYS) return [...daily];
  const byDay = new Map(daily.map((d) => [d.day, d]));
  return Array.from({ length: span }, (_, i) => {
    const day = dayText(new Date(first).setDate(new Date(first).getDate() + i));
    return byDay.get(day) ?? { day, bills: 0, totalPaise: 0 };
  });
}

/** Each day's bar in percent of the largest, never under 1.5 %. */
export function barHeights(days: readonly DayTotal[]): number[] {
  const top = Math.max(1, ...days.map((d) => d.totalPaise));
  return days.map((d) => Math.max(1.5, (d.totalPaise / top) * 100));
}

export interface ModeBar {
  mode: string;
  label: string;
  count: number;
  totalPaise: number;
  width: number;
  tone: string;
}

const MODE_BAR_TONES: Record<string, string> = {
  CASH: 'bg-brand-600', UPI: 'bg-info-600', CARD: 'bg-violet-500', UDHAAR: 'bg-danger-600', CREDIT_NOTE: 'bg-accent-500', POINTS: 'bg-amber-500',
};

/** One bar per mode, in the order received: width in percent of the largest, never under 2 %. */
export function modeBars(t: Translator, rows: readonly ModeTotal[]): ModeBar[] {
  const top = Math.max(1, ...rows.map((r) => r.totalPaise));
  return rows.map((r) => ({
    mode: r.mode,
    label: MODE_KEYS[r.mode] ? t(MODE_KEYS[r.mode]) : r.mode,
    count: r.count,
    totalPaise: r.totalPaise,
    width: Math.max(2, (r.totalPaise / top) * 100),
    tone: MODE_BAR_TONES[r.mode] ?? 'bg-ink-3',
  }));
}

export interface GstSplit {
  cgst: number;
  sgst: number;
  igst: number;
}

/** IGST as it is; the rest halved, CGST rounded down. */
export function gstSplit(row: { taxPaise: number; igstPaise: number }): GstSplit {
  const rest = row.taxPaise - row.igstPaise;
  const cgst = Math.floor(rest / 2);
  return { cgst, sgst: rest - cgst, igst: row.igstPaise };
}

/** The folder part of a saved file's path. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? path : path.slice(0, cut);
}

// ---- stock and profit --------------------------------------------------------

export const SLOW_DAYS_KEY = 'sp_slow_days';
export const SLOW_CHOICES = [30, 60, 90] as const;
export const LIST_LIMIT = 12;
export const PRICE_LIST_LIMIT = 400;

export function readSlowDays(storage: Pick<Storage, 'getItem'> | null | undefined): number {
  try {
    const n = Number(storage?.getItem(SLOW_DAYS_KEY));
    return Number.isFinite(n) && n !== 0 ? n : 60;
  } catch {
    return 60;
  }
}

/** Tracked stock with a buying price, idle at least `days`, by its value at cost. */
export function slowStock(rows: readonly StockProfitRow[], days: number): StockProfitRow[] {
  return rows
    .filter((r) => r.trackStock && r.stock > 0 && r.costPaise > 0 && r.idleDays != null && r.idleDays >= days)
    .sort((a, b) => b.stock * b.costPaise - a.stock * a.costPaise);
}

export type PriceFilter = 'all' | 'LOSS' | 'LOW' | 'NO_COST';
export const PRICE_FILTERS: readonly PriceFilter[] = ['all', 'LOSS', 'LOW', 'NO_COST'];

export function priceList(rows: readonly StockProfitRow[], filter: PriceFilter): StockProfitRow[] {
  return rows.filter((r) => (filter === 'all' ? r.status !== 'NO_PRICE' : r.status === filter));
}

export const STATUS_KEYS: Record<string, string> = {
  LOSS: 'spLoss', LOW: 'spLow', GOOD: 'spGood', NO_COST: 'spNoCost', NO_PRICE: 'spNoPrice',
};

export function marginTone(margin: number | null | undefined): 'danger' | 'accent' | 'brand' {
  if (margin == null) return 'brand';
  return margin < 0 ? 'danger' : margin < 10 ? 'accent' : 'brand';
}

/** A price field's paise: 0 when it does not read. */
export const fieldPaise = (text: string): number => parseRupees(text) ?? 0;

/** A price as the field shows it: empty for 0. */
export const fieldText = (paise: number): string => (paise === 0 ? '' : String(paise / 100));

/** A selling price the item's MRP (0: none) does not allow. */
export const aboveMrp = (pricePaise: number, mrpPaise: number): boolean => mrpPaise > 0 && pricePaise > mrpPaise;

export interface PricePreview {
  profitPaise: number;
  margin: string;
  markup: string;
  loss: boolean;
}

export function pricePreview(costPaise: number, pricePaise: number): PricePreview | null {
  if (costPaise <= 0 || pricePaise <= 0) return null;
  const profit = pricePaise - costPaise;
  return {
    profitPaise: profit,
    margin: ((profit * 100) / pricePaise).toFixed(1),
    markup: ((profit * 100) / costPaise).toFixed(1),
    loss: pricePaise < costPaise,
  };
}

// ---- business tips -------------------------------------------------------------

/** 5 is "5 am", 12 "12 pm", 17 "5 pm" and 24 "12 am". */
export function hourLabel(h: number): string {
  return `${((h + 11) % 12) + 1} ${h < 12 || h === 24 ? 'am' : 'pm'}`;
}

const str = (v: unknown): string => (v == null ? '' : String(v));
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : Number(v) || 0);

export function tipTitle(t: Translator, tip: BusinessTip): string {
  const name = str(tip.data.name);
  switch (tip.kind) {
    case 'stockout': return t('tipStockoutT', { name });
    case 'udhaar': return t('tipUdhaarT', { name });
    case 'slow': return t('tipSlowT', { name });
    case 'peak': return t('tipPeakT');
    case 'winback': return t('tipWinbackT', { name });
    case 'loss': return t('tipLossT', { name });
    case 'thin': return t('tipThinT', { name });
    case 'trending': return t('tipTrendT', { name });
    case 'combo': return t('tipComboT');
    default: return tip.kind;
  }
}

export function tipBody(t: Translator, tip: BusinessTip): string {
  const d = tip.data;
  const name = str(d.name);
  const unit = str(d.unit);
  switch (tip.kind) {
    case 'stockout': {
      const left = num(d.daysLeft);
      return t('tipStockout', {
        name,
        when: left <= 0 ? t('tipToday') : t('tipInDays', { n: left }),
        per: `${formatQty(num(d.perDay))} ${unit}`,
        order: `${formatQty(num(d.reorder))} ${unit}`,
      });
    }
    case 'udhaar': return t('tipUdhaar', { name, amount: money(num(d.duePaise)), n: num(d.days) });
    case 'slow': {
      const n = num(d.days);
      return [
        t(d.neverSold ? 'tipSlowNever' : 'tipSlow', { name, n }),
        d.discounted ? t('tipSlowDiscounted') : t('tipSlowOffer', { pct: num(d.pct), supplier: str(d.supplier) || t('tipYourSupplier') }),
        t('tipStuck', { amount: money(num(d.stuckPaise)) }),
      ].join(' ');
    }
    case 'peak': {
      const top = Array.isArray(d.top) ? d.top.map(str).filter(Boolean) : [];
      return t('tipPeak', {
        from: hourLabel(num(d.from)), to: hourLabel(num(d.to)), pct: num(d.sharePct), top: top.length ? top.join(', ') : '\u2014',
      });
    }
    case 'winback': return t('tipWinback', { name, visits: num(d.visits), n: num(d.days) });
    case 'loss': return t('tipLoss', { name, price: money(num(d.pricePaise)), cost: money(num(d.costPaise)) });
    case 'thin': return t('tipThin', { name, pct: num(d.markup) });
    case 'trending': return t('tipTrend', { name, pct: num(d.upPct), now: formatQty(num(d.recent)), before: formatQty(num(d.prev)) });
    case 'combo': return t('tipCombo', { a: str(d.a), b: str(d.b), n: num(d.bills) });
    default: return '';
  }
}

/** A phone a message can go to: ten digits, or twelve beginning with 91. */
export function tipPhoneOk(phone: unknown): boolean {
  const digits = str(phone).replace(/\D/g, '');
  return digits.length === 10 || (digits.length === 12 && digits.startsWith('91'));
}

export type TipAction = 'discount' | 'remind' | 'hello' | null;

export function tipAction(tip: BusinessTip, rights: { inventory: boolean; udhaar: boolean }): TipAction {
  if (tip.kind === 'slow') return !tip.data.discounted && tip.itemId != null && rights.inventory ? 'discount' : null;
  if (tip.kind === 'udhaar') return rights.udhaar && tip.customerId != null && tipPhoneOk(tip.data.phone) ? 'remind' : null;
  if (tip.kind === 'winback') return tipPhoneOk(tip.data.phone) ? 'hello' : null;
  return null;
}

/** One hello a customer and UTC month. */
export function winbackKey(customerId: number, now: number): string {
  return `winback:${customerId}:${new Date(now).toISOString().slice(0, 7)}`;
}
