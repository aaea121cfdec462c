// How the customer pays: the mode, the UPI code, cash with quick amounts,
// part payment of an udhaar bill and the old due; the save buttons.
import { useEffect, useRef, useState } from 'react';
import { ArrowRight } from 'lucide-react';
import { api } from '../core/api';
import { qrImageSrc } from '../core/display';
import { useT } from '../core/i18n';
import type { Perms } from '../core/records';
import { canTakeMode, usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { Button, Kbd, cx } from '../core/ui';
import { cartStore, cashChips, type PayMode } from './cart';
import { TASK_KEYS, focusScan, saveBill, useCounterUi, useTaskKey } from './counter';
import { parseRupees, rupees, type Derived } from './rules';

const MODES: [PayMode, string][] = [['CASH', 'modeCash'], ['UPI', 'modeUpi'], ['CARD', 'modeCard'], ['UDHAAR', 'modeUdhaar']];

// Alt and a letter reach the panel from anywhere on the counter; none of them
// is a browser's or the counter's own (Alt+1 to Alt+9 are the favourites).
export const MODE_KEYS: Record<PayMode, string> = { CASH: 'C', UPI: 'U', CARD: 'K', UDHAAR: 'H' };
export const CASH_BOX_KEY = 'R';
export const CHIP_KEYS = ['X', 'V', 'B', 'N'];

const asRupees = (paise: number) => String(paise / 100);

/** The amount the panel takes: collect now, or the due of an udhaar bill. */
const panelAmount = (mode: PayMode, d: Derived) => (mode === 'UDHAAR' ? d.due : d.collectNow);

/** Alt and the letter of a mode, the cash box or a quick amount; answers whether the letter is the panel's. */
export function payKey(letter: string, perms: Perms, d: Derived): boolean {
  const c = cartStore.getState();
  const mode = MODES.map(([m]) => m).find((m) => MODE_KEYS[m] === letter);
  if (mode) {
    if (!canTakeMode(perms, mode)) return true;
    const inCash = document.activeElement?.hasAttribute('data-cash-box');
    c.setPayMode(mode);
    if (inCash && mode !== 'CASH') focusScan();
    return true;
  }
  const a = panelAmount(c.payMode, d);
  if (letter === CASH_BOX_KEY && c.payMode === 'UDHAAR') {
    const box = document.querySelector<HTMLInputElement>('input[data-paid-now]');
    box?.focus();
    box?.select();
    return !!box;
  }
  if (c.payMode !== 'CASH' || a <= 0) return false;
  if (letter === CASH_BOX_KEY) {
    document.querySelector<HTMLInputElement>('input[data-cash-box]')?.focus();
    return true;
  }
  const chips = cashChips(a);
  const at = CHIP_KEYS.indexOf(letter);
  if (at < 0 || at >= chips.length) return false;
  c.setCashGiven(asRupees(chips[at]));
  return true;
}

/** A key shown in a button's corner; the button's label sits below it (pt-2.5). */
function CornerKey({ k, on }: { k: string; on?: boolean }) {
  return <kbd className={cx('absolute top-0.5 right-1 text-[10px] leading-none font-sans', on ? 'text-white/80' : 'text-ink-3')}>Alt+{k}</kbd>;
}

export function PaymentPanel({ d }: { d: Derived }) {
  const t = useT();
  const perms = usePerms();
  const shop = useShop((s) => s.shop);
  const c = cartStore();
  const a = panelAmount(c.payMode, d);
  const qr = useUpiQr(c.payMode === 'UPI' ? a : 0, shop?.upiId ?? '');
  const chips = cashChips(a);
  const showOldDue = !!c.customer && c.customer.udhaarPaise > 0 && perms.udhaar && !c.editing;
  return (
    <div className="rounded-2xl border border-line bg-surface px-4 py-2.5 short:py-1.5 flex flex-col gap-2 short:gap-1" data-testid="payment">
      {/* On a short window the title gives its line to the amounts; a screen reader still reads it. */}
      <div className="font-semibold text-sm leading-tight short:sr-only">{t('payHow')}</div>
      <div className="grid grid-cols-4 gap-1.5">
        {MODES.map(([m, label]) => (
          <button
            key={m}
            type="button"
            disabled={!canTakeMode(perms, m)}
            onClick={() => c.setPayMode(m)}
            aria-pressed={c.payMode === m}
            aria-keyshortcuts={`Alt+${MODE_KEYS[m]}`}
            // The label sits below the key in its corner, clear of it at full width.
            className={cx('relative h-10 short:h-8 rounded-xl border text-sm font-semibold disabled:opacity-40 truncate px-1 pt-2.5',
              c.payMode === m ? 'bg-brand-600 text-white border-brand-600' : 'border-line hover:bg-canvas')}
          >
            {t(label)}
            <CornerKey k={MODE_KEYS[m]} on={c.payMode === m} />
          </button>
        ))}
      </div>
      {qr && (
        <div className="flex items-center gap-3">
          <img src={qrImageSrc(qr)} alt="" className="w-24 h-24" />
          <span className="text-sm text-ink-2">{t('scanToPay')}</span>
        </div>
      )}
      {c.payMode === 'CASH' && a > 0 && (
        <div className="flex flex-col gap-2 short:gap-1">
          <label className="flex items-center gap-2 h-10 short:h-9 px-3 rounded-xl border border-line-strong focus-within:border-brand-500">
            <span className="text-sm font-semibold text-ink-2 whitespace-nowrap">{t('cashReceived')}</span>
            <Kbd>Alt+{CASH_BOX_KEY}</Kbd>
            <span className="ml-auto text-ink-3">₹</span>
            <input
              data-cash-box
              value={c.cashGiven}
              inputMode="decimal"
              placeholder={asRupees(a)}
              aria-label={t('cashReceived')}
              aria-keyshortcuts={`Alt+${CASH_BOX_KEY}`}
              onChange={(e) => c.setCashGiven(e.target.value.replace(/[^0-9.]/g, ''))}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && d.canSave && !d.cashShort) {
                  e.preventDefault();
                  void saveBill(true);
                }
              }}
              className="w-24 min-w-0 text-right text-lg font-bold outline-none bg-transparent"
            />
          </label>
          {/* Four chips hold a lakh amount each; crore ones take two rows of two rather than be cut. */}
          <div className={cx('grid gap-1.5', chips.some((p) => rupees(p).length > 9) ? 'grid-cols-2' : 'grid-cols-4')} data-testid="cash-chips">
            {chips.map((p, i) => {
              const on = c.cashGiven !== '' && d.cashGivenPaise === p;
              return (
                <button
                  key={p}
                  type="button"
                  onClick={() => c.setCashGiven(asRupees(p))}
                  aria-keyshortcuts={`Alt+${CHIP_KEYS[i]}`}
                  className={cx('relative h-9 short:h-8 rounded-lg border text-sm font-semibold truncate px-1 pt-2.5',
                    on ? 'border-brand-600 bg-brand-50 text-brand-700' : 'border-line hover:bg-canvas')}
                >
                  {i === 0 ? t('exact') : rupees(p)}
                  <CornerKey k={CHIP_KEYS[i]} />
                </button>
              );
            })}
          </div>
          {d.cashShort && <div className="text-sm font-semibold text-danger-600">{t('moreNeeded', { amount: rupees(a - d.cashGivenPaise) })}</div>}
          {d.change > 0 && (
            <div className="rounded-xl bg-accent-100 px-3 py-1.5 flex justify-between items-center font-bold">
              <span>{t('returnToCustomer')}</span><span className="text-xl" data-testid="change">{rupees(d.change)}</span>
            </div>
          )}
        </div>
      )}
      {c.payMode === 'UDHAAR' && c.customer && <PaidNow due={d.due} paid={d.paidNow} />}
      {showOldDue && <OldDue udhaar={c.customer!.udhaarPaise} collect={d.collectNow} />}
      {c.payMode === 'UDHAAR' && !c.customer && (
        <Button variant="info" onClick={() => useCounterUi.getState().open('customer')}>
          {t('needCustomer')} <ArrowRight size={16} />
        </Button>
      )}
    </div>
  );
}

