// The overview of a period: the sales summary as cards, the daily chart, the
// payment modes and udhaar, top items and low stock, profit and stock value
// with the cost right, GST by rate, salesmen, and the export.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { BadgePercent, Download, Receipt, TrendingUp, Wallet } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { unitText } from '../core/notes';
import { formatMoney, formatQty } from '../core/money';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { useSync } from '../core/sync';
import { Button, Card, cx } from '../core/ui';
import { Chip } from '../catalog/widgets';
import { moduleOn } from '../setup/kinds';
import type { GstSummary, ProfitReport, SalesSummary, SalesmanReportRow, StockValue } from './records';
import {
  OVERVIEW_PERIODS, PERIOD_KEYS, barHeights, fillDays, folderOf, gstSplit, modeBars, money, reportRange,
  type OverviewPeriod,
} from './rules';
import type { DayTotal } from './records';
import { shownAt } from '../core/days';

interface Loaded {
  summary: SalesSummary | null;
  salesmen: SalesmanReportRow[];
  gst: GstSummary | null;
  profit: ProfitReport | null;
  stock: StockValue | null;
}

const money2 = (paise: number) => formatMoney(paise);

/** Loads the period's figures; answers of a load a newer one replaced are dropped. */
function useOverview(period: OverviewPeriod, cost: boolean): Loaded {
  const version = useSync((s) => s.version);
  const [data, setData] = useState<Loaded>({ summary: null, salesmen: [], gst: null, profit: null, stock: null });
  const load = useRef(0);
  useEffect(() => {
    const id = ++load.current;
    const { fromMs, toMs } = reportRange(period, new Date());
    const put = (part: Partial<Loaded>) => {
      if (load.current === id) setData((d) => ({ ...d, ...part }));
    };
    api.reportSummary(fromMs, toMs).then((summary) => put({ summary }), () => {});
    api.salesmanReport(fromMs, toMs).then((salesmen) => put({ salesmen }), () => put({ salesmen: [] }));
    api.gstSummary(fromMs, toMs).then((gst) => put({ gst }), () => put({ gst: null }));
    if (cost) {
      api.profitReport(fromMs, toMs).then((profit) => put({ profit }), () => put({ profit: null }));
      api.stockValue().then((stock) => put({ stock }), () => put({ stock: null }));
    } else {
      put({ profit: null, stock: null });
    }
    return () => {
      if (load.current === id) load.current++;
    };
  }, [period, version, cost]);
  return data;
}

function Figure({ icon, label, value, tone }: { icon: ReactNode; label: string; value: string; tone?: string }) {
  return (
    <Card className="p-4 min-w-0">
      <div className="flex items-center gap-2 text-sm text-ink-2">{icon}<span className="truncate">{label}</span></div>
      <div className={cx('mt-1 text-2xl font-bold tabular-nums truncate', tone)}>{value}</div>
    </Card>
  );
}

function NameCell({ name, variant }: { name: string; variant: string }) {
  return (
    <span className="min-w-0 flex-1">
      <span className="block truncate">{name}</span>
      {variant && <span className="block truncate text-xs text-ink-3">{variant}</span>}
    </span>
  );
}

function Title({ children }: { children: ReactNode }) {
  return <h2 className="font-bold mb-3">{children}</h2>;
}

const dayLabel = (day: string) => {
  const [y, m, d] = day.split('-').map(Number);
  return shownAt(new Date(y, m - 1, d), 'dayMonth');
};

function DailyChart({ daily }: { daily: DayTotal[] }) {
  const t = useT();
  const [hover, setHover] = useState<number | null>(null);
  const days = fillDays(daily);
  if (days.length === 0) return <p className="text-ink-3 text-sm">{t('noBillsFound')}</p>;
  const heights = barHeights(days);
  const chosen = days[hover ?? days.length - 1];
  return (
    <div>
      <div className="flex items-baseline gap-2 mb-2 min-w-0">
        <span className="text-xl font-bold tabular-nums">{money(chosen.totalPaise)}</span>
        <span className="text-sm text-ink-3 truncate">{dayLabel(chosen.day)} · {t('billsShort', { n: chosen.bills })}</span>
      </div>
      <div className="relative h-40 border-b border-line-strong" onMouseLeave={() => setHover(null)} data-chart="daily">
        <div className="absolute inset-x-0 top-0 border-t border-dashed border-line" />
        <div className="absolute inset-x-0 top-1/2 border-t border-dashed border-line" />
        <div className="absolute inset-0 flex items-end gap-[2px]">
          {days.map((d, i) => (
            <div key={d.day} title={`${dayLabel(d.day)}: ${money(d.totalPaise)}`} data-bar={d.day}
              onMouseEnter={() => setHover(i)} style={{ height: `${heights[i]}%` }}
              className={cx('flex-1 rounded-t', hover === i ? 'bg-brand-700' : 'bg-brand-500')} />
          ))}
        </div>
      </div>
      <div className="flex justify-between text-xs text-ink-3 mt-1">
        <span>{dayLabel(days[0].day)}</span>
        {days.length > 1 && <span>{dayLabel(days[days.length - 1].day)}</span>}
      </div>
    </div>
  );
}

