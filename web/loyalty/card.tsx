// A customer's loyalty card: membership, points and tier, birthday, rewards,
// coupons and the points history, with the messages and the by-hand changes.
import { useEffect, useRef, useState } from 'react';
import { Cake, Star } from 'lucide-react';
import { api } from '../core/api';
import type { Coupon, CustomerLoyalty, LoyaltySettings, OtpChallenge, Tier } from '../core/contract';
import { t as translate, useT } from '../core/i18n';
import { storedTier } from '../core/notes';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { couponBenefitText } from './couponText';
import { dateShort, moneyShort, pointsText, rupeesShort, sendLoyaltyMessage, useLoyaltySettings, type MessageKind, type MessageValues } from './messages';
import { FigureTile, LoyaltyDialog, SectionHead, TierBadge } from './parts';
import { OtpStep, notify, sayOutcome, showError, useBusy } from './shared';
import { storedNote } from '../core/notes';

const KIND_TONE: Record<string, string> = {
  earned: 'text-brand-700', welcome: 'text-brand-700', birthday: 'text-brand-700', bonus: 'text-brand-700',
  return: 'text-danger-600', adjust: 'text-danger-600', redeemed: 'text-info-700', reward: 'text-info-700', expired: 'text-ink-3',
};

/** The month and day of a stored birthday ("3-14"); 0 and 0 for none. */
export function birthdayParts(text: string): [number, number] {
  const m = /^(\d{1,2})-(\d{1,2})$/.exec(text.trim());
  return m ? [Number(m[1]), Number(m[2])] : [0, 0];
}

/** What a month or day choice sends: month "-" day, day 1 when none was chosen; empty for no month. */
export function birthdayText(month: number, day: number): string {
  return month > 0 ? `${month}-${day > 0 ? day : 1}` : '';
}

const benefit = (c: Coupon) => couponBenefitText(c, translate('couponOff'), translate('couponUpTo'), translate('couponMinBill'));