function PaidNow({ due, paid }: { due: number; paid: number }) {
  const t = useT();
  const text = cartStore((s) => s.extra.paidNow);
  const half = Math.round(due / 2);
  const choice = text === '' ? 'none' : parseRupees(text) === half ? 'half' : '';
  return (
    <div className="flex flex-col gap-2 short:gap-1.5">
      {/* The choice sits beside the box, as the cash box's label sits in it: a short window keeps the summary's rows in sight. */}
      <div className="flex items-center gap-1.5">
        <label className="flex-1 min-w-0 flex items-center gap-2 h-10 short:h-9 px-3 rounded-xl border border-line-strong focus-within:border-brand-500">
          <span className="text-sm font-semibold text-ink-2 whitespace-nowrap">{t('paidNow')}</span>
          <Kbd>Alt+{CASH_BOX_KEY}</Kbd>
          <span className="ml-auto text-ink-3">₹</span>
          <input data-paid-now value={text} inputMode="decimal" aria-label={t('paidNow')} aria-keyshortcuts={`Alt+${CASH_BOX_KEY}`}
            onChange={(e) => cartStore.getState().setExtra({ paidNow: e.target.value.replace(/[^0-9.]/g, '') })}
            className="w-16 min-w-0 text-right font-bold outline-none bg-transparent" />
        </label>
        {(['none', 'half'] as const).map((k) => (
          <button key={k} type="button"
            onClick={() => cartStore.getState().setExtra({ paidNow: k === 'none' ? '' : asRupees(half) })}
            className={cx('h-10 short:h-9 px-2.5 shrink-0 rounded-lg border text-sm whitespace-nowrap', choice === k ? 'bg-brand-600 text-white border-brand-600' : 'border-line')}>
            {t(k)}
          </button>
        ))}
      </div>
      <div className="flex justify-between text-sm gap-2 flex-wrap">
        <span>{t('bill')} {rupees(due)}</span><span>{t('paidNow')} {rupees(paid)}</span>
        <b>{t('onUdhaar')} {rupees(due - paid)}</b>
      </div>
    </div>
  );
}