export function Overview() {
  const t = useT();
  const perms = usePerms();
  const shop = useShop((s) => s.shop);
  const toast = useToasts((s) => s.show);
  const [period, setPeriod] = useState<OverviewPeriod>('today');
  const { summary: s, salesmen, gst, profit, stock } = useOverview(period, perms.cost);

  const exportFiles = async () => {
    const { fromMs, toMs } = reportRange(period, new Date());
    try {
      const paths = await api.exportReports(fromMs, toMs);
      toast(t('exported', { path: folderOf(paths[0] ?? '') }));
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };

  const gstRows = gst?.rows ?? [];
  const showGst = gst != null && (gstRows.length > 0 || gst.billsWithoutDetail > 0);
  const igstShown = gstRows.some((r) => r.igstPaise !== 0);
  const showSalesmen = moduleOn(shop, 'salesmen') && salesmen.length > 0;
  return (
    <div className="p-4 flex flex-col gap-4" data-view="overview">
      <div className="flex flex-wrap gap-2">
        {OVERVIEW_PERIODS.map((p) => (
          <Chip key={p} active={period === p} onClick={() => setPeriod(p)}>{t(PERIOD_KEYS[p])}</Chip>
        ))}
      </div>
      {s && (
        <>
          <div className="grid grid-cols-4 gap-3">
            <Figure icon={<TrendingUp size={16} />} label={t('totalSales')} value={money2(s.salesPaise)} tone="text-brand-700" />
            <Figure icon={<Receipt size={16} />} label={t('billsCount')} value={String(s.bills)} />
            <Figure icon={<Wallet size={16} />} label={t('avgBill')} value={money(s.averagePaise)} />
            <Figure icon={<BadgePercent size={16} />} label={t('discountGiven')} value={money(s.discountPaise)} />
          </div>
          <div className="grid grid-cols-[2fr_1fr] gap-3">
            <Card className="p-4 min-w-0">
              <Title>{t('salesByDay')}</Title>
              <DailyChart daily={s.daily} />
            </Card>
            <Card className="p-4 min-w-0" data-card="modes">
              <Title>{t('byPayment')}</Title>
              {s.byMode.length === 0 && <p className="text-ink-3 text-sm">{t('noBillsFound')}</p>}
              <ul className="flex flex-col gap-2">
                {modeBars(t, s.byMode).map((m) => (
                  <li key={m.mode} data-mode={m.mode}>
                    <div className="flex items-center gap-2 text-sm min-w-0">
                      <span className="truncate">{m.label}</span>
                      {m.count > 0 && <span className="text-ink-3">· {m.count}</span>}
                      <span className="ml-auto tabular-nums font-semibold">{money(m.totalPaise)}</span>
                    </div>
                    <div className="h-2 rounded bg-canvas mt-1">
                      <div className={cx('h-2 rounded', m.tone)} style={{ width: `${m.width}%` }} />
                    </div>
                  </li>
                ))}
              </ul>
              <div className="border-t border-line mt-3 pt-3 text-sm flex flex-col gap-1">
                <div className="flex justify-between gap-2"><span>{t('udhaarGiven')}</span>
                  <span className="tabular-nums font-semibold text-danger-600">{money(s.udhaarGivenPaise)}</span></div>
                <div className="flex justify-between gap-2"><span>{t('udhaarCollected')}</span>
                  <span className="tabular-nums font-semibold text-brand-700">{money(s.udhaarCollectedPaise)}</span></div>
              </div>
            </Card>
          </div>
          <div className="grid grid-cols-2 gap-3">
            <Card className="p-4 min-w-0">
              <Title>{t('topItems')}</Title>
              {s.topItems.length === 0 ? <p className="text-ink-3 text-sm">{t('noBillsFound')}</p> : (
                <ol className="flex flex-col gap-2 text-sm">
                  {s.topItems.map((it, i) => (
                    <li key={`${it.name}|${it.variant}`} className="flex items-center gap-2 min-w-0">
                      <span className="w-5 text-ink-3 tabular-nums">{i + 1}</span>
                      <NameCell name={it.name} variant={it.variant} />
                      <span className="text-ink-3 tabular-nums">× {formatQty(it.qty)}</span>
                      <span className="w-24 text-right tabular-nums font-semibold">{money(it.totalPaise)}</span>
                    </li>
                  ))}
                </ol>
              )}
            </Card>
            <Card className="p-4 min-w-0">
              <Title>{t('lowStock')}</Title>
              {s.lowStock.length === 0 ? <p className="text-ink-3 text-sm">{t('allStocked')}</p> : (
                <ul className="flex flex-col gap-2 text-sm">
                  {s.lowStock.map((it) => (
                    <li key={it.id} className="flex items-center gap-2 min-w-0">
                      <NameCell name={it.name} variant={it.variant} />
                      <span className={cx('tabular-nums font-semibold', it.stock <= 0 ? 'text-danger-600' : 'text-accent-600')}>
                        {formatQty(it.stock)} {unitText(it.unit, t)}
                      </span>
                    </li>
                  ))}
                </ul>
              )}
            </Card>
          </div>
          {perms.cost && profit && stock && (
            <div className="grid grid-cols-2 gap-3">
              <Card className="p-4 min-w-0" data-card="profit">
                <Title>{t('profitTitle')}</Title>
                <div className={cx('text-2xl font-bold tabular-nums', profit.profitPaise >= 0 ? 'text-brand-700' : 'text-danger-600')}>
                  {money(profit.profitPaise)}
                </div>
                <p className="text-sm text-ink-2 mt-1">{t('profitDetail', { cost: money(profit.costPaise), sales: money(profit.salesPaise) })}</p>
                {profit.gstPaise > 0 && <p className="text-sm text-ink-2 mt-1" data-line="gst">{t('profitGst', { gst: money(profit.gstPaise) })}</p>}
                {profit.linesWithoutCost > 0 && <p className="text-sm text-accent-600 mt-1">{t('profitMissing', { n: profit.linesWithoutCost })}</p>}
              </Card>
              <Card className="p-4 min-w-0" data-card="stock-value">
                <Title>{t('stockValueTitle')}</Title>
                <div className="text-2xl font-bold tabular-nums">{money(stock.costPaise)}</div>
                <p className="text-sm text-ink-2 mt-1">{t('stockValueDetail', { items: stock.items, sale: money(stock.salePaise) })}</p>
                {stock.withoutCost > 0 && <p className="text-sm text-accent-600 mt-1">{t('stockMissingCost', { n: stock.withoutCost })}</p>}
              </Card>
            </div>
          )}
          {showGst && (
            <Card className="p-4 min-w-0" data-card="gst">
              <Title>{t('gstSummaryTitle')}</Title>
              <table className="w-full text-sm tabular-nums">
                <thead className="text-ink-3 text-left">
                  <tr>
                    <th className="font-semibold py-1">{t('gstRate')}</th>
                    <th className="font-semibold text-right">{t('gstTaxable')}</th>
                    <th className="font-semibold text-right">CGST</th>
                    <th className="font-semibold text-right">SGST</th>
                    {igstShown && <th className="font-semibold text-right">IGST</th>}
                    <th className="font-semibold text-right">{t('gstTotal')}</th>
                  </tr>
                </thead>
                <tbody>
                  {gstRows.map((r) => {
                    const split = gstSplit(r);
                    return (
                      <tr key={r.rate} className="border-t border-line">
                        <td className="py-1">{r.rate}%</td>
                        <td className="text-right">{money2(r.taxablePaise)}</td>
                        <td className="text-right">{money2(split.cgst)}</td>
                        <td className="text-right">{money2(split.sgst)}</td>
                        {igstShown && <td className="text-right">{money2(split.igst)}</td>}
                        <td className="text-right font-bold">{money2(r.taxPaise)}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
              {gst.billsWithoutDetail > 0 && <p className="text-sm text-ink-3 mt-2">{t('gstOldBills', { n: gst.billsWithoutDetail })}</p>}
            </Card>
          )}
          <div className="flex justify-end">
            <Button onClick={exportFiles}><Download size={16} />{t('exportExcel')}</Button>
          </div>
          {showSalesmen && (
            <Card className="p-4 min-w-0" data-card="salesmen">
              <Title>{t('salesmanReport')}</Title>
              <table className="w-full text-sm tabular-nums">
                <thead className="text-ink-3 text-left">
                  <tr>
                    <th className="font-semibold py-1">{t('salesman')}</th>
                    <th className="font-semibold text-right">{t('billsCount')}</th>
                    <th className="font-semibold text-right">{t('salesNoGst')}</th>
                    <th className="font-semibold text-right">{t('commissionPct')}</th>
                    <th className="font-semibold text-right">{t('commission')}</th>
                  </tr>
                </thead>
                <tbody>
                  {salesmen.map((r) => (
                    <tr key={r.id} className="border-t border-line">
                      <td className="py-1"><span className="text-ink-3 mr-2">{r.code}</span>{r.name}</td>
                      <td className="text-right">{r.bills}</td>
                      <td className="text-right">{money(r.salesPaise)}</td>
                      <td className="text-right">{r.commissionPct}%</td>
                      <td className="text-right text-brand-700 font-semibold">{money(r.commissionPaise)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </Card>
          )}
        </>
      )}
    </div>
  );
}
