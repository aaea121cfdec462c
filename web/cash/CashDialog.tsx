// The counter-cash dialog: open the drawer with the counted cash, put cash in
// or take it out with a reason, and close by counting it again.
import { useEffect, useState } from 'react';
import { ArrowDownToLine, ArrowUpFromLine, Lock, LockOpen, Wallet } from 'lucide-react';
import { api, errorText } from '../core/api';
import { cashView, closeVerdict, fieldPaise, summaryRows } from './cash';
import type { ShiftSummary } from '../core/contract';
import { shownAt } from '../core/days';
import { ConfirmDialog } from '../core/ConfirmDialog';
import { Dialog } from '../core/frame';
import { useT } from '../core/i18n';
import { storedName } from '../core/notes';
import { formatMoney } from '../core/money';
import { useToasts } from '../core/problems';
import { Button, cx, inputClass, MoneyInput } from '../core/ui';

const short = (paise: number) => formatMoney(paise, '₹', true);

function ShiftBlock({ shift }: { shift: ShiftSummary }) {
  const t = useT();
  return (
    <div className="rounded-xl bg-canvas px-4 py-3 num" data-testid="shift-summary">
      {summaryRows(shift).map((r) => (
        <div key={r.key} className="flex justify-between gap-3 py-0.5">
          <span className="text-ink-2">{t(r.key)}</span>
          <span className={cx('font-semibold', r.sign === '+' && 'text-brand-700', r.sign === '−' && 'text-danger-600')}>
            {r.sign + formatMoney(r.paise)}
          </span>
        </div>
      ))}
      <div className="flex justify-between gap-3 border-t border-line-strong mt-2 pt-2 text-lg font-bold">
        <span>{t('cashExpected')}</span>
        <span>{formatMoney(shift.expectedPaise)}</span>
      </div>
      <div className="text-xs text-ink-3 mt-1">
        {t('cashOther', { n: shift.bills, upi: short(shift.upiCardPaise), udhaar: short(shift.udhaarGivenPaise) })}
      </div>
    </div>
  );
}

