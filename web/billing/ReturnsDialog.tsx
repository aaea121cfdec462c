// Taking goods back at the counter: find the sale by its receipt number,
// choose what comes back, give the money back (or put it on this bill as a
// credit note); or find a credit note and put it on this bill.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Minus, Plus, TicketCheck, Undo2, X } from 'lucide-react';
import { api, errorText } from '../core/api';
import { focusNextFrame, selectNextFrame } from '../core/focus';
import { useModal } from '../core/modal';
import { useT } from '../core/i18n';
import { billLabel, formatMoney, formatQty } from '../core/money';
import { useShop } from '../core/shop';
import { Button, cx, sentence } from '../core/ui';
import { printSavedBill } from '../printing/print';
import { cartStore } from './cart';
import { notice, useCounterUi } from './counter';
import { shownAt } from '../core/days';
import {
  chosenTotal, isCreditNoteNumber, moneyBack, noteLeft, remainingOf, returnLines, stepQty, typedReturnQty,
  type CreditNote, type Picked, type RefundMode, type ReturnSource, type ReturnSourceLine,
} from './returns';

const whole = (paise: number) => formatMoney(paise, '₹', true);

const REFUNDS: { key: string; mode: RefundMode; exchange?: boolean; needsCustomer?: boolean }[] = [
  { key: 'exchangeNow', mode: 'CREDIT_NOTE', exchange: true },
  { key: 'refundCash', mode: 'CASH' },
  { key: 'refundUpi', mode: 'UPI' },
  { key: 'refundCard', mode: 'CARD' },
  { key: 'refundCreditNote', mode: 'CREDIT_NOTE' },
  { key: 'refundUdhaar', mode: 'UDHAAR', needsCustomer: true },
];

