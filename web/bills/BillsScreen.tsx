// The saved bills: periods and filters on top, the period's figures, the
// list, and the open bill beside it.
import { useEffect, useRef } from 'react';
import { ArrowDown, ArrowRight, ArrowUp, Search, SlidersHorizontal, X } from 'lucide-react';
import { formatQty } from '../core/money';
import { useT, useLang } from '../core/i18n';
import type { ScreenProps } from '../core/registry';
import { usePerms } from '../core/session';
import { useSync } from '../core/sync';
import { Button, columnWidth, cx } from '../core/ui';
import { InvoiceDialog } from '../printing/InvoiceDialog';
import type { BillRow, DeletedBill } from './records';
import {
  PERIODS, PERIOD_LABELS, SORTS, amountText, billStatus, changePercent, extraFilterCount, filterIsSet,
  modeName, modeTileText, modeTone, money, shortMoney,
} from './rules';
import { rightsFrom, useBills } from './store';
import { BillDetail } from './BillDetail';
import { dayBoxValue, shownAt } from '../core/days';
import { DateBox } from '../core/DateBox';

const SORT_LABELS = { new: 'sortNew', old: 'sortOld', high: 'sortHigh', low: 'sortLow', due: 'sortDue' } as const;

function Pill({ on, onClick, children, tone = 'brand' }: {
  on: boolean; onClick: () => void; children: React.ReactNode; tone?: 'brand' | 'amber' | 'danger';
}) {
  const active = { brand: 'bg-brand-600 text-white border-brand-600', amber: 'bg-amber-100 text-amber-800 border-amber-300', danger: 'bg-danger-600 text-white border-danger-600' }[tone];
  return (
    <button type="button" aria-pressed={on} onClick={onClick}
      className={cx('h-9 px-3 rounded-full border text-sm font-semibold whitespace-nowrap shrink-0',
        on ? active : 'bg-surface text-ink-2 border-line-strong hover:bg-canvas')}>
      {children}
    </button>
  );
}