export function CashDialog({ onClose, onChanged }: { onClose: () => void; onChanged: (shift: ShiftSummary | null) => void }) {
  const t = useT();
  const [shift, setShift] = useState<ShiftSummary | null | undefined>(undefined);
  const [closed, setClosed] = useState<ShiftSummary | null>(null);
  const [closing, setClosing] = useState(false);
  const [amount, setAmount] = useState('');
  const [note, setNote] = useState('');
  // One command at a time: a second click must not record a second cash move.
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    api.currentShift().then(
      (s) => live && setShift(s ?? null),
      () => live && setShift(null),
    );
    return () => {
      live = false;
    };
  }, []);

  const run = async (call: () => Promise<ShiftSummary>, then: (s: ShiftSummary) => void) => {
    if (busy) return;
    setBusy(true);
    try {
      then(await call());
    } catch (e) {
      useToasts.getState().show(errorText(e), 'error');
    } finally {
      setBusy(false);
    }
  };
  const moved = (s: ShiftSummary) => {
    setShift(s);
    onChanged(s);
    setAmount('');
    setNote('');
  };
  const paise = fieldPaise(amount);
  // Said in the dialog's own words before anything is sent.
  const refusal = amount.trim() !== '' && paise === null && (
    <p role="alert" className="text-sm font-semibold text-danger-600">{t('cashAmountWrong')}</p>
  );
  const open = () => {
    if (paise !== null) void run(() => api.openShift(paise), moved);
  };
  // A cash-out beyond what the drawer should hold is asked about first.
  const [askOut, setAskOut] = useState(false);
  const move = (kind: 'IN' | 'OUT') => {
    if (kind === 'OUT' && shift && (paise ?? 0) > shift.expectedPaise && !askOut) {
      setAskOut(true);
      return;
    }
    setAskOut(false);
    void run(() => api.cashMove(kind, paise ?? 0, note), moved);
  };
  const close = () =>
    void run(() => api.closeShift(paise ?? 0, note), (s) => {
      setClosed(s);
      onChanged(null);
    });

  // Counting starts from empty fields, and so does going back.
  const startClosing = (on: boolean) => {
    setClosing(on);
    setAmount('');
    setNote('');
  };
  const view = cashView(closed, shift, closing);
  const noteField = (placeholder: string) => (
    <input className={inputClass} aria-label={placeholder} placeholder={placeholder} value={note} onChange={(e) => setNote(e.target.value)} />
  );

  return (
    <Dialog
      title={t('cashTitle')}
      onClose={onClose}
      width="max-w-lg"
      heading={
        <span className="inline-flex items-center gap-2">
          <Wallet size={20} className="text-brand-700" />
          {t('cashTitle')}
        </span>
      }
    >
      <div data-view={view}>
        {view === 'closed' && closed && <ClosedView shift={closed} onDone={onClose} />}
        {view === 'none' && (
          <div className="flex flex-col gap-3">
            <p>{t('cashOpenText')}</p>
            <MoneyInput
              autoFocus
              label={t('cashAmount')}
              value={amount}
              onChange={setAmount}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  open();
                }
              }}
            />
            {refusal}
            <Button variant="primary" icon={<LockOpen size={18} />} disabled={busy || paise === null} onClick={open}>
              {t('cashOpenButton')}
            </Button>
          </div>
        )}
        {view === 'closing' && shift && (
          <div className="flex flex-col gap-3">
            <ShiftBlock shift={shift} />
            <p className="font-semibold">{t('cashCountText')}</p>
            <MoneyInput autoFocus label={t('cashCounted')} value={amount} onChange={setAmount} />
            {refusal}
            {amount.trim() !== '' && paise !== null && <RunningDifference shift={shift} countedPaise={paise} />}
            {noteField(t('cashCloseNote'))}
            <div className="flex justify-end gap-3">
              <Button onClick={() => startClosing(false)}>{t('cancel')}</Button>
              <Button
                variant="dangerSolid"
                icon={<Lock size={18} />}
                disabled={busy || amount.trim() === '' || paise === null}
                onClick={close}
              >
                {t('cashCloseButton')}
              </Button>
            </div>
          </div>
        )}
        {view === 'open' && shift && (
          <div className="flex flex-col gap-3">
            <p className="text-sm text-ink-2">
              {t('cashOpenedAt', { time: shownAt(shift.openedAt, 'dayMonthTime'), name: storedName(t, shift.openedBy) })}
            </p>
            <ShiftBlock shift={shift} />
            <div className="grid grid-cols-2 gap-2">
              <MoneyInput autoFocus label={t('cashAmount')} placeholder={t('cashAmount')} value={amount} onChange={setAmount} />
              {noteField(t('cashWhy'))}
            </div>
            {refusal}
            <div className="grid grid-cols-2 gap-2">
              <Button icon={<ArrowDownToLine size={18} />} disabled={busy || !(paise && paise > 0)} onClick={() => move('IN')}>
                {t('cashInButton')}
              </Button>
              <Button icon={<ArrowUpFromLine size={18} />} disabled={busy || !(paise && paise > 0)} onClick={() => move('OUT')}>
                {t('cashOutButton')}
              </Button>
            </div>
            {shift.moves.length > 0 && (
              <ul className="max-h-[112px] overflow-y-auto rounded-lg border border-line divide-y divide-line text-sm num">
                {shift.moves.map((m) => (
                  <li key={m.id} className="flex justify-between gap-3 px-3 py-1.5">
                    <span className="truncate min-w-0">{`${m.kind === 'IN' ? '+' : '−'} ${m.note}`}</span>
                    <span className={cx('font-semibold shrink-0', m.kind === 'IN' ? 'text-brand-700' : 'text-danger-600')}>
                      {short(m.amountPaise)}
                    </span>
                  </li>
                ))}
              </ul>
            )}
            <Button variant="dangerSolid" className="w-full" onClick={() => startClosing(true)}>
              {t('cashCloseStart')}
            </Button>
            {askOut && (
              <ConfirmDialog
                safe
                title={t('cashOutBelowZero', { amount: formatMoney(paise ?? 0), drawer: formatMoney(shift.expectedPaise) })}
                yes={t('cashOutAnyway')}
                no={t('cancel')}
                onYes={() => move('OUT')}
                onNo={() => setAskOut(false)}
              />
            )}
          </div>
        )}
      </div>
    </Dialog>
  );
}

/** The count against the expected cash, as it is typed. */
function RunningDifference({ shift, countedPaise }: { shift: ShiftSummary; countedPaise: number }) {
  const t = useT();
  const verdict = closeVerdict({ ...shift, countedPaise });
  return (
    <p data-testid="count-difference" className={cx('font-semibold num', verdict.key === 'cashMatched' ? 'text-brand-700' : 'text-danger-600')}>
      {t(verdict.key, { amount: short(verdict.paise) })}
    </p>
  );
}

function ClosedView({ shift, onDone }: { shift: ShiftSummary; onDone: () => void }) {
  const t = useT();
  const verdict = closeVerdict(shift);
  return (
    <div className="flex flex-col gap-3">
      <p
        role="status"
        className={cx(
          'rounded-xl px-4 py-3 font-bold text-lg',
          verdict.key === 'cashMatched' ? 'bg-brand-50 text-brand-800' : 'bg-danger-50 text-danger-700',
        )}
      >
        {t(verdict.key, { amount: short(verdict.paise) })}
      </p>
      <ShiftBlock shift={shift} />
      <div className="flex justify-between gap-3 px-4 text-lg font-bold num">
        <span>{t('cashCounted')}</span>
        <span>{formatMoney(shift.countedPaise ?? 0)}</span>
      </div>
      <Button variant="primary" autoFocus onClick={onDone}>
        {t('done')}
      </Button>
    </div>
  );
}
