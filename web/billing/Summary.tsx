// The bill summary with the bill discount, the coupon, GST, round-off and
// the credit note; at its head the bill date and the GST buyer of the bill.
import { useEffect, useRef, useState } from 'react';
import { AlertTriangle, CalendarDays, Ticket, X } from 'lucide-react';
import type { GstParty } from '../core/contract';
import { api, errorText, isNotAvailable } from '../core/api';
import { Dialog } from '../core/frame';
import { focusNextFrame, selectNextFrame } from '../core/focus';
import { t as translate, useT } from '../core/i18n';
import { formatAmount, formatQty, gstinStateCode, isValidGstin, stateName } from '../core/money';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { Button, cx, sentence } from '../core/ui';
import { cartStore, couponFromCheck, type CartCoupon } from './cart';
import { couponBenefitText } from '../loyalty/couponText';
import { isPointsNote } from '../printing/rows';
import { TASK_KEYS, focusScan, notice, useCounterUi, useTaskKey } from './counter';
import { billDiscountFrom, discountLimit, lineCount, rupees, type Derived } from './rules';
import { discountTyped, type DiscountKind } from './discountText';
import { dayBoxValue, dayFromBox, shownAt } from '../core/days';
import { DateBox } from '../core/DateBox';
import { CustomerCoupons } from '../loyalty/counter';

const money = (p: number) => `₹${formatAmount(p)}`;

/**
 * The bill's sum, read top to bottom: every amount on the right adds up to
 * "To pay". What is already inside the subtotal (offers and sale prices, GST
 * in the prices) is told as a note, never repeated as a line of the sum: the
 * savings under "To pay", the GST under the subtotal.
 */
export function Summary({ d }: { d: Derived }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const c = cartStore();
  const f = d.final;
  const hasLines = c.items.length > 0;
  const ownDiscount = f.billDiscountPaise - d.couponPaise;
  const open = useCounterUi((s) => s.discountOpen);
  const row = 'flex items-center justify-between gap-2';
  const note = 'text-xs text-ink-3 -mt-1.5 short:-mt-1';
  const includedGst = f.gst && f.gst.taxPaise > 0 && f.addedTaxPaise <= 0 ? f.gst.taxPaise : 0;
  return (
    <div className="!shrink min-h-[5.5rem] rounded-2xl border border-line bg-surface px-4 py-2.5 short:py-1.5 flex flex-col gap-1.5 short:gap-1 overflow-hidden" data-testid="bill-summary">
      <div className="min-h-0 overflow-y-auto flex flex-col gap-1.5 short:gap-1">
      {/* The bill date and GST buyer head the sum rather than taking a row of the column: a short window keeps every row in sight. */}
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1.5">
        <BillOptions />
        <div className={cx(row, 'flex-1 min-w-[11rem]')}>
          <span className="text-ink-2">{t('subtotal')} · {lineCount(t, f.itemCount)}</span>
          <span className="font-semibold">{money(f.subtotalPaise)}</span>
        </div>
      </div>
      {includedGst > 0 && <div className={note}>{t('gstIncluded')} {money(includedGst)}</div>}
      {open ? (
        <DiscountEditor subtotal={f.subtotalPaise} couponPaise={d.couponPaise} />
      ) : (
        <div className="flex items-center gap-2 min-h-8 short:min-h-0 flex-wrap">
          {ownDiscount > 0 ? (
            <div className={cx(row, 'flex-1 min-w-0')}>
              <button type="button" className="text-ink-2 hover:underline" onClick={() => useCounterUi.getState().setDiscountOpen(true)}>{t('discount')}</button>
              {/* The minus and its amount are one word: the sign never stands on a line of its own. */}
              <span className="flex shrink-0 items-center gap-1 text-brand-700 whitespace-nowrap">{`−${money(ownDiscount)}`}
                <button type="button" aria-label={t('remove')} onClick={() => c.setBillDiscount(0)} className="p-0.5 rounded hover:bg-canvas"><X size={14} /></button>
              </span>
            </div>
          ) : (
            <Button size="sm" variant="ghost" className="short:h-8" disabled={!hasLines} kbd="F8" onClick={() => useCounterUi.getState().setDiscountOpen(true)}>
              {t('addDiscount')}
            </Button>
          )}
          {hasLines && !c.coupon && <CouponRow subtotal={d.summary.subtotalPaise} couponPaise={d.couponPaise} />}
        </div>
      )}
      {hasLines && c.coupon && <CouponRow subtotal={d.summary.subtotalPaise} couponPaise={d.couponPaise} />}
      {f.addedTaxPaise > 0 && (
        <div className={cx(row, 'text-ink-3')}>
          <span>{shop?.gstExclusive && !shop.gstComposition ? t('gstAdded') : t('gstIncluded')}</span><span>+{money(f.addedTaxPaise)}</span>
        </div>
      )}
      {c.creditNote && (
        <div className={row}>
          <span className="text-ink-2 min-w-0 truncate">
            {isPointsNote(c.creditNote.number) ? t('pointsLine') : `${t('creditNote')} ${c.creditNote.number}`}
            {d.creditApplied <= 0 && <span className="text-ink-3"> · {t('creditNoteLeft', { amount: rupees(c.creditNote.remainingPaise) })}</span>}
          </span>
          <span className="flex items-center gap-1 shrink-0">{d.creditApplied > 0 && `−${money(d.creditApplied)}`}
            <button type="button" aria-label={t('creditNoteOff')} title={t('creditNoteOff')} onClick={() => c.setCreditNote(null)} className="p-0.5 rounded hover:bg-canvas"><X size={14} /></button>
          </span>
        </div>
      )}
      </div>
      {/* The round off stays in sight beside what is to pay: in a short window the rows above scroll. */}
      {f.roundOffPaise !== 0 && (
        <div className={cx(row, 'shrink-0 text-ink-3')}>
          <span>{t('roundOff')}</span><span>{f.roundOffPaise > 0 ? '+' : '−'}{money(Math.abs(f.roundOffPaise))}</span>
        </div>
      )}
      <div className="shrink-0 flex items-end justify-between gap-2 pt-1.5 border-t border-line">
        <div>
          <div className="font-bold">{t('toPay')}</div>
          {f.savingsPaise > 0 && <div className="text-sm text-brand-700">{t('customerSaves')}: {rupees(f.savingsPaise)}</div>}
        </div>
        <div className="text-3xl font-extrabold" data-testid="to-pay">{money(f.payablePaise - d.creditApplied)}</div>
      </div>
    </div>
  );
}