export function BillsScreen({ onNavigate }: ScreenProps) {
  const t = useT();
  const perms = usePerms();
  const syncVersion = useSync((s) => s.version);
  const s = useBills();
  const seenSync = useRef(syncVersion);
  const permsRef = useRef(perms);
  permsRef.current = perms;

  useEffect(() => {
    rightsFrom(() => permsRef.current);
    useBills.getState().reset();
    return () => useBills.getState().leave();
  }, []);

  useEffect(() => {
    if (syncVersion > seenSync.current) useBills.getState().refreshRange();
    seenSync.current = syncVersion;
  }, [syncVersion]);

  const filtered = filterIsSet(s);
  // As wide as the longest amount shown, so a crore bill or return is never cut.
  const amountsWidth = columnWidth((s.showDeleted ? s.deleted : s.page.rows).map((r) => money(r.totalPaise)), 7);
  const extras = extraFilterCount(s);
  const today = dayBoxValue(Date.now());

  return (
    <div className="h-full flex flex-col min-h-0 bg-canvas p-4 gap-3" data-screen="bills">
      <div className="flex items-center gap-2 min-w-0">
        <div className="flex items-center gap-1.5 overflow-x-auto min-w-0 py-0.5" role="group" aria-label={t('navBills')}>
          {PERIODS.map((p) => (
            <Pill key={p} on={s.period === p} onClick={() => s.setPeriod(p)}>{t(PERIOD_LABELS[p])}</Pill>
          ))}
        </div>
        <div className="relative flex-1 min-w-[180px]">
          <Search size={18} className="absolute left-3 top-1/2 -translate-y-1/2 text-ink-3" aria-hidden />
          <input type="search" value={s.query} placeholder={t('searchBillsHint')} aria-label={t('searchBillsHint')}
            onChange={(e) => s.setFilters({ query: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === 'Escape' && s.query) {
                e.stopPropagation();
                s.setFilters({ query: '' });
              }
            }}
            className="w-full h-10 pl-9 pr-24 rounded-xl border border-line-strong bg-surface text-sm" />
          {s.query && (
            <button type="button" onClick={() => s.setFilters({ query: '' })}
              className="absolute right-1.5 top-1/2 -translate-y-1/2 h-7 px-2 rounded-lg text-xs font-semibold text-ink-2 hover:bg-canvas inline-flex items-center gap-1">
              <X size={14} aria-hidden />{t('cancel')}
            </button>
          )}
        </div>
      </div>

      <div className="flex items-center gap-2 flex-wrap">
        {s.period === 'custom' && (
          <div className="flex items-center gap-1.5 text-sm">
            <label className="flex items-center gap-1">
              <span className="text-ink-2">{t('dateFrom')}</span>
              <DateBox value={s.custom.from} max={s.custom.to || today} onChange={(v) => s.setCustom({ from: v })}
                className="h-9 w-32 rounded-lg border border-line-strong bg-surface px-2" />
            </label>
            <ArrowRight size={16} className="text-ink-3" aria-hidden />
            <label className="flex items-center gap-1">
              <span className="text-ink-2">{t('dateTo')}</span>
              <DateBox value={s.custom.to} min={s.custom.from} max={today}
                onChange={(v) => s.setCustom({ to: v })}
                className="h-9 w-32 rounded-lg border border-line-strong bg-surface px-2" />
            </label>
          </div>
        )}
        <Pill tone="danger" on={s.status === 'DUE'} onClick={() => s.setFilters({ status: s.status === 'DUE' ? '' : 'DUE' })}>{t('filterDue')}</Pill>
        <Pill tone="amber" on={s.status === 'PARTIAL'} onClick={() => s.setFilters({ status: s.status === 'PARTIAL' ? '' : 'PARTIAL' })}>{t('filterPartial')}</Pill>
        {perms.reports && (
          <Pill tone="danger" on={s.showDeleted} onClick={s.toggleDeleted}>{t('deletedBills')}</Pill>
        )}
        <Pill on={s.moreOpen} onClick={s.toggleMore}>
          <span className="inline-flex items-center gap-1"><SlidersHorizontal size={14} aria-hidden />{t('moreFilters') + (extras ? ` · ${extras}` : '')}</span>
        </Pill>
        <label className="ml-auto flex items-center gap-1 text-sm text-ink-2">
          <span>{t('sortBy')}</span>
          <select aria-label={t('sortBy')} value={s.sort} onChange={(e) => s.setFilters({ sort: e.target.value as typeof s.sort })}
            className="h-9 rounded-lg border border-line-strong bg-surface px-2 text-sm">
            {SORTS.map((k) => <option key={k} value={k}>{t(SORT_LABELS[k])}</option>)}
          </select>
        </label>
      </div>

      {s.moreOpen && (
        <div className="flex items-center gap-2 flex-wrap rounded-xl bg-surface border border-line px-3 py-2 text-sm">
          <label className="flex items-center gap-1">
            <span className="text-ink-2">{t('amountFrom')}</span>
            <input inputMode="decimal" value={s.amountFrom} onChange={(e) => s.setFilters({ amountFrom: amountText(e.target.value) })}
              className="h-9 w-24 rounded-lg border border-line-strong bg-surface px-2" placeholder="₹" />
          </label>
          <label className="flex items-center gap-1">
            <span className="text-ink-2">{t('amountTo')}</span>
            <input inputMode="decimal" value={s.amountTo} onChange={(e) => s.setFilters({ amountTo: amountText(e.target.value) })}
              className="h-9 w-24 rounded-lg border border-line-strong bg-surface px-2" placeholder="₹" />
          </label>
          <Pill on={s.withDiscount} onClick={() => s.setFilters({ withDiscount: !s.withDiscount })}>{t('filterDiscount')}</Pill>
          <Pill on={s.withReturn} onClick={() => s.setFilters({ withReturn: !s.withReturn })}>{t('filterReturn')}</Pill>
          {extras > 0 && <Button size="sm" variant="ghost" onClick={s.clearExtra}>{t('clearFilters')}</Button>}
        </div>
      )}

      <Cards takings={perms.reports} />
      <SummaryLine />

      <div className="flex-1 min-h-0 flex gap-3">
        <div className="flex-1 min-w-0 flex flex-col bg-surface rounded-2xl border border-line overflow-hidden">
          <div className="flex-1 min-h-0 overflow-auto" aria-busy={s.loading}>
            {s.showDeleted ? (
              s.deleted.length === 0 ? (
                !s.loading && <p className="h-full flex items-center justify-center p-8 text-ink-3 text-center">{t('noDeletedBills')}</p>
              ) : (
                s.deleted.map((r) => <DeletedRow key={r.id} row={r} width={amountsWidth} />)
              )
            ) : !s.loading && s.page.rows.length === 0 ? (
              <p className="h-full flex items-center justify-center p-8 text-ink-3 text-center">
                {s.period === 'today' && !filtered ? t('billsEmpty') : t('noBillsFound')}
              </p>
            ) : (
              s.page.rows.map((r) => <Row key={r.id} row={r} width={amountsWidth} />)
            )}
            {!s.showDeleted && s.page.rows.length < s.page.total && (
              <div className="p-3 flex justify-center">
                <Button size="sm" onClick={() => void s.showMore()}>{t('moreBills', { n: s.page.total - s.page.rows.length })}</Button>
              </div>
            )}
          </div>
        </div>
        <aside className="hidden lg:flex w-[332px] shrink-0 min-h-0 flex-col" aria-label={s.open ? `#${s.open.label}` : undefined}>
          {s.open && <BillDetail bill={s.open} onNavigate={onNavigate} />}
        </aside>
      </div>
      {s.invoiceBill !== null && <InvoiceDialog billId={s.invoiceBill} onClose={() => s.setInvoice(null)} />}
    </div>
  );
}