export function ReturnsDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  // The example is a bill number as this shop's receipts print them.
  const deviceCode = useShop((x) => x.shop?.deviceCode);
  const hint = t('returnNumberHint', { example: billLabel(null, 12, deviceCode) });
  const [query, setQuery] = useState('');
  const [bill, setBill] = useState<ReturnSource | null>(null);
  const [note, setNote] = useState<CreditNote | null>(null);
  const [picked, setPicked] = useState<Picked>({});
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Set before the first await, so a second press in the same moment finds it.
  const running = useRef(false);
  const box = useRef<HTMLInputElement>(null);

  const dialogBox = useRef<HTMLDivElement>(null);
  useModal(dialogBox, onClose);
  useEffect(() => {
    box.current?.focus();
    // Again after the frame: the key or click that opened the dialog may have
    // queued the scan box's focus for then.
    focusNextFrame(() => box.current);
  }, []);

  const run = async (work: () => Promise<void>) => {
    running.current = true;
    setBusy(true);
    try {
      await work();
    } catch (e) {
      setError(errorText(e));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const find = () => {
    const text = query.trim();
    if (!text || running.current) return;
    setError(null);
    setBill(null);
    setNote(null);
    void run(async () => {
      if (isCreditNoteNumber(text)) {
        const found = await api.findCreditNote(text);
        if (!found) setError(t('creditNoteNotFound', { n: text }));
        else if (noteLeft(found) <= 0) setError(t('creditNoteUsed', { n: found.number }));
        else setNote(found);
      } else {
        const found = await api.findReturnBill(text);
        if (!found) setError(t('billNotFound', { n: text }));
        else {
          setBill(found);
          setPicked({});
        }
      }
    });
  };

  const putOnBill = (n: CreditNote) => {
    const left = noteLeft(n);
    cartStore.getState().setCreditNote({ id: n.id, number: n.number, remainingPaise: left });
    notice(t('creditNoteApplied', { n: n.number, amount: whole(left) }));
    onClose();
  };

  const chosen = chosenTotal(picked);
  const refund = (mode: RefundMode, exchange: boolean) => {
    if (!bill || chosen <= 0 || running.current) return;
    setError(null);
    void run(async () => {
      const answer = await api.saveReturn({ billId: bill.billId, lines: returnLines(picked), mode });
      useCounterUi.getState().noteSalesChanged();
      if (exchange) {
        if (answer.creditNote) {
          const cart = cartStore.getState();
          if (!cart.customer && bill.customer) cart.setCustomer(bill.customer);
          putOnBill(answer.creditNote);
        } else onClose();
        return;
      }
      notice(t('returnSaved', { amount: whole(-answer.bill.totalPaise) }));
      printSavedBill(answer.bill, { openDrawer: mode === 'CASH' }).catch((e) => notice(`${t('printFailed')}: ${errorText(e)}`, 'error'));
      onClose();
    });
  };

  const change = (line: ReturnSourceLine, dir: 1 | -1) =>
    setPicked((p) => ({ ...p, [line.itemId]: stepQty(p[line.itemId] ?? 0, remainingOf(line), dir) }));
  const typed = (line: ReturnSourceLine, qty: number) => {
    setError(null);
    setPicked((p) => ({ ...p, [line.itemId]: qty }));
  };

  return createPortal(
    <div
      className="fixed inset-0 z-50 bg-ink/40 flex items-center justify-center p-6 animate-fade-in whitespace-normal"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      {/* Scans typed here stay here: a receipt's code must not land on the bill behind. */}
      <div ref={dialogBox} tabIndex={-1} role="dialog" aria-modal="true" aria-label={t('returnTitle')} data-scan-target="returns"
        className="outline-none bg-surface rounded-2xl shadow-pop w-full max-w-2xl max-h-full flex flex-col animate-pop-in text-left">
        <div className="flex items-center gap-3 px-6 pt-5 pb-3">
          <Undo2 size={22} className="text-brand-600 shrink-0" />
          <h2 className="text-lg font-bold flex-1 min-w-0 break-words">{t('returnTitle')}</h2>
          <button type="button" aria-label={t('cancel')} onClick={onClose} className="text-ink-3 hover:text-ink p-1 -m-1 rounded-lg">
            <X size={20} />
          </button>
        </div>
        <div className="px-6 pb-5 flex flex-col gap-3 min-h-0 overflow-auto">
          <div className="flex gap-2">
            <input ref={box} value={query} onChange={(e) => setQuery(e.target.value)}
              onKeyDown={(e) => {
                if (e.key !== 'Enter') return;
                e.preventDefault();
                find();
              }}
              placeholder={hint} aria-label={hint} autoComplete="off" spellCheck={false}
              className="flex-1 min-w-0 h-11 px-3 rounded-xl border border-line-strong bg-surface font-mono tabular-nums outline-none focus:border-brand-500" />
            <Button variant="primary" disabled={!query.trim() || busy} onClick={find}>{t('find')}</Button>
          </div>
          {error && <div role="alert" className="rounded-xl bg-danger-50 border border-danger-100 text-danger-700 px-3 py-2 text-sm font-semibold break-words">{sentence(error)}</div>}
          {note && (
            <div data-testid="credit-note-card" className="rounded-xl border border-brand-200 bg-brand-50 px-4 py-3 flex items-center gap-3 flex-wrap">
              <TicketCheck size={22} className="text-brand-600 shrink-0" />
              <div className="flex-1 min-w-0">
                <div className="font-bold font-mono break-all">{note.number}</div>
                <div className="text-sm text-ink-2">{t('creditNoteLeft', { amount: whole(noteLeft(note)) })}</div>
              </div>
              <Button variant="primary" onClick={() => putOnBill(note)}>{t('useInThisBill')}</Button>
            </div>
          )}
          {bill && <BillPart bill={bill} picked={picked} busy={busy} chosen={chosen} onStep={change} onType={typed} onRefuse={setError} onRefund={refund} />}
        </div>
      </div>
    </div>,
    document.body,
  );
}

/** The chosen quantity, typed as a weight (0.25 of 1.25 kg) or stepped by the buttons beside it. */
function ReturnQtyBox({ line, chosen, onType, onRefuse }: {
  line: ReturnSourceLine; chosen: number; onType: (line: ReturnSourceLine, qty: number) => void; onRefuse: (text: string) => void;
}) {
  const t = useT();
  const [typing, setTyping] = useState<string | null>(null);
  const take = () => {
    if (typing === null) return;
    const v = typedReturnQty(typing, remainingOf(line));
    if (v === 'small') onRefuse(t('returnQtyTooSmall', { name: line.name }));
    else if (v !== null) onType(line, v);
    setTyping(null);
  };
  return (
    <input data-testid="return-qty" inputMode="decimal" aria-label={t('returnQtyOf', { name: line.name })}
      value={typing ?? formatQty(chosen)}
      onFocus={(e) => {
        setTyping(formatQty(chosen));
        selectNextFrame(e.target);
      }}
      onChange={(e) => setTyping(e.target.value.slice(0, 12))}
      onBlur={take}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          take();
        }
      }}
      className="w-[4.5rem] h-9 text-center font-bold tabular-nums rounded-lg border border-line outline-none focus:border-brand-500 bg-surface" />
  );
}