function DiscountEditor({ subtotal, couponPaise }: { subtotal: number; couponPaise: number }) {
  const t = useT();
  const maxDisc = usePerms().maxDisc;
  const [kind, setKind] = useState<DiscountKind>('amount');
  const [text, setText] = useState('');
  const [over, setOver] = useState('');
  const box = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => box.current?.focus(), []);
  const close = (apply: boolean, leaving = false) => {
    if (done.current) return;
    const n = Number(text);
    if (apply && text.trim() !== '' && Number.isFinite(n) && n >= 0) {
      const paise = billDiscountFrom(kind, n, subtotal, couponPaise);
      const limit = discountLimit(maxDisc, subtotal, couponPaise, paise);
      if (limit != null) {
        const why = t('discountOverLimit', { pct: formatQty(maxDisc), amount: rupees(limit) });
        if (!leaving) {
          // Refused where it is typed: the box stays open for a smaller number.
          setOver(why);
          selectNextFrame(box.current);
          return;
        }
        notice(why, 'error');
      } else {
        cartStore.getState().setBillDiscount(paise);
      }
    }
    done.current = true;
    useCounterUi.getState().setDiscountOpen(false);
    focusScan();
  };
  const sample = kind === 'amount' ? '0' : kind === 'percent' ? '0 %' : formatAmount(subtotal);
  return (
    <div className="flex flex-col gap-1" data-keep-focus>
      <div className="flex items-center gap-1">
        {(['amount', 'percent', 'final'] as const).map((k) => (
          <button
            key={k}
            type="button"
            title={k === 'final' ? t('discFinalTip') : undefined}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => { setKind(k); setOver(''); }}
            className={cx('h-9 px-2.5 rounded-lg text-sm font-semibold border', kind === k ? 'bg-brand-600 text-white border-brand-600' : 'border-line')}
          >
            {k === 'amount' ? '₹' : k === 'percent' ? '%' : t('discFinal')}
          </button>
        ))}
        <input
          ref={box}
          value={text}
          inputMode="decimal"
          aria-label={t('discount')}
          aria-invalid={over !== ''}
          placeholder={sample}
          onChange={(e) => {
            const typed = discountTyped(e.target.value, kind);
            setText(typed.text);
            setKind(typed.kind);
            setOver('');
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              close(true);
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              close(false);
            }
          }}
          onBlur={() => close(true, true)}
          className={cx('flex-1 min-w-0 h-9 px-2 rounded-lg border outline-none text-right', over ? 'border-danger-500' : 'border-brand-500')}
        />
      </div>
      {over && <div className="text-sm text-danger-600" role="alert">{over}</div>}
    </div>
  );
}