/** The period's figures; the money ones only for a user who may see the takings. */
function Cards({ takings }: { takings: boolean }) {
  const t = useT();
  const { summary, page, mode } = useBills();
  const setFilters = useBills((s) => s.setFilters);
  const change = summary ? changePercent(summary.netPaise, summary.prevPaise) : null;
  const card = 'rounded-2xl border border-line bg-surface px-4 py-2.5 min-w-0';
  const label = 'text-xs font-semibold uppercase tracking-wide text-ink-3 truncate';
  return (
    // The payment-mode chips get two columns of room and as many rows as they need: none is cut off.
    <div className={cx('grid gap-3', takings ? 'grid-cols-5' : 'grid-cols-[minmax(0,1fr)_minmax(0,3fr)]')}>
      {takings && <div className={card} data-testid="net-sales">
        <div className={label}>{t('netSales')}</div>
        <div className="text-xl font-bold tabular-nums truncate">{money(summary ? summary.netPaise : page.totalPaise)}</div>
        {change !== null && (
          <div className={cx('text-xs font-semibold inline-flex items-center gap-0.5', change >= 0 ? 'text-brand-700' : 'text-danger-600')}>
            {change >= 0 ? <ArrowUp size={12} aria-hidden /> : <ArrowDown size={12} aria-hidden />}
            {`${Math.abs(change)}% ${t('vsBefore')}`}
          </div>
        )}
      </div>}
      <div className={card}>
        <div className={label}>{t('billsCount')}</div>
        <div className="text-xl font-bold tabular-nums">{summary ? summary.bills : page.total}</div>
        {summary && summary.bills > 0 && <div className="text-xs text-ink-3 truncate">{t('historyAvg', { amount: shortMoney(summary.avgPaise) })}</div>}
      </div>
      {takings && <div className={card}>
        <div className={label}>{t('collected')}</div>
        <div className="text-xl font-bold tabular-nums truncate">{shortMoney(summary?.collectedPaise ?? 0)}</div>
        {summary && summary.duePaise > 0 && (
          <button type="button" className="text-xs font-semibold text-danger-600 hover:underline text-left truncate max-w-full block"
            onClick={() => setFilters({ status: 'DUE' })}>
            {t('dueOnBills', { amount: shortMoney(summary.duePaise), n: summary.dueBills })}
          </button>
        )}
      </div>}
      <div className={cx(card, 'flex flex-wrap content-start gap-1', takings && 'col-span-2')} role="group" aria-label={t('allModes')}>
        <ModeTile on={mode === ''} onClick={() => setFilters({ mode: '' })} text={`${t('allModes')} · ${page.total}`} />
        {page.byMode.map((m) => (
          <ModeTile key={m.mode} on={mode === m.mode} mode={m.mode}
            onClick={() => setFilters({ mode: mode === m.mode ? '' : m.mode })}
            text={modeTileText(modeName(t, m.mode), m.count, takings ? shortMoney(m.totalPaise) : '')} />
        ))}
      </div>
    </div>
  );
}

function ModeTile({ on, onClick, text, mode }: { on: boolean; onClick: () => void; text: string; mode?: string }) {
  return (
    <button type="button" aria-pressed={on} onClick={onClick}
      className={cx('h-7 px-2 rounded-lg text-xs font-semibold whitespace-nowrap border',
        mode ? modeTone(mode) : 'bg-canvas text-ink-2', on ? 'border-ink ring-1 ring-ink' : 'border-transparent')}>
      {text}
    </button>
  );
}

function SummaryLine() {
  const t = useT();
  const summary = useBills((s) => s.summary);
  const openBill = useBills((s) => s.openBill);
  if (!summary || summary.bills <= 0) return null;
  const top = summary.topItems.map((i) => `${i.name} ${shortMoney(i.totalPaise)}`).join(' · ');
  return (
    <div className="flex items-center gap-x-4 gap-y-1 flex-wrap text-sm text-ink-2 px-1" data-testid="bills-summary">
      <span>{t('itemsSold', { n: formatQty(summary.itemsSold) })}</span>
      <span>{t('customersN', { n: summary.customers })}</span>
      {summary.discountPaise > 0 && <span>{t('historyDiscount', { amount: shortMoney(summary.discountPaise) })}</span>}
      {summary.returnsPaise > 0 && <span>{t('returnsTotal', { amount: shortMoney(summary.returnsPaise) })}</span>}
      {summary.biggestId > 0 && (
        <button type="button" className="font-semibold text-info-700 hover:underline" onClick={() => void openBill(summary.biggestId)}>
          {t('biggestBill', { label: summary.biggestLabel, amount: shortMoney(summary.biggestPaise) })}
        </button>
      )}
      {top && <span>{`${t('topItems')}: ${top}`}</span>}
    </div>
  );
}