function OldDue({ udhaar, collect }: { udhaar: number; collect: number }) {
  const t = useT();
  const text = cartStore((s) => s.extra.prevDue);
  const on = text !== '';
  const received = useRef<HTMLInputElement>(null);
  const [byKey, setByKey] = useState(false);
  const key = TASK_KEYS.oldDue;
  useTaskKey(key, () => {
    cartStore.getState().setExtra({ prevDue: on ? '' : asRupees(udhaar) });
    setByKey(!on);
    if (on) focusScan();
  });
  // Ticked by its key: the amount is where the keys go next, to change or to save with F12.
  useEffect(() => {
    if (on && byKey) received.current?.select();
  }, [on, byKey]);
  return (
    <div className="flex flex-col gap-1.5 rounded-xl bg-amber-50 px-3 py-2 short:py-1.5">
      {/* Once ticked, or in a short window, the hint is only the tip: the amounts take its room. */}
      <label className="flex items-start gap-2" title={t('takeOldDueHint')}>
        <input type="checkbox" className="mt-1 w-5 h-5 shrink-0" checked={on} aria-keyshortcuts={`Alt+${key}`}
          onChange={(e) => cartStore.getState().setExtra({ prevDue: e.target.checked ? asRupees(udhaar) : '' })} />
        <span className="min-w-0 flex-1">
          <span className="font-semibold block">{t('takeOldDue', { amount: rupees(udhaar) })}</span>
          {!on && <span className="text-xs text-ink-3 short:hidden">{t('takeOldDueHint')}</span>}
        </span>
        <Kbd>Alt+{key}</Kbd>
      </label>
      {on && (
        <div className="flex flex-wrap items-center gap-x-2 gap-y-1 text-sm">
          <label className="flex items-center gap-2 whitespace-nowrap">{t('receivedNow')}
            <input ref={received} value={text} inputMode="decimal"
              onChange={(e) => cartStore.getState().setExtra({ prevDue: e.target.value.replace(/[^0-9.]/g, '') })}
              className="w-20 h-8 px-2 rounded-lg border border-line-strong text-right outline-none bg-surface" />
          </label>
          <span className="ml-auto font-bold whitespace-nowrap">{t('takeNowAll')} {rupees(collect)}</span>
        </div>
      )}
    </div>
  );
}

/** The shop's UPI code for the amount, 150 ms after the amount settles; none on failure. */
function useUpiQr(amount: number, upiId: string): string {
  const [svg, setSvg] = useState('');
  useEffect(() => {
    setSvg('');
    if (amount <= 0 || !upiId) return;
    let live = true;
    const timer = setTimeout(() => {
      api.upiQr(amount).then((s) => live && setSvg(s), () => live && setSvg(''));
    }, 150);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [amount, upiId]);
  return svg;
}

export function SaveButtons({ d }: { d: Derived }) {
  const t = useT();
  const saving = useCounterUi((s) => s.saving);
  const can = d.canSave && !saving;
  return (
    <div className="flex flex-col gap-2">
      <div className="flex gap-2">
        <Button variant="primary" size="lg" className="flex-1 min-w-0 short:h-12" kbd="F12" disabled={!can} onClick={() => void saveBill(true)}>
          <span className="truncate">{t('saveAndPrint')}</span>
        </Button>
        <Button size="lg" title={t('saveNoPrint')} disabled={!can} onClick={() => void saveBill(false)} className="text-sm px-3 short:h-12">
          {t('saveOnly')}
        </Button>
      </div>
    </div>
  );
}
