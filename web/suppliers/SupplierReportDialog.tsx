// The supplier report of a period: what was bought, returned and paid, what
// is owed and how old it is, the last six months, the biggest suppliers and
// items, rates that went up and how the shop paid; with its CSV sheets.
import { useEffect, useState, type ReactNode } from 'react';
import { BarChart3, Download } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { SupplierReport } from '../core/contract';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { Button, columnWidth, cx, FitText } from '../core/ui';
import { Modal } from '../catalog/widgets';
import { Choices } from './Choices';
import { PERIODS, ageingPercents, monthName, reportPeriodRange, shortMoney, trendHeights, wholeShares, type Period } from './rules';
import { showSavedFiles } from '../core/lasting';

const AGE_LABELS = ['0–30', '31–60', '61–90', '90+'];

function Card({ title, children, className }: { title: string; children: ReactNode; className?: string }) {
  return (
    <section className={cx('rounded-2xl border border-line bg-surface p-3', className)} aria-label={title}>
      <h3 className="mb-2 text-sm font-bold text-ink-2">{title}</h3>
      {children}
    </section>
  );
}

export function SupplierReportDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [period, setPeriod] = useState<Period>('month');
  const [report, setReport] = useState<SupplierReport | null>(null);

  useEffect(() => {
    let live = true;
    const { fromMs, toMs } = reportPeriodRange(period);
    api.supplierReport(fromMs, toMs).then((r) => live && setReport(r), (e) => live && toast(errorText(e), 'error'));
    return () => {
      live = false;
    };
  }, [period, toast]);

  const exportCsv = () => {
    const { fromMs, toMs } = reportPeriodRange(period);
    api.exportSupplierCsv(fromMs, toMs).then(
      (paths) => showSavedFiles(paths),
      (e) => toast(errorText(e), 'error'),
    );
  };

  const title = (
    <span className="flex flex-wrap items-center gap-2">
      <BarChart3 size={20} aria-hidden />
      <span>{t('supplierReports')}</span>
      <Choices label={t('supplierReports')} value={period} onChange={setPeriod} items={PERIODS.map(([k, key]) => [k, t(key)])} />
      <Button size="sm" icon={<Download size={14} />} onClick={exportCsv}>CSV</Button>
    </span>
  );
  // Escape does not close the report: it is read at length and closed on purpose.
  return (
    <Modal title={title} label={t('supplierReports')} onClose={onClose} width={980} blocked={() => true}>
      {report && <ReportBody report={report} />}
    </Modal>
  );
}

function Figure({ label, value, tone }: { label: string; value: number; tone?: string }) {
  return (
    <div className="min-w-0 rounded-xl border border-line bg-surface px-3 py-2 [container-type:inline-size]">
      <div className="truncate text-xs font-semibold text-ink-3">{label}</div>
      <FitText className={cx('leading-7 font-bold tabular-nums', tone)} text={shortMoney(value)} maxRem={1.125} />
    </div>
  );
}

