// Profit and loss of a period: the statement, three figures, goods sold
// below cost or without a buying price, and one sorted breakdown.
import { useEffect, useRef, useState } from 'react';
import { AlertTriangle, Download } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { formatQty } from '../core/money';
import { useToasts } from '../core/problems';
import { Button, Card, cx, FitText } from '../core/ui';
import type { ProfitAndLoss } from './records';
import {
  PERIOD_KEYS, PNL_PERIODS, PNL_ROW_LIMIT, minus, money, pct, reportRange, sortPnlRows,
  type PnlGrouping, type PnlPeriod, type PnlSort,
} from './rules';
import { showSavedFiles } from '../core/lasting';
import { modeName } from '../bills/rules';

const GROUPINGS: { id: PnlGrouping; key: string; head: string; count: string }[] = [
  { id: 'item', key: 'pnlByItem', head: 'colItem', count: 'colQty' },
  { id: 'category', key: 'pnlByCategory', head: 'pnlByCategory', count: 'colQty' },
  { id: 'mode', key: 'pnlByMode', head: 'pnlByMode', count: 'billsCount' },
  { id: 'date', key: 'pnlByDate', head: 'rDate', count: 'billsCount' },
];
const SORTS: { id: PnlSort; key: string }[] = [
  { id: 'sales', key: 'pnlSortSales' }, { id: 'profit', key: 'pnlSortProfit' }, { id: 'margin', key: 'pnlSortMargin' },
  { id: 'count', key: 'pnlSortCount' }, { id: 'label', key: 'pnlSortLabel' },
];
const ROWS = { item: 'byItem', category: 'byCategory', mode: 'byMode', date: 'byDate' } as const;

function Line({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <div className={cx('flex justify-between gap-3 py-1', className)}>
      <span className="min-w-0 truncate">{label}</span>
      <span className="tabular-nums whitespace-nowrap">{value}</span>
    </div>
  );
}

function Segments<T extends string>({ value, items, onPick }: { value: T; items: { id: T; key: string }[]; onPick: (v: T) => void }) {
  const t = useT();
  return (
    <div className="inline-flex rounded-lg border border-line-strong overflow-hidden shrink-0">
      {items.map((it) => (
        <button key={it.id} type="button" aria-pressed={value === it.id} onClick={() => onPick(it.id)}
          className={cx('h-9 px-3 text-sm font-semibold whitespace-nowrap', value === it.id ? 'bg-brand-600 text-white' : 'bg-surface text-ink-2 hover:bg-canvas')}>
          {t(it.key)}
        </button>
      ))}
    </div>
  );
}