function BillPart({ bill, picked, busy, chosen, onStep, onType, onRefuse, onRefund }: {
  bill: ReturnSource;
  picked: Picked;
  busy: boolean;
  chosen: number;
  onStep: (line: ReturnSourceLine, dir: 1 | -1) => void;
  onType: (line: ReturnSourceLine, qty: number) => void;
  onRefuse: (text: string) => void;
  onRefund: (mode: RefundMode, exchange: boolean) => void;
}) {
  const t = useT();
  const date = shownAt(bill.timestamp, 'date');
  return (
    <>
      <div className="flex items-baseline gap-3 flex-wrap">
        <div className="flex-1 min-w-0 font-bold break-words">
          {t('billNo')} {bill.label}{bill.customer ? ` · ${bill.customer.name}` : ''}
        </div>
        <div className="text-sm text-ink-2 whitespace-nowrap">{date} · {whole(bill.totalPaise)}</div>
      </div>
      <ul className="flex flex-col rounded-xl border border-line divide-y divide-line" data-testid="return-lines">
        {bill.lines.map((l) => {
          const remaining = remainingOf(l);
          const q = picked[l.itemId] ?? 0;
          const sub = [l.variant, t('soldQty', { n: formatQty(l.qty) }), l.returnedQty > 0 ? t('returnedQty', { n: formatQty(l.returnedQty) }) : '']
            .filter(Boolean).join(' · ');
          return (
            <li key={l.itemId} data-testid="return-line" className={cx('flex items-center gap-3 px-3 py-2', remaining <= 0 && 'opacity-50')}>
              <div className="flex-1 min-w-0">
                <div className="font-semibold break-words">{l.name}</div>
                <div className="text-sm text-ink-3 break-words">{sub}</div>
              </div>
              {remaining <= 0 ? (
                <span className="text-sm font-semibold text-ink-2 whitespace-nowrap">{t('allReturned')}</span>
              ) : (
                <div className="flex items-center gap-1 shrink-0">
                  <button type="button" aria-label={t('returnOneLess', { name: l.name })} title="-1" onClick={() => onStep(l, -1)}
                    className="h-9 w-9 rounded-lg border border-line-strong flex items-center justify-center hover:bg-canvas"><Minus size={16} /></button>
                  <ReturnQtyBox line={l} chosen={q} onType={onType} onRefuse={onRefuse} />
                  <button type="button" aria-label={t('returnOneMore', { name: l.name })} title="+1" onClick={() => onStep(l, 1)}
                    className="h-9 w-9 rounded-lg border border-line-strong flex items-center justify-center hover:bg-canvas"><Plus size={16} /></button>
                </div>
              )}
            </li>
          );
        })}
      </ul>
      <div className="flex items-center justify-between gap-3 text-lg font-bold">
        <span>{t('refundAmount')}</span>
        <span data-testid="money-back" className="tabular-nums">{formatMoney(moneyBack(bill, picked))}</span>
      </div>
      <div className="grid grid-cols-3 gap-2">
        {REFUNDS.filter((r) => !r.needsCustomer || bill.customer).map((r) => (
          <Button key={r.key} variant={r.exchange ? 'primary' : 'secondary'} disabled={chosen <= 0 || busy}
            className="min-w-0 whitespace-normal leading-tight text-center" onClick={() => onRefund(r.mode, !!r.exchange)}>
            {t(r.key)}
          </Button>
        ))}
      </div>
    </>
  );
}
