// A customer's khata on A4: the statement of a period, the due notice with
// the shop's UPI code, and the ageing of what is still owed.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Printer, X } from 'lucide-react';
import { api } from '../core/api';
import type { CustomerLedger, LedgerEntry } from '../core/contract';
import { useModal } from '../core/modal';
import { useT } from '../core/i18n';
import { Button, cx } from '../core/ui';
import { printMarked } from '../printing/InvoiceDialog';
import { svgDataUrl } from '../printing/receipt';
import { shownAt } from '../core/days';
import { storedNote } from '../core/notes';
import {
  creditAgeing, daysSince, isCredit, noticeEntries, particulars, periodStart, shortMoney, statementView, type Period,
  type ShopLike,
} from './khata';

type View = 'statement' | 'notice' | 'aging';

/** A date of the sheets, in the screen's language: "05 Dec 2026". */
const sheetDate = (ms: number) => shownAt(ms, 'ddMonthYear');

const VIEWS: [View, string][] = [['statement', 'rStatement'], ['notice', 'rNotice'], ['aging', 'rAging']];
const PERIODS: [Period, string][] = [['month', 'periodMonth'], ['3m', 'r3Months'], ['year', 'rThisYear'], ['all', 'periodAll']];
const AGE_ROWS = ['0–30', '31–60', '61–90', '91–180', '180+'];

export const PAGE_RULE = '@page { size: A4; margin: 12mm; }';

function Segments<K extends string>({ label, items, value, onChange }: {
  label: string; items: [K, string][]; value: K; onChange: (k: K) => void;
}) {
  const t = useT();
  return (
    <div role="radiogroup" aria-label={label} className="inline-flex rounded-xl bg-canvas p-1">
      {items.map(([k, key]) => (
        <button key={k} type="button" role="radio" aria-checked={value === k} onClick={() => onChange(k)}
          className={cx('h-9 rounded-lg px-3 text-sm font-semibold whitespace-nowrap', value === k ? 'bg-surface text-ink shadow-sm' : 'text-ink-2')}>
          {t(key)}
        </button>
      ))}
    </div>
  );
}

