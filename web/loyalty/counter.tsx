// Loyalty at the counter: the customer's loyalty line under the customer
// card, the dialog that turns points into a credit note on the bill, the
// customer's coupons in the open coupon entry, and the one-time code step
// that a redemption and a reward share.
import { useEffect, useRef, useState } from 'react';
import { Gift, Star } from 'lucide-react';
import { api } from '../core/api';
import type { Coupon, CustomerLoyalty, OtpChallenge } from '../core/contract';
import { useT } from '../core/i18n';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { LoyaltyCardDialog } from './card';
import { couponBenefitText } from './couponText';
import { moneyShort, pointsText, rupeesShort, sendLoyaltyMessage, useLoyaltySettings, usablePoints } from './messages';
import { FigureTile, LoyaltyDialog, TierBadge } from './parts';
import { OtpStep, notify, sayOutcome, showError, useBusy, useCustomerCard } from './shared';

/** A credit note the points turned into, as the bill takes it. */
export interface PointsNote {
  id: number;
  number: string;
  remainingPaise: number;
}

/** What the counter hands the loyalty line of its open bill. */
export interface CounterBill {
  billPaise: number;
  /** Changes with each saved bill, so the card is read again. */
  lastBillId: number | null;
  /** The bill's credit note, if it has one: points are used once a bill. */
  noteId: number | null;
  takeNote: (note: PointsNote) => void;
  /** The key that opens the redeem dialog and the counter's hook that listens for it (always the same function). */
  pointsKey: string;
  useTaskKey: (letter: string, run: () => void, on: boolean) => void;
}