function CouponRow({ subtotal, couponPaise }: { subtotal: number; couponPaise: number }) {
  const t = useT();
  const coupon = cartStore((s) => s.coupon);
  const customerId = cartStore((s) => s.customer?.id ?? null);
  const [entry, setEntry] = useState(false);
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const box = useRef<HTMLInputElement>(null);
  // A refusal stands for the bill it was given on: as the bill changes, the
  // typed code is checked again and goes on once the bill qualifies.
  useEffect(() => {
    if (!entry || !error || !code.trim()) return;
    let live = true;
    const timer = setTimeout(() => {
      const c = cartStore.getState();
      api.couponCheck(code.trim(), c.customer?.id ?? null, subtotal, c.editing?.id ?? null).then((a) => {
        if (!live) return;
        const held = document.activeElement === box.current;
        cartStore.getState().setCoupon(couponFromCheck(a));
        setEntry(false);
        setCode('');
        setError('');
        notice(t('couponApplied', { code: a.code, amount: rupees(a.discountPaise) }));
        if (held) focusScan();
      }, (e: unknown) => {
        if (live) setError(errorText(e));
      });
    }, 250);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [subtotal]);
  const openEntry = () => {
    setEntry(true);
    setError('');
    focusNextFrame(() => box.current);
  };
  useTaskKey(TASK_KEYS.coupon, openEntry, !coupon && !entry && subtotal > 0);
  const apply = async (raw: string) => {
    const typed = raw.trim();
    if (!typed || busy) return;
    setBusy(true);
    const c = cartStore.getState();
    try {
      const a = await api.couponCheck(typed, c.customer?.id ?? null, subtotal, c.editing?.id ?? null);
      cartStore.getState().setCoupon(couponFromCheck(a));
      setEntry(false);
      setCode('');
      notice(t('couponApplied', { code: a.code, amount: rupees(a.discountPaise) }));
      focusScan();
    } catch (e) {
      setError(errorText(e));
      selectNextFrame(box.current);
    } finally {
      setBusy(false);
    }
  };
  if (coupon) {
    const short = couponPaise === 0 && subtotal < coupon.minBillPaise;
    return (
      <div className="flex items-center justify-between gap-2">
        <div className="min-w-0">
          <div className="font-semibold flex items-center gap-1"><Ticket size={14} />{t('coupon')} {coupon.code}</div>
          <div className={cx('text-xs truncate', short ? 'text-danger-600' : 'text-ink-3')}>
            {short ? t('couponNeeds', { amount: rupees(coupon.minBillPaise) }) : coupon.title || describe(coupon, t)}
          </div>
        </div>
        <span className="flex items-center gap-1 text-brand-700">−{money(couponPaise)}
          <button type="button" aria-label={t('remove')} onClick={() => cartStore.getState().setCoupon(null)} className="p-0.5 rounded hover:bg-canvas"><X size={14} /></button>
        </span>
      </div>
    );
  }
  if (!entry) {
    return (
      <Button size="sm" variant="ghost" className="self-start" icon={<Ticket size={16} />} disabled={subtotal <= 0}
        kbd={`Alt+${TASK_KEYS.coupon}`} aria-keyshortcuts={`Alt+${TASK_KEYS.coupon}`} onClick={openEntry}>
        {t('applyCoupon')}
      </Button>
    );
  }
  return (
    <div className="flex flex-col gap-1 basis-full" data-keep-focus>
      <div className="flex items-center gap-1">
        <input
          ref={box}
          data-scan-target="coupon"
          value={code}
          placeholder={t('couponCode')}
          aria-label={t('couponCode')}
          onChange={(e) => setCode(e.target.value.toUpperCase().replace(/\s+/g, ''))}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void apply(code);
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              setEntry(false);
              focusScan();
            }
          }}
          className="flex-1 min-w-0 h-9 px-2 rounded-lg border border-line-strong outline-none focus:border-brand-500 uppercase"
        />
        <Button size="sm" variant="primary" disabled={!code || busy} onClick={() => void apply(code)}>{t('apply')}</Button>
        <button type="button" aria-label={t('cancel')} onClick={() => { setEntry(false); focusScan(); }} className="p-1 rounded hover:bg-canvas"><X size={16} /></button>
      </div>
      {error && <div className="text-sm text-danger-600">{sentence(error)}</div>}
      <CustomerCoupons customerId={customerId} onPick={(picked) => void apply(picked)} />
    </div>
  );
}