function Row({ row, width }: { row: BillRow; width: string }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const period = useBills((s) => s.period);
  const openId = useBills((s) => s.open?.id);
  const openBill = useBills((s) => s.openBill);
  const status = billStatus(row.paymentMode, row.balancePaise, row.paidPaise, row.kind);
  const when = (period === 'today' ? '' : `${shownAt(row.timestamp, 'dayMonth', lang)} · `) + shownAt(row.timestamp, 'time', lang);
  const open = openId === row.id;
  return (
    <button type="button" aria-current={open || undefined} onClick={() => void openBill(row.id)} data-testid="bill-row"
      className={cx('w-full text-left flex items-center gap-3 px-4 py-2.5 border-b border-line last:border-b-0',
        open ? 'bg-brand-50' : 'hover:bg-canvas')}>
      <div className="flex-1 min-w-0">
        <div className="flex items-center gap-2 min-w-0">
          <span className="font-bold tabular-nums shrink-0">{`#${row.label}`}</span>
          {row.kind === 'return' && <span className="text-xs font-semibold rounded-md px-1.5 py-0.5 bg-violet-100 text-violet-800 shrink-0">{t('returnBadge')}</span>}
          <span className="truncate text-ink-2">{row.customerName || t('walkIn')}</span>
          {row.edited && <span className="text-xs font-semibold rounded-md px-1.5 py-0.5 bg-canvas text-ink-3 shrink-0">{t('editedBill')}</span>}
        </div>
        <div className="text-xs text-ink-3 truncate">{`${when} · ${t('items')}: ${row.itemCount}`}</div>
      </div>
      {(status === 'partial' || status === 'due') && (
        <span className={cx('text-xs font-semibold rounded-md px-1.5 py-0.5 whitespace-nowrap shrink-0',
          status === 'partial' ? 'bg-amber-100 text-amber-800' : 'bg-danger-100 text-danger-700')}>
          {`${t(status === 'partial' ? 'filterPartial' : 'filterDue')} ${shortMoney(row.balancePaise)}`}
        </span>
      )}
      <span className={cx('text-xs font-semibold rounded-md px-1.5 py-0.5 whitespace-nowrap shrink-0', modeTone(row.paymentMode))}>
        {modeName(t, row.paymentMode)}
      </span>
      <span className="text-right font-bold tabular-nums shrink-0 whitespace-nowrap" style={{ width }}>{money(row.totalPaise)}</span>
    </button>
  );
}

/** A deleted bill: its number struck through, who deleted it, when and why. */
function DeletedRow({ row, width }: { row: DeletedBill; width: string }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const when = shownAt(row.deletedAt, 'dayMonthTime', lang);
  return (
    <div className="flex items-center gap-3 px-4 py-2.5 border-b border-line last:border-b-0" data-testid="deleted-row">
      <div className="flex-1 min-w-0">
        <div className="flex items-center gap-2 min-w-0">
          <span className="font-bold tabular-nums shrink-0 line-through decoration-danger-600">{`#${row.label}`}</span>
          <span className="text-xs font-semibold rounded-md px-1.5 py-0.5 bg-danger-100 text-danger-700 shrink-0">{t('version_delete')}</span>
          {row.invoiceNo && <span className="text-xs text-ink-3 shrink-0">{t('invoiceNoShort', { no: row.invoiceNo })}</span>}
          <span className="truncate text-ink-2">{row.customerName || t('walkIn')}</span>
        </div>
        <div className="text-xs text-ink-3 truncate">
          {`${shownAt(row.timestamp, 'dayMonthTime', lang)} · ` +
            (row.byName ? t('deletedWhenBy', { when, name: row.byName }) : t('deletedWhen', { when }))}
        </div>
        <div className={cx('text-xs truncate', row.reason ? 'text-ink' : 'text-ink-3 italic')} title={row.reason || undefined}>
          {row.reason || t('noReasonGiven')}
        </div>
      </div>
      <span className="text-right font-bold tabular-nums shrink-0 whitespace-nowrap text-ink-3" style={{ width }}>{money(row.totalPaise)}</span>
    </div>
  );
}