export function CustomerLoyaltyLine({ customerId, bill }: { customerId: number; bill: CounterBill }) {
  const t = useT();
  const settings = useLoyaltySettings((s) => s.settings);
  const { billPaise, pointsKey } = bill;
  const [reload, setReload] = useState(0);
  const [open, setOpen] = useState<'card' | 'redeem' | null>(null);
  useEffect(() => void useLoyaltySettings.getState().load(), []);
  const card = useCustomerCard(customerId, `${bill.lastBillId}:${bill.noteId ?? 0}:${reload}`);
  const usable = settings && card ? usablePoints(settings, card.member.balance, billPaise) : 0;
  const canUse = !!settings?.enabled && card?.member.status === 'in' && usable > 0 && bill.noteId === null;
  bill.useTaskKey(pointsKey, () => setOpen('redeem'), canUse && open === null);
  if (!settings?.enabled || !card) return null;
  const m = card.member;
  if (m.status !== 'in') {
    const join = async () => {
      try {
        const a = await api.loyaltySetMember(customerId, { status: 'in' });
        notify(a.welcomePoints > 0 ? t('loyJoinedWelcome', { n: a.welcomePoints }) : t('loyJoined'));
        setReload((r) => r + 1);
      } catch (e) {
        showError(e);
      }
    };
    return (
      <div className="flex items-center gap-2 text-sm text-ink-3" data-testid="loyalty-line">
        <span>{m.status === 'out' ? t('loyOptedOut') : t('loyNotMember')}</span>
        <Button size="sm" variant="ghost" className="!h-7" onClick={() => void join()}>{t('loyJoin')}</Button>
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-1" data-testid="loyalty-line">
      <div className="flex items-center gap-1.5 flex-wrap">
        <TierBadge tier={m.tier} />
        <button type="button" onClick={() => setOpen('card')}
          className="inline-flex items-center gap-1 h-7 px-2 rounded-lg text-sm font-semibold text-brand-700 hover:bg-brand-50">
          <Star size={14} aria-hidden="true" />{t('pointsBalance', { n: pointsText(m.balance), amount: moneyShort(m.valuePaise) })}
        </button>
        {canUse && (
          <Button size="sm" variant="primary" className="!h-7 !px-2.5" aria-keyshortcuts={`Alt+${pointsKey}`} onClick={() => setOpen('redeem')}>
            {t('pointsUse')}<kbd className="text-[10px] font-sans text-white/80">{`Alt+${pointsKey}`}</kbd>
          </Button>
        )}
        {card.coupons.length > 0 && (
          <span title={t('loyCouponsHint')} aria-label={t('loyCouponsHint')}
            className="inline-flex items-center gap-1 h-6 px-2 rounded-full bg-info-50 text-info-700 text-xs font-semibold">
            <Gift size={12} aria-hidden="true" />{card.coupons.length}
          </span>
        )}
      </div>
      {m.expiring > 0 && <div className="text-xs text-danger-600">{t('loyExpiringSoon', { n: pointsText(m.expiring) })}</div>}
      {open === 'card' && <LoyaltyCardDialog customerId={customerId} onClose={() => { setOpen(null); setReload((r) => r + 1); }} />}
      {open === 'redeem' && (
        <RedeemDialog card={card} billPaise={billPaise} onNote={bill.takeNote} onClose={() => setOpen(null)}
          onDone={() => setReload((r) => r + 1)} />
      )}
    </div>
  );
}

export function RedeemDialog({ card, billPaise, onNote, onClose, onDone }: {
  card: CustomerLoyalty; billPaise: number; onNote: (note: PointsNote) => void; onClose: () => void; onDone: () => void;
}) {
  const t = useT();
  const settings = useLoyaltySettings((s) => s.settings)!;
  const shop = useShop((s) => s.shop);
  const m = card.member;
  const max = usablePoints(settings, m.balance, billPaise);
  const [text, setText] = useState(String(max));
  const [needCode, setNeedCode] = useState(false);
  const [challenge, setChallenge] = useState<OtpChallenge | null>(null);
  const [sentAt, setSentAt] = useState(0);
  const [code, setCode] = useState('');
  const [confirm, setConfirm] = useState(false);
  const [busy, run] = useBusy();
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    api.loyaltyOtpInfo().then((i) => setNeedCode(i.required), () => setNeedCode(false));
  }, []);
  const k = text === '' ? 0 : Number(text);
  const valid = k >= settings.minRedeem && k <= max;
  const worth = (p: number) => moneyShort(p * settings.pointValuePaise);
  const quick = [...new Set([settings.minRedeem, Math.floor(max / 2), max])].filter((v) => v >= settings.minRedeem && v <= max);
  const sendCode = () => run(async () => {
    if (!valid) return;
    const c = await api.loyaltyOtpSend(m.customerId, k, billPaise);
    setChallenge(c);
    setSentAt(Date.now());
    setCode('');
  });
  const redeem = () => run(async () => {
    if (!valid || (needCode && code.length < 6)) return;
    const n = challenge
      ? await api.redeemPointsOtp(m.customerId, k, billPaise, challenge.challengeId, code)
      : await api.redeemPoints(m.customerId, k, billPaise);
    onNote({ id: n.id, number: n.number, remainingPaise: n.amountPaise - n.usedPaise });
    notify(t('pointsUsed', { amount: moneyShort(n.amountPaise) }));
    if (confirm) {
      const left = m.balance - k;
      sayOutcome(await sendLoyaltyMessage(shop, 'redeemed', { ...m, balance: left, valuePaise: left * settings.pointValuePaise },
        { points: k, used: rupeesShort(n.amountPaise) }));
    }
    onDone();
    onClose();
  });
  const main = () => (needCode && !challenge ? void sendCode() : void redeem());
  const mainLabel = needCode && !challenge ? t('loyOtpSend')
    : needCode ? t('loyOtpUse', { amount: worth(k) }) : t('loyRedeemButton', { amount: worth(k) });
  const mainOff = !valid || busy || (needCode && !!challenge && code.length < 6);
  return (
    <LoyaltyDialog title={t('loyRedeemTitle', { name: m.name })} onClose={onClose} size="sm" initialFocus={box}
      footer={<>
        <Button onClick={onClose}>{t('cancel')}</Button>
        <Button variant="primary" disabled={mainOff} onClick={main}>{mainLabel}</Button>
      </>}>
      <div className="flex flex-col gap-3">
        <div className="grid grid-cols-2 gap-2">
          <FigureTile label={t('loyBalance')} value={pointsText(m.balance)} hint={worth(m.balance)} />
          <FigureTile label={t('loyMaxThisBill')} value={pointsText(max)} hint={t('loyMaxRule', { pct: settings.maxRedeemPct })} tone="brand" highlight />
        </div>
        <label className="flex flex-col gap-1 text-sm font-semibold text-ink-2">{t('loyPointsToUse')}
          <input ref={box} value={text} inputMode="numeric" disabled={!!challenge} aria-invalid={!valid}
            onChange={(e) => setText(e.target.value.replace(/\D/g, ''))}
            onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); main(); } }}
            className={cx('h-11 px-3 rounded-xl border text-lg outline-none disabled:opacity-60', valid ? 'border-line-strong focus:border-brand-600' : 'border-danger-500')} />
        </label>
        {!valid && <div className="text-sm text-danger-600">{t('loyRedeemRange', { min: settings.minRedeem, max })}</div>}
        <div className="flex flex-wrap gap-1.5">
          {quick.map((v) => (
            <Button key={v} size="sm" disabled={!!challenge} onClick={() => setText(String(v))}>
              {v === max ? t('loyMax') : pointsText(v)} · {worth(v)}
            </Button>
          ))}
        </div>
        {needCode && !challenge && valid && <div className="text-sm text-ink-3">{t('loyOtpNeeded')}</div>}
        {challenge && (
          <>
            <OtpStep challenge={challenge} sentAt={sentAt} code={code} onCode={setCode} onEnter={main} busy={busy}
              onResend={() => void sendCode()} />
            <Button size="sm" variant="ghost" className="self-start" onClick={() => { setChallenge(null); setCode(''); }}>{t('loyOtpChange')}</Button>
          </>
        )}
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" className="w-4 h-4" checked={confirm} onChange={(e) => setConfirm(e.target.checked)} />
          {t('loySendConfirmation')}
        </label>
      </div>
    </LoyaltyDialog>
  );
}

/** The chosen customer's usable coupons (up to six) in the open coupon entry. */
export function CustomerCoupons({ customerId, onPick }: { customerId: number | null; onPick: (code: string) => void }) {
  const t = useT();
  const card = useCustomerCard(customerId, 0);
  const coupons: Coupon[] = card?.coupons.slice(0, 6) ?? [];
  if (coupons.length === 0) return null;
  return (
    <div className="flex flex-wrap gap-1" aria-label={t('loyCustomerCoupons')} role="group">
      {coupons.map((c) => (
        <button key={c.id} type="button" title={c.title} onMouseDown={(e) => e.preventDefault()} onClick={() => onPick(c.code)}
          className="h-7 px-2 rounded-lg border border-info-100 bg-info-50 text-info-700 text-xs font-semibold max-w-full truncate">
          {c.code} · {couponBenefitText(c, t('couponOff'), t('couponUpTo'), t('couponMinBill'))}
        </button>
      ))}
    </div>
  );
}