function EntryTable({ entries, opening }: { entries: LedgerEntry[]; opening?: { date: string; balance: number } }) {
  const t = useT();
  const th = 'border-b-2 border-black px-1.5 py-1 text-left';
  const td = 'border-b border-gray-300 px-1.5 py-1 align-top';
  return (
    <table className="w-full border-collapse text-[12px]">
      <thead>
        <tr>
          <th className={th}>{t('rDate')}</th>
          <th className={th}>{t('rParticulars')}</th>
          <th className={cx(th, 'text-right')}>{t('rGiven')}</th>
          <th className={cx(th, 'text-right')}>{t('rReceived')}</th>
          <th className={cx(th, 'text-right')}>{t('rBalance')}</th>
        </tr>
      </thead>
      <tbody>
        {opening && (
          <tr className="font-semibold">
            <td className={td}>{opening.date}</td>
            <td className={td}>{t('rOpening')}</td>
            <td className={td} />
            <td className={td} />
            <td className={cx(td, 'text-right tabular-nums')}>{shortMoney(opening.balance)}</td>
          </tr>
        )}
        {entries.map((e) => (
          <tr key={e.id}>
            <td className={cx(td, 'whitespace-nowrap')}>{sheetDate(e.timestamp)}</td>
            <td className={td}>{particulars(t, e)}</td>
            <td className={cx(td, 'text-right tabular-nums')}>{isCredit(e.kind) ? shortMoney(e.amountPaise) : ''}</td>
            <td className={cx(td, 'text-right tabular-nums')}>{isCredit(e.kind) ? '' : shortMoney(e.amountPaise)}</td>
            <td className={cx(td, 'text-right tabular-nums')}>{shortMoney(e.balanceAfterPaise)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Box({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded border border-gray-400 px-2 py-1.5">
      <div className="text-[11px] text-gray-600">{label}</div>
      <div className="text-[15px] font-bold tabular-nums">{value}</div>
    </div>
  );
}

function Statement({ ledger, period, now }: { ledger: CustomerLedger; period: Period; now: number }) {
  const t = useT();
  const s = statementView(ledger, period, now);
  const closing = s.closingPaise;
  return (
    <>
      <div className="mb-3 grid grid-cols-4 gap-2">
        <Box label={t('rOpening')} value={shortMoney(s.openingPaise)} />
        <Box label={t('rGiven')} value={shortMoney(s.givenPaise)} />
        <Box label={t('rReceived')} value={shortMoney(s.receivedPaise)} />
        <Box label={t('rClosing')} value={shortMoney(closing)} />
      </div>
      <EntryTable entries={s.entries} opening={{ date: s.start ? sheetDate(s.start) : '', balance: s.openingPaise }} />
      <p className="mt-3 text-right text-[14px] font-bold">
        {`${t('rClosing')}: ${shortMoney(Math.abs(closing))}${closing > 0 ? ` ${t('rDueWord')}` : closing < 0 ? ` ${t('rAdvanceWord')}` : ''}`}
      </p>
    </>
  );
}

function Notice({ ledger, shop, qr, now }: { ledger: CustomerLedger; shop: ShopLike; qr: string; now: number }) {
  const t = useT();
  return (
    <>
      <div className="mb-3 flex items-center justify-between gap-4 rounded border-2 border-black p-3">
        <div className="min-w-0">
          <div className="text-[13px] text-gray-700">{t('rAmountDue')}</div>
          <div className="text-[28px] font-extrabold tabular-nums" data-testid="notice-due">{shortMoney(Math.max(0, ledger.customer.balancePaise))}</div>
          {ledger.dueSince > 0 && <div className="text-[12px]">{t('rDueSince', { date: sheetDate(ledger.dueSince), n: daysSince(ledger.dueSince, now) })}</div>}
          {ledger.lastPaidAt > 0 && <div className="text-[12px]">{t('rLastPayment', { date: sheetDate(ledger.lastPaidAt) })}</div>}
        </div>
        {qr && (
          <div className="shrink-0 text-center text-[11px]">
            <img src={svgDataUrl(qr)} alt="UPI QR" className="h-28 w-28" />
            <div>{`UPI: ${shop.upiId}`}</div>
          </div>
        )}
      </div>
      <EntryTable entries={noticeEntries(ledger)} />
      <p className="mt-3 text-[13px]">{t('rNoticeThanks')}</p>
    </>
  );
}

function Aging({ ledger, now }: { ledger: CustomerLedger; now: number }) {
  const t = useT();
  const { credits, sums } = creditAgeing(ledger, now);
  const total = sums.reduce((a, b) => a + b, 0) || 1;
  const th = 'border-b-2 border-black px-1.5 py-1 text-left';
  const td = 'border-b border-gray-300 px-1.5 py-1 align-top';
  return (
    <>
      <table className="mb-4 w-full border-collapse text-[12px]">
        <thead>
          <tr><th className={th}>{t('rAge')}</th><th className={cx(th, 'text-right')}>{t('amount')}</th><th className={cx(th, 'w-1/2')}>%</th></tr>
        </thead>
        <tbody>
          {AGE_ROWS.map((label, i) => {
            const pct = Math.round((sums[i] / total) * 100);
            return (
              <tr key={label}>
                <td className={td}>{`${label} ${t('rDays')}`}</td>
                <td className={cx(td, 'text-right tabular-nums')}>{shortMoney(sums[i])}</td>
                <td className={td}>
                  <div className="flex items-center gap-2">
                    <div className="h-2.5 flex-1 rounded bg-gray-200"><div className="h-2.5 rounded bg-gray-700" style={{ width: `${pct}%` }} /></div>
                    <span className="w-9 text-right tabular-nums">{`${pct}%`}</span>
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <table className="w-full border-collapse text-[12px]">
        <thead>
          <tr>
            <th className={th}>{t('rDate')}</th><th className={th}>{t('rParticulars')}</th>
            <th className={cx(th, 'text-right')}>{t('rOriginal')}</th><th className={cx(th, 'text-right')}>{t('rPending')}</th>
            <th className={cx(th, 'text-right')}>{t('rAge')}</th>
          </tr>
        </thead>
        <tbody>
          {credits.map((c, i) => (
            <tr key={i} className={c.days > 60 ? 'font-bold' : undefined}>
              <td className={cx(td, 'whitespace-nowrap')}>{sheetDate(c.at)}</td>
              <td className={td}>{c.note ? storedNote(t, c.note) : t('rEarlier')}</td>
              <td className={cx(td, 'text-right tabular-nums')}>{shortMoney(c.original)}</td>
              <td className={cx(td, 'text-right tabular-nums')}>{shortMoney(c.pending)}</td>
              <td className={cx(td, 'text-right whitespace-nowrap')}>{`${c.days} ${t('rDays')}`}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function Sheet({ title, ledger, shop, now, children }: { title: string; ledger: CustomerLedger; shop: ShopLike; now: number; children: ReactNode }) {
  const c = ledger.customer;
  const shopLine = [shop.address?.trim(), shop.phone?.trim() ? `Ph: ${shop.phone.trim()}` : ''].filter(Boolean).join(' · ');
  return (
    <div className="print-invoice mx-auto w-[190mm] max-w-full bg-white p-[8mm] text-[#111]" data-testid="khata-sheet">
      <div className="mb-3 flex items-start justify-between gap-4 border-b-2 border-black pb-2">
        <div className="min-w-0">
          <div className="text-[20px] font-extrabold break-words">{shop.name}</div>
          {shopLine && <div className="text-[12px] whitespace-pre-line break-words">{shopLine}</div>}
        </div>
        <div className="shrink-0 text-right">
          <div className="text-[15px] font-bold uppercase tracking-wider">{title}</div>
          <div className="text-[12px]">{sheetDate(now)}</div>
        </div>
      </div>
      <div className="mb-3 text-[13px]">
        <div className="text-[15px] font-bold break-words">{c.name}</div>
        {c.phone && <div>{c.phone}</div>}
        {ledger.address && <div className="break-words">{ledger.address}</div>}
      </div>
      {children}
      <p className="mt-6 text-center text-[10px] text-gray-500">Powered by Tavrelon</p>
    </div>
  );
}

export function LedgerReportDialog({ ledger, shop, onClose }: { ledger: CustomerLedger; shop: ShopLike; onClose: () => void }) {
  const t = useT();
  const balance = ledger.customer.balancePaise;
  const [view, setView] = useState<View>(balance > 0 ? 'notice' : 'statement');
  const [period, setPeriod] = useState<Period>('3m');
  const [qr, setQr] = useState('');
  const [now] = useState(() => Date.now());
  const dialogBox = useRef<HTMLDivElement>(null);
  useModal(dialogBox, onClose);
  // The screen holds the newest entries; a statement reads its period and
  // the ageing the whole khata, each when it is shown.
  const from = view === 'statement' ? periodStart(period, now) : view === 'aging' ? 0 : null;
  const [read, setRead] = useState<{ from: number; ledger: CustomerLedger } | null>(null);
  useEffect(() => {
    if (from == null) return;
    let live = true;
    api.customerLedger(ledger.customer.id, from).then((l) => live && setRead({ from, ledger: l }), () => {});
    return () => {
      live = false;
    };
  }, [ledger, from]);
  const shown = from == null ? ledger : read?.from === from ? read.ledger : null;

  useEffect(() => {
    if (!shop.upiId?.trim() || balance <= 0) return;
    let live = true;
    api.upiQr(balance).then((svg) => live && setQr(typeof svg === 'string' ? svg : ''), () => {});
    return () => {
      live = false;
    };
  }, [shop.upiId, balance]);

  const title = t(VIEWS.find(([v]) => v === view)![1]);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/45 p-4" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialogBox} tabIndex={-1} role="dialog" aria-modal aria-label={t('ledgerReports')} className="outline-none flex max-h-full w-[780px] max-w-full flex-col rounded-2xl bg-surface shadow-xl">
        <div className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-3">
          <Segments label={t('ledgerReports')} items={VIEWS} value={view} onChange={setView} />
          {view === 'statement' && <Segments label={t('rStatement')} items={PERIODS} value={period} onChange={setPeriod} />}
          <div className="ml-auto flex items-center gap-2">
            <Button size="sm" variant="primary" icon={<Printer size={16} />} onClick={() => printMarked('printing-invoice', PAGE_RULE, 80)}>{t('print')}</Button>
            <button type="button" aria-label={t('cancel')} onClick={onClose} className="rounded-lg p-1 text-ink-3 hover:text-ink"><X size={20} /></button>
          </div>
        </div>
        <div className="print-area min-h-0 flex-1 overflow-auto bg-canvas p-4">
          <Sheet title={title} ledger={ledger} shop={shop} now={now}>
            {shown && view === 'statement' && <Statement ledger={shown} period={period} now={now} />}
            {view === 'notice' && <Notice ledger={ledger} shop={shop} qr={qr} now={now} />}
            {shown && view === 'aging' && <Aging ledger={shown} now={now} />}
          </Sheet>
        </div>
      </div>
    </div>
  );
}