export function PnlTab() {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [period, setPeriod] = useState<PnlPeriod>('month');
  const [p, setP] = useState<ProfitAndLoss | null>(null);
  const [grouping, setGrouping] = useState<PnlGrouping>('item');
  const [sort, setSort] = useState<PnlSort>('sales');
  const load = useRef(0);

  useEffect(() => {
    const id = ++load.current;
    const { fromMs, toMs } = reportRange(period, new Date());
    api.profitAndLoss(fromMs, toMs).then(
      (r) => { if (load.current === id) setP(r); },
      (e) => { if (load.current === id) toast(errorText(e), 'error'); },
    );
  }, [period, toast]);

  const exportCsv = async () => {
    const { fromMs, toMs } = reportRange(period, new Date());
    try {
      showSavedFiles([await api.exportProfitCsv(fromMs, toMs)]);
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };

  if (!p) return null;
  const g = GROUPINGS.find((x) => x.id === grouping)!;
  const rows = sortPnlRows(p[ROWS[grouping]], sort, grouping).slice(0, PNL_ROW_LIMIT);
  return (
    <div className="flex flex-col gap-4" data-view="pnl">
      <div className="flex items-center gap-3 flex-wrap">
        <Segments value={period} items={PNL_PERIODS.map((id) => ({ id, key: PERIOD_KEYS[id] }))} onPick={setPeriod} />
        <Button size="sm" className="ml-auto" onClick={exportCsv}><Download size={14} />CSV</Button>
      </div>
      <div className="grid grid-cols-[1fr_1fr] gap-4 items-start">
        <Card className="p-4 min-w-0" data-card="statement">
          <h2 className="font-bold mb-2">{t('pnlStatement')}</h2>
          <Line label={t('pnlGross')} value={money(p.grossPaise)} />
          <Line label={t('pnlItemDisc')} value={minus(p.itemDiscountPaise)} />
          <Line label={t('pnlBillDisc')} value={minus(p.billDiscountPaise)} />
          <Line label={t('pnlReturns')} value={minus(p.returnsPaise)} />
          {p.gstPaise !== 0 && <Line label={t('pnlGst')} value={minus(p.gstPaise)} />}
          {p.otherPaise !== 0 && <Line label={t('pnlOther')} value={money(p.otherPaise)} />}
          <Line label={t('pnlNet')} value={money(p.netPaise)} className="font-bold border-t border-line mt-1 pt-2" />
          {p.uncostedPaise > 0 && <Line label={t('pnlUncosted')} value={minus(p.uncostedPaise)} className="text-ink-3" />}
          <Line label={t('pnlCost')} value={minus(p.costPaise)} />
          <Line label={t('pnlProfit')} value={`${money(p.profitPaise)} (${pct(p.marginPct)})`}
            className={cx('text-xl font-bold border-t-2 border-ink mt-1 pt-2', p.profitPaise >= 0 ? 'text-brand-700' : 'text-danger-600')} />
          {p.uncostedPaise > 0 && (
            <p className="mt-2 rounded-lg bg-accent-50 p-2 text-sm" data-note="estimate">
              {t('pnlEstimate', { amount: money(p.estimatedProfitPaise), pct: Math.round(p.coveragePct) })}
            </p>
          )}
        </Card>
        <div className="flex flex-col gap-4 min-w-0">
          <div className="grid grid-cols-3 gap-3">
            {[['billsCount', String(p.bills)], ['avgBill', money(p.avgBillPaise)], ['collected', money(p.collectedPaise)]].map(([k, v]) => (
              <Card key={k} className="p-3 min-w-0 [container-type:inline-size]">
                <div className="text-sm text-ink-2 truncate">{t(k)}</div>
                <FitText className="leading-7 font-bold tabular-nums whitespace-nowrap" text={v} maxRem={1.125} />
              </Card>
            ))}
          </div>
          {p.lossItems.length > 0 && (
            <Card className="p-4 min-w-0" data-card="loss">
              <h3 className="font-bold text-danger-600 flex items-center gap-2"><AlertTriangle size={16} />{t('pnlLossItems')}</h3>
              <ul className="mt-2 text-sm flex flex-col gap-1">
                {p.lossItems.map((r) => (
                  <li key={r.key} className="flex justify-between gap-3">
                    <span className="truncate">{r.label}</span>
                    <span className="tabular-nums text-danger-600">{money(r.profitPaise ?? 0)}</span>
                  </li>
                ))}
              </ul>
            </Card>
          )}
          {p.missingCost.length > 0 && (
            <Card className="p-4 min-w-0">
              <h3 className="font-bold">{t('pnlMissingCost', { n: p.missingCost.length })}</h3>
              <p className="text-sm text-ink-2 mt-1">{p.missingCost.slice(0, 8).map((r) => r.label).join(', ')}</p>
            </Card>
          )}
        </div>
      </div>
      <Card className="p-4 min-w-0">
        <div className="flex items-center gap-3 flex-wrap mb-3">
          <Segments value={grouping} items={GROUPINGS} onPick={setGrouping} />
          <select aria-label={t('sortBy')} value={sort} onChange={(e) => setSort(e.target.value as PnlSort)}
            className="ml-auto h-9 rounded-lg border border-line-strong bg-surface px-2 text-sm">
            {SORTS.map((s) => <option key={s.id} value={s.id}>{t(s.key)}</option>)}
          </select>
        </div>
        <table className="w-full text-sm tabular-nums table-fixed" data-table="breakdown">
          <thead className="text-ink-3">
            <tr>
              <th className="text-left font-semibold py-1 w-[34%]">{t(g.head)}</th>
              <th className="text-right font-semibold">{t(g.count)}</th>
              <th className="text-right font-semibold">{t('pnlSales')}</th>
              <th className="text-right font-semibold">{t('pnlCostCol')}</th>
              <th className="text-right font-semibold">{t('pnlProfit')}</th>
              <th className="text-right font-semibold">{t('pnlMargin')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.key} className="border-t border-line">
                <td className="py-1 truncate">{grouping === 'mode' ? modeName(t, r.label) : r.label}</td>
                <td className="text-right">{formatQty(r.count)}</td>
                <td className="text-right">{money(r.salesPaise)}</td>
                <td className="text-right">{r.profitPaise == null ? '\u2014' : money(r.costPaise)}</td>
                <td className={cx('text-right', r.profitPaise != null && r.profitPaise < 0 && 'text-danger-600')}>
                  {r.profitPaise == null ? '\u2014' : money(r.profitPaise)}
                </td>
                <td className="text-right">{pct(r.marginPct)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </Card>
    </div>
  );
}