const describe = (c: CartCoupon, t: (k: string) => string) => couponBenefitText(c, t('couponOff'), t('couponUpTo'), t('couponMinBill'));

/** When the customer changes with a coupon on the cart, the coupon is checked again for the new customer. */
export function useCouponRecheck(subtotal: number): void {
  const customerId = cartStore((s) => s.customer?.id ?? null);
  const coupon = cartStore((s) => s.coupon);
  // The customer each coupon was last accepted for: a coupon put on the cart is not checked again until the customer changes.
  const seen = useRef<{ code: string; customerId: number | null } | null>(null);
  useEffect(() => {
    if (!coupon) {
      seen.current = null;
      return;
    }
    const before = seen.current;
    seen.current = { code: coupon.code, customerId };
    if (!before || before.code !== coupon.code || before.customerId === customerId) return;
    const c = cartStore.getState();
    api.couponCheck(coupon.code, customerId, Math.max(subtotal, coupon.minBillPaise), c.editing?.id ?? null).catch((e) => {
      if (isNotAvailable(e)) return;
      cartStore.getState().setCoupon(null);
      notice(`${translate('couponRemoved')}: ${errorText(e)}`, 'error');
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [customerId, coupon]);
}

function BillOptions() {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const extra = cartStore((s) => s.extra);
  const [gstOpen, setGstOpen] = useState(false);
  const [picking, setPicking] = useState(false);
  const today = dayBoxValue(Date.now());
  const back = extra.billDate != null;
  const label = back ? shownAt(extra.billDate!, 'dayMonth') : '';
  const setDay = (v: string) => {
    if (!v || v === today) return cartStore.getState().setExtra({ billDate: null });
    const day = dayFromBox(v);
    if (day == null) return;
    const now = new Date();
    cartStore.getState().setExtra({ billDate: new Date(day).setHours(now.getHours(), now.getMinutes(), 0, 0) });
  };
  // A chosen date gives the keys back to the counter: F12 and the scan box work at once.
  const donePicking = () => { setPicking(false); focusScan(); };
  return (
    <div className="flex items-stretch gap-2 max-w-full">
      <div className="relative min-w-0">
        {picking ? (
          <DateBox autoFocus aria-label={t('billDate')} max={today} value={back ? dayBoxValue(extra.billDate!) : today}
            className="w-36 h-8 px-3 rounded-xl border border-brand-600 bg-surface text-sm font-semibold outline-none"
            onChange={setDay} onBlur={() => setPicking(false)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); donePicking(); }
            }} />
        ) : (
        <button
          type="button"
          title={t('billDate')}
          onClick={() => setPicking(true)}
          className={cx('w-full h-full min-h-8 short:min-h-7 px-2.5 rounded-xl border flex items-center gap-2 text-sm font-semibold text-left leading-tight',
            back ? 'pr-8 bg-amber-100 border-amber-300 text-amber-800 animate-pulse' : 'border-line bg-surface')}
        >
          {back ? <AlertTriangle size={16} className="shrink-0" /> : <CalendarDays size={16} className="shrink-0" />}
          <span className="min-w-0 [overflow-wrap:anywhere]">{back ? `${t('backDate')} ${label}` : t('today')}</span>
        </button>
        )}
        {back && !picking && (
          <button type="button" aria-label={t('today')} onClick={() => cartStore.getState().setExtra({ billDate: null })}
            className="absolute right-1 top-1/2 -translate-y-1/2 p-1 rounded hover:bg-amber-50"><X size={14} /></button>
        )}
      </div>
      {shop?.gstEnabled && (
        <button type="button" onClick={() => setGstOpen(true)}
          // A long buyer's name wraps rather than being cut: the invoice goes to that name.
          className={cx('min-h-8 short:min-h-7 px-2.5 py-1 rounded-xl border border-line bg-surface text-sm font-semibold text-left leading-tight max-w-[65%] [overflow-wrap:anywhere]',
            extra.gstOff && 'line-through text-ink-3')}>
          {t('gstShort')}{extra.buyerName && !extra.gstOff ? ` · ${extra.buyerName}` : ''}
        </button>
      )}
      {gstOpen && <GstDialog onClose={() => { setGstOpen(false); focusScan(); }} />}
    </div>
  );
}


function GstDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const extra = cartStore((s) => s.extra);
  const [parties, setParties] = useState<GstParty[]>([]);
  const gstin = extra.buyerGstin;
  const valid = isValidGstin(gstin);
  const wrong = gstin !== '' && !valid;
  useEffect(() => {
    const q = extra.buyerName || gstin;
    const timer = setTimeout(() => {
      api.gstParties(q).then((rows) => setParties((rows as GstParty[]) ?? []), () => setParties([]));
    }, 150);
    return () => clearTimeout(timer);
  }, [extra.buyerName, gstin]);
  const field = 'w-full h-11 px-3 rounded-xl border border-line-strong bg-surface outline-none focus:border-brand-500';
  return (
    <Dialog title={t('gstOnBill')} onClose={onClose}>
      <div className="flex flex-col gap-3">
        <label className="flex items-start gap-3">
          <input type="checkbox" className="mt-1 w-5 h-5" checked={!extra.gstOff} onChange={(e) => cartStore.getState().setExtra({ gstOff: !e.target.checked })} />
          <span><span className="font-semibold block">{t('gstBill')}</span><span className="text-sm text-ink-3">{t('gstBillHint')}</span></span>
        </label>
        {!extra.gstOff && (
          <>
            <label className="flex flex-col gap-1 text-sm font-semibold">{t('buyerName')}
              <input className={field} value={extra.buyerName} onChange={(e) => cartStore.getState().setExtra({ buyerName: e.target.value })} />
            </label>
            <label className="flex flex-col gap-1 text-sm font-semibold">{t('buyerGstin')}
              <input className={cx(field, wrong && 'border-danger-500')} value={gstin}
                onChange={(e) => cartStore.getState().setExtra({ buyerGstin: e.target.value.toUpperCase().replace(/\s+/g, '').slice(0, 15) })} />
              <span className={cx('font-normal', wrong ? 'text-danger-600' : 'text-ink-3')}>
                {wrong ? t('gstinWrong') : valid ? stateName(gstinStateCode(gstin)) : t('gstinHint')}
              </span>
            </label>
            {parties.length > 0 && (
              <div className="flex flex-col rounded-xl border border-line max-h-40 overflow-auto">
                {parties.map((p) => (
                  <button key={`${p.gstin}-${p.name}`} type="button" className="px-3 py-2 text-left hover:bg-canvas flex justify-between gap-2"
                    onClick={() => cartStore.getState().setExtra({ buyerName: p.name, buyerGstin: p.gstin })}>
                    <span className="truncate">{p.name || '–'}</span><span className="text-ink-3">{p.gstin}</span>
                  </button>
                ))}
              </div>
            )}
          </>
        )}
        <div className="flex justify-end"><Button variant="primary" disabled={wrong && !extra.gstOff} onClick={onClose}>{t('done')}</Button></div>
      </div>
    </Dialog>
  );
}