export function LoyaltyCardDialog({ customerId, onClose }: { customerId: number; onClose: () => void }) {
  const t = useT();
  const perms = usePerms();
  const shop = useShop((s) => s.shop);
  const [card, setCard] = useState<CustomerLoyalty | null>(null);
  const [settings, setSettings] = useState<LoyaltySettings | null>(null);
  const [tiers, setTiers] = useState<Tier[]>([]);
  const [adjusting, setAdjusting] = useState(false);
  const [rewardCode, setRewardCode] = useState<Coupon | null>(null);
  const manager = perms.role === 'owner' || perms.role === 'manager';
  const reload = () => api.customerLoyalty(customerId).then((c) => { setCard(c); return c; }, (e) => { showError(e); return null; });
  useEffect(() => {
    void reload();
    void useLoyaltySettings.getState().load().then(setSettings);
    api.loyaltyTiers().then(setTiers, () => setTiers([]));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [customerId]);
  if (!card || !settings) return null;
  const m = card.member;
  const send = (kind: MessageKind, extra: MessageValues = {}, key = '') => sendLoyaltyMessage(shop, kind, m, extra, key).then(sayOutcome);

  const setMember = async (change: { status?: string; birthday?: string; tierId?: number }) => {
    try {
      const a = await api.loyaltySetMember(customerId, change);
      void reload();
      if (a.welcomePoints > 0) {
        notify(t('loyJoinedWelcome', { n: a.welcomePoints }));
        if (settings.autoSend.welcome) {
          sayOutcome(await sendLoyaltyMessage(shop, 'welcome', a.member, { welcome: a.welcomePoints }, `loyalty:welcome:${customerId}`));
        }
      } else if (change.status) {
        notify(change.status === 'in' ? t('loyJoined') : t('loyLeft'));
      }
    } catch (e) {
      showError(e);
    }
  };
  const issued = async (reward: Coupon, coupon: Coupon) => {
    notify(t('loyRewardIssued', { code: coupon.code }));
    const fresh = await reload();
    if (settings.autoSend.reward && fresh) {
      sayOutcome(await sendLoyaltyMessage(shop, 'reward', fresh.member, {
        title: coupon.title, code: coupon.code, expiry: coupon.endsAt ? dateShort(coupon.endsAt) : '', points: reward.rewardPoints,
      }, `loyalty:reward:${coupon.id}`));
    }
  };
  const getReward = async (reward: Coupon) => {
    try {
      const info = await api.loyaltyOtpInfo().catch(() => null);
      if (info?.required) {
        setRewardCode(reward);
        return;
      }
      await issued(reward, await api.loyaltyIssueReward(customerId, reward.id, null, null));
    } catch (e) {
      showError(e);
    }
  };

  const tierBox = settings.tiersOn && m.tier;
  const next = m.nextTier;
  const fill = !next || next.minSpendPaise <= 0 ? 100 : Math.min(100, (m.spendPaise / next.minSpendPaise) * 100);
  const [month, day] = birthdayParts(m.birthday);
  const member = m.status === 'in';
  return (
    <LoyaltyDialog title={m.name} size="3xl" onClose={onClose}
      heading={<span className="flex items-center gap-2 flex-wrap"><Star size={18} className="text-amber-500" aria-hidden="true" />{m.name}<TierBadge tier={m.tier} size="md" /></span>}>
      <div className="flex flex-col gap-4" data-testid="loyalty-card">
        {!settings.enabled && <p className="text-sm font-semibold text-danger-600">{t('loyProgrammeOff')}</p>}
        <div className="flex items-start gap-3">
          <div className="flex-1 min-w-0">
            <div className="font-semibold">
              {member ? t('loyMemberSince', { date: dateShort(m.joinedAt || Date.now()) }) : m.status === 'out' ? t('loyOptedOut') : t('loyNotMember')}
            </div>
            <div className="text-sm text-ink-3">{m.status === 'out' ? t('loyOptedOutHint') : t('loyOptHint')}</div>
          </div>
          {member
            ? <Button size="sm" variant="danger" onClick={() => void setMember({ status: 'out' })}>{t('loyLeave')}</Button>
            : <Button size="sm" variant="primary" onClick={() => void setMember({ status: 'in' })}>{t('loyJoin')}</Button>}
        </div>
        <div className="grid grid-cols-4 gap-2">
          <FigureTile label={t('loyBalance')} value={pointsText(m.balance)} hint={moneyShort(m.valuePaise)} tone="brand" highlight />
          <FigureTile label={t('loyLifetime')} value={pointsText(m.lifetimePoints)} />
          <FigureTile label={t('loySpendWindow', { days: settings.tierWindowDays })} value={moneyShort(m.spendPaise)} />
          <FigureTile label={t('loyExpiring30')} value={pointsText(m.expiring)} tone={m.expiring > 0 ? 'danger' : 'plain'} />
        </div>
        {tierBox && (
          <div className="rounded-xl border border-line p-3 flex flex-col gap-2">
            <div className="flex items-center gap-2 flex-wrap text-sm">
              <span className="font-semibold">{next && m.toNextPaise > 0 ? t('loyToNext', { amount: moneyShort(m.toNextPaise), tier: next.name }) : t('loyTopTier')}</span>
              {m.tier!.multiplier > 1 && <span className="text-brand-700">{t('loyEarnsX', { x: m.tier!.multiplier })}</span>}
            </div>
            <div className="h-2 rounded-full bg-canvas overflow-hidden" role="progressbar" aria-label={next && m.toNextPaise > 0 ? t('loyToNext', { amount: moneyShort(m.toNextPaise), tier: next.name }) : t('loyTopTier')} aria-valuenow={Math.round(fill)} aria-valuemin={0} aria-valuemax={100}>
              <div className="h-full bg-brand-600" style={{ width: `${fill}%` }} />
            </div>
            {m.tier!.perks && <div className="text-sm text-ink-3">{m.tier!.perks}</div>}
            {manager && (
              <label className="flex items-center gap-2 text-sm font-semibold text-ink-2">{t('loyTierByHand')}
                <select className="h-9 rounded-lg border border-line-strong px-2 bg-surface" value={m.manualTier ? m.tier!.id : 0}
                  onChange={(e) => void setMember({ tierId: Number(e.target.value) })}>
                  <option value={0}>{t('loyTierAuto')}</option>
                  {tiers.map((x) => <option key={x.id} value={x.id}>{storedTier(t, x.name)}</option>)}
                </select>
              </label>
            )}
          </div>
        )}
        <div className="flex items-center gap-2 flex-wrap">
          <Cake size={16} className="text-ink-3" aria-hidden="true" /><span className="font-semibold text-sm">{t('loyBirthday')}</span>
          <select aria-label={t('loyBirthdayMonth')} className="h-9 rounded-lg border border-line-strong px-2 bg-surface" value={month}
            onChange={(e) => void setMember({ birthday: birthdayText(Number(e.target.value), day) })}>
            <option value={0}>—</option>
            {Array.from({ length: 12 }, (_, i) => <option key={i + 1} value={i + 1}>{t(`loyMonth_${i + 1}`)}</option>)}
          </select>
          <select aria-label={t('loyBirthdayDay')} className="h-9 rounded-lg border border-line-strong px-2 bg-surface disabled:opacity-50" value={day}
            disabled={month === 0} onChange={(e) => void setMember({ birthday: birthdayText(month, Number(e.target.value)) })}>
            {day === 0 && <option value={0}>—</option>}
            {Array.from({ length: 31 }, (_, i) => <option key={i + 1} value={i + 1}>{i + 1}</option>)}
          </select>
          {settings.birthdayPoints > 0 && <span className="text-xs text-ink-3">{t('loyBirthdayHint', { n: settings.birthdayPoints })}</span>}
          <span className="ml-auto flex gap-1.5 flex-wrap justify-end">
            <Button size="sm" disabled={!m.phone || !member} onClick={() => void send('statement')}>{t('loySendStatement')}</Button>
            {m.expiring > 0 && <Button size="sm" disabled={!m.phone} onClick={() => void send('expiry')}>{t('loySendExpiry')}</Button>}
            {manager && <Button size="sm" onClick={() => setAdjusting(true)}>{t('loyAdjust')}</Button>}
          </span>
        </div>
        {member && card.rewards.length > 0 && (
          <div className="flex flex-col gap-2">
            <SectionHead>{t('loyRewards')}</SectionHead>
            <div className="grid grid-cols-2 gap-2">
              {card.rewards.map((r) => (
                <div key={r.id} className="rounded-xl border border-line p-2.5 flex items-center gap-2">
                  <div className="flex-1 min-w-0">
                    <div className="font-semibold truncate">{r.title || benefit(r)}</div>
                    <div className="text-xs text-ink-3">{t('loyRewardCost', { n: r.rewardPoints })} · {t('loyValidDays', { n: r.validDays })}</div>
                  </div>
                  <Button size="sm" variant="primary" disabled={m.balance < r.rewardPoints || !settings.enabled} onClick={() => void getReward(r)}>{t('loyGetReward')}</Button>
                </div>
              ))}
            </div>
          </div>
        )}
        {card.coupons.length > 0 && (
          <div className="flex flex-col gap-2">
            <SectionHead>{t('loyCouponsFor')}</SectionHead>
            {card.coupons.map((c) => (
              <div key={c.id} className="flex items-center gap-2 text-sm">
                <span className="font-mono font-bold">{c.code}</span>
                <span className="flex-1 min-w-0 truncate text-ink-2">
                  {c.title && `${c.title} · `}{benefit(c)}{c.endsAt > 0 && ` · ${t('loyTill', { date: dateShort(c.endsAt) })}`}
                </span>
                <Button size="sm" disabled={!m.phone} onClick={() => void send('coupon', {
                  title: c.title || benefit(c), code: c.code, min: c.minBillPaise > 0 ? rupeesShort(c.minBillPaise) : '',
                  expiry: c.endsAt > 0 ? dateShort(c.endsAt) : '',
                })}>{t('loySend')}</Button>
              </div>
            ))}
          </div>
        )}
        <div className="flex flex-col gap-1">
          <SectionHead>{t('loyHistory')}</SectionHead>
          {card.history.length === 0 ? <p className="text-sm text-ink-3">{t('loyNoHistory')}</p> : card.history.map((h) => (
            <div key={h.id} className="flex items-center gap-3 text-sm border-b border-line last:border-0 py-1">
              <span className="w-24 shrink-0 text-ink-3 tabular-nums">{dateShort(h.at)}</span>
              <span className="w-32 shrink-0 font-semibold">{t(`loyKind_${h.kind}`) || h.kind}</span>
              <span className="flex-1 min-w-0 truncate text-ink-2">{storedNote(t, h.reason)}{h.byUser && ` · ${h.byUser}`}</span>
              <span className={cx('font-bold tabular-nums', KIND_TONE[h.kind] ?? 'text-ink')}>{h.points > 0 ? '+' : ''}{pointsText(h.points)}</span>
            </div>
          ))}
        </div>
      </div>
      {adjusting && <AdjustPointsDialog customerId={customerId} onClose={() => setAdjusting(false)} onDone={() => void reload()} />}
      {rewardCode && (
        <RewardCodeDialog customerId={customerId} name={m.name} reward={rewardCode} onClose={() => setRewardCode(null)}
          onIssued={(c) => void issued(rewardCode, c)} />
      )}
    </LoyaltyDialog>
  );
}

/** A reward while codes are required: the code sent for its points, then the reward with the code. */
function RewardCodeDialog({ customerId, name, reward, onClose, onIssued }: {
  customerId: number; name: string; reward: Coupon; onClose: () => void; onIssued: (c: Coupon) => void;
}) {
  const t = useT();
  const [challenge, setChallenge] = useState<OtpChallenge | null>(null);
  const [sentAt, setSentAt] = useState(0);
  const [code, setCode] = useState('');
  const [busy, run] = useBusy();
  const sendCode = () => run(async () => {
    setChallenge(await api.loyaltyRewardOtpSend(customerId, reward.id));
    setSentAt(Date.now());
    setCode('');
  });
  const confirm = () => run(async () => {
    if (!challenge || code.length < 6) return;
    onIssued(await api.loyaltyIssueReward(customerId, reward.id, challenge.challengeId, code));
    onClose();
  });
  return (
    <LoyaltyDialog title={t('loyRewardOtpTitle', { name })} size="sm" onClose={onClose}
      footer={<>
        <Button onClick={onClose}>{t('cancel')}</Button>
        {challenge
          ? <Button variant="primary" disabled={busy || code.length < 6} onClick={() => void confirm()}>{t('loyGetReward')}</Button>
          : <Button variant="primary" disabled={busy} onClick={() => void sendCode()}>{t('loyOtpSend')}</Button>}
      </>}>
      <div className="flex flex-col gap-3">
        <div className="font-semibold">{reward.title || benefit(reward)} · {t('loyRewardCost', { n: reward.rewardPoints })}</div>
        {challenge
          ? <OtpStep challenge={challenge} sentAt={sentAt} code={code} onCode={setCode} onEnter={() => void confirm()} onResend={() => void sendCode()} busy={busy} />
          : <div className="text-sm text-ink-3">{t('loyOtpNeeded')}</div>}
      </div>
    </LoyaltyDialog>
  );
}

export function AdjustPointsDialog({ customerId, onClose, onDone }: { customerId: number; onClose: () => void; onDone: () => void }) {
  const t = useT();
  const [take, setTake] = useState(false);
  const [points, setPoints] = useState('');
  const [reason, setReason] = useState('');
  const [busy, run] = useBusy();
  const box = useRef<HTMLInputElement>(null);
  const n = points === '' ? 0 : Number(points);
  const ok = n > 0 && reason.trim() !== '' && !busy;
  const save = () => run(async () => {
    if (!ok) return;
    await api.loyaltyAdjust(customerId, take ? -n : n, reason);
    notify(t('loyAdjusted'));
    onDone();
    onClose();
  });
  return (
    <LoyaltyDialog title={t('loyAdjust')} size="sm" onClose={onClose} initialFocus={box}
      footer={<><Button onClick={onClose}>{t('cancel')}</Button><Button variant="primary" disabled={!ok} onClick={() => void save()}>{t('save')}</Button></>}>
      <div className="flex flex-col gap-3">
        <div className="flex gap-2" role="radiogroup">
          <Button size="sm" role="radio" aria-checked={!take} variant={take ? 'secondary' : 'primary'} onClick={() => setTake(false)}>{t('loyAddPoints')}</Button>
          <Button size="sm" role="radio" aria-checked={take} variant={take ? 'dangerSolid' : 'secondary'} onClick={() => setTake(true)}>{t('loyTakePoints')}</Button>
        </div>
        <input ref={box} value={points} inputMode="numeric" placeholder="0" aria-label={t('loyBalance')}
          onChange={(e) => setPoints(e.target.value.replace(/\D/g, ''))}
          className="h-11 px-3 rounded-xl border border-line-strong text-lg outline-none focus:border-brand-600" />
        <input value={reason} placeholder={t('loyReason')} aria-label={t('loyReason')} onChange={(e) => setReason(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && void save()}
          className="h-11 px-3 rounded-xl border border-line-strong outline-none focus:border-brand-600" />
      </div>
    </LoyaltyDialog>
  );
}