function ReportBody({ report: r }: { report: SupplierReport }) {
  const t = useT();
  const ages = ageingPercents(r.ageing);
  const agesWidth = columnWidth(r.ageing.map(shortMoney));
  const heights = trendHeights(r.trend);
  const shares = wholeShares(r.topSuppliers.map((x) => x.extra));
  const modeShares = wholeShares(r.payModes.map((x) => x.extra));
  return (
    <div className="flex flex-col gap-3" data-testid="supplier-report">
      <div className="grid grid-cols-5 gap-2">
        <Figure label={t('supBought')} value={r.purchasesPaise} />
        <Figure label={t('supReturned')} value={r.returnsPaise} />
        <Figure label={t('supNet')} value={r.netPaise} tone="text-brand-700" />
        <Figure label={t('supPaidPeriod')} value={r.paidPaise} />
        <Figure label={t('supGstInput')} value={r.taxPaise} tone="text-info-700" />
      </div>
      <div className="grid grid-cols-2 gap-3">
        <Card title={t('supPayableNow')}>
          <div className="mb-2 grid grid-cols-3 gap-2">
            <Figure label={t('supOutstanding')} value={r.outstandingPaise} tone="text-danger-700" />
            <Figure label={t('supplierOverdue')} value={r.overduePaise} tone="text-danger-600" />
            <Figure label={t('supplierAdvance')} value={r.advancePaise} tone="text-brand-700" />
          </div>
          {AGE_LABELS.map((label, i) => (
            <div key={label} className="flex items-center gap-2 py-0.5 text-sm">
              <span className="w-24 shrink-0 text-ink-2">{`${label} ${t('rDays')}`}</span>
              <div className="h-2.5 flex-1 rounded bg-canvas">
                <div data-testid="age-bar" className={cx('h-2.5 rounded', i < 2 ? 'bg-accent-500' : 'bg-danger-600')} style={{ width: `${ages[i] ?? 0}%` }} />
              </div>
              <span className="shrink-0 text-right tabular-nums" style={{ width: agesWidth }}>{shortMoney(r.ageing[i] ?? 0)}</span>
            </div>
          ))}
        </Card>
        <Card title={t('supTrend')}>
          <div className="flex h-28 items-end gap-3">
            {r.trend.map((m, i) => (
              <div key={m.month} className="flex h-full flex-1 flex-col items-center">
                <div className="flex w-full flex-1 items-end justify-center gap-1">
                  <div className="w-3 rounded-t bg-brand-600" style={{ height: `${heights[i].bought}%` }} title={`${t('supBought')} ${shortMoney(m.purchasesPaise)}`} />
                  <div className="w-3 rounded-t bg-info-600" style={{ height: `${heights[i].paid}%` }} title={`${t('supPaidPeriod')} ${shortMoney(m.paidPaise)}`} />
                </div>
                <div className="mt-1 text-xs text-ink-3">{monthName(m.month)}</div>
              </div>
            ))}
          </div>
          <div className="mt-2 flex gap-4 text-xs text-ink-2">
            <span className="flex items-center gap-1"><i className="inline-block h-2.5 w-2.5 rounded bg-brand-600" />{t('supBought')}</span>
            <span className="flex items-center gap-1"><i className="inline-block h-2.5 w-2.5 rounded bg-info-600" />{t('supPaidPeriod')}</span>
          </div>
        </Card>
      </div>
      <div className="grid grid-cols-3 gap-3">
        <Card title={t('supTopSuppliers')}>
          {r.topSuppliers.map((x, i) => (
            <div key={x.name} className="flex items-center gap-2 py-0.5 text-sm">
              <span className="min-w-0 flex-1 truncate">{x.name}</span>
              <span className="shrink-0 tabular-nums">{`${shortMoney(x.amountPaise)} ${shares[i]}%`}</span>
            </div>
          ))}
        </Card>
        <Card title={t('supTopItems')}>
          {r.topItems.map((x) => (
            <div key={x.name} className="py-0.5 text-sm">
              <div className="flex items-center gap-2">
                <span className="min-w-0 flex-1 truncate">{x.name}</span>
                <span className="shrink-0 tabular-nums">{shortMoney(x.amountPaise)}</span>
              </div>
              <div className="text-xs text-ink-3">
                {t('supAvgRate', { rate: shortMoney(Math.round(x.extra)) })}
                {x.minRatePaise > 0 && x.minRatePaise < x.lastRatePaise ? ` · ${t('supCheapest', { rate: shortMoney(x.minRatePaise) })}` : ''}
              </div>
            </div>
          ))}
        </Card>
        <Card title={t('supRateUp')}>
          {r.rateUp.length === 0 ? <p className="text-sm text-ink-3">{t('supRateUpNone')}</p> : r.rateUp.map((x) => (
            <div key={x.name} className="flex items-center gap-2 py-0.5 text-sm">
              <span className="min-w-0 flex-1 truncate">{x.name}</span>
              <span className="shrink-0 tabular-nums text-danger-600">
                {`${shortMoney(x.prevRatePaise)} → ${shortMoney(x.lastRatePaise)} (+${x.changePct.toFixed(1)}%)`}
              </span>
            </div>
          ))}
          {r.payModes.length > 0 && (
            <>
              <h4 className="mb-1 mt-3 text-sm font-bold text-ink-2">{t('supPayModes')}</h4>
              {r.payModes.map((x, i) => (
                <div key={x.name} className="flex items-center gap-2 py-0.5 text-sm">
                  <span className="min-w-0 flex-1 truncate">{x.name}</span>
                  <span className="shrink-0 tabular-nums">{`${shortMoney(x.amountPaise)} · ${modeShares[i]}%`}</span>
                </div>
              ))}
            </>
          )}
        </Card>
      </div>
    </div>
  );
}
