// The loyalty screen's overview and member list: the programme's figures,
// tiers and top members, and the members with reminders about points that
// are about to expire.
import { useEffect, useState } from 'react';
import { Bell } from 'lucide-react';
import { api } from '../core/api';
import type { LoyaltyMember, LoyaltySettings, LoyaltySummary, Tier } from '../core/contract';
import { shownAt } from '../core/days';
import { useT } from '../core/i18n';
import { storedTier } from '../core/notes';
import { useShop } from '../core/shop';
import { Avatar, Button, cx } from '../core/ui';
import { queueMany } from '../core/wa';
import { loyaltyMessage, messageVars } from '../loyalty/messages';
import { FigureTile, TierBadge } from '../loyalty/parts';
import { EmptyBox, notify, SearchField, showError, wholeRupees } from './parts';

const grouped = new Intl.NumberFormat('en-IN');
const num = (n: number) => grouped.format(n);

export const MEMBERS_WAIT_MS = 200;

/** The expiry reminders of one day: one per member with a phone, keyed so a second run that day is a duplicate. */
export function expiryReminders(settings: LoyaltySettings, shop: { name: string } | null, members: LoyaltyMember[], now = Date.now()) {
  const day = new Date(now).toISOString().slice(0, 10);
  return members.filter((m) => m.phone.trim() !== '').map((m) =>
    loyaltyMessage(settings, 'expiry', m, messageVars(settings, shop, m, now), `loyalty:expiry:${m.customerId}:${day}`));
}

export function LoyaltyOverview({ onOpenMember, onTab }: { onOpenMember: (customerId: number) => void; onTab: (tab: 'members') => void }) {
  const t = useT();
  const [sum, setSum] = useState<LoyaltySummary | null>(null);
  useEffect(() => {
    api.loyaltySummary().then(setSum, () => setSum(null));
  }, []);
  if (!sum) return null;
  const most = Math.max(1, ...sum.tiers.map(([, n]) => n));
  return (
    <div className="flex flex-col gap-4" data-testid="loyalty-overview">
      <div className="grid grid-cols-2 lg:grid-cols-4 gap-3">
        <FigureTile label={t('loyStatMembers')} value={num(sum.members)} hint={sum.optedOut > 0 ? t('loyStatOptedOut', { n: num(sum.optedOut) }) : undefined} />
        <FigureTile label={t('loyStatPointsOut')} value={num(sum.pointsOut)} hint={t('loyStatLiability', { amount: wholeRupees(sum.liabilityPaise) })} />
        <FigureTile label={t('loyStatEarned30')} value={num(sum.earned30d)} hint={t('loyStatUsed30', { n: num(sum.used30d) })} />
        <FigureTile label={t('loyStatCoupons30')} value={num(sum.couponUses30d)} hint={t('loyStatCouponSaved', { amount: wholeRupees(sum.couponDiscount30d) })} />
      </div>
      {sum.expiring30d > 0 && (
        <button type="button" onClick={() => onTab('members')}
          className="rounded-xl border border-danger-100 bg-danger-50 text-danger-700 px-4 py-3 flex items-center gap-3 text-left">
          <Bell size={18} aria-hidden="true" />
          <span className="flex-1">{t('loyExpiringBanner', { n: num(sum.expiring30d) })}</span>
          <span className="font-semibold underline">{t('loyRemindThem')}</span>
        </button>
      )}
      <div className="grid grid-cols-1 lg:grid-cols-2 gap-3 items-start">
        {sum.tiers.length > 0 && (
          <section className="rounded-2xl border border-line bg-surface p-4 flex flex-col gap-2" data-testid="tier-box">
            <h3 className="font-semibold">{t('loyByTier')}</h3>
            {sum.tiers.map(([name, n]) => (
              <div key={name} className="flex items-center gap-3 text-sm">
                <span className="w-24 truncate">{storedTier(t, name)}</span>
                <span className="flex-1 h-2.5 rounded-full bg-canvas overflow-hidden"><span className="block h-full bg-brand-500" style={{ width: `${(n / most) * 100}%` }} /></span>
                <span className="w-10 text-right tabular-nums">{num(n)}</span>
              </div>
            ))}
          </section>
        )}
        <section className="rounded-2xl border border-line bg-surface p-4 flex flex-col gap-2">
          <h3 className="font-semibold">{t('loyTopMembers')}</h3>
          {sum.top.length === 0 ? <p className="text-sm text-ink-3">{t('loyNoMembers')}</p> : sum.top.map((m) => (
            <button key={m.customerId} type="button" onClick={() => onOpenMember(m.customerId)}
              className="flex items-center gap-2 text-left rounded-lg px-1 py-1 hover:bg-canvas">
              <Avatar name={m.name || '?'} size={32} />
              <span className="flex-1 min-w-0 truncate font-semibold">{m.name}</span>
              <TierBadge tier={m.tier} />
              <span className="tabular-nums font-semibold w-16 text-right">{num(m.balance)}</span>
            </button>
          ))}
        </section>
      </div>
      <section className="rounded-2xl border border-line bg-surface p-4 flex flex-col gap-2">
        <h3 className="font-semibold">{t('loyHowTitle')}</h3>
        <ol className="list-decimal pl-5 text-sm text-ink-2 flex flex-col gap-1">
          {[1, 2, 3, 4].map((i) => <li key={i}>{t(`loyHow${i}`)}</li>)}
        </ol>
      </section>
    </div>
  );
}

const STATUS_LOOK: Record<string, string> = {
  in: 'bg-brand-50 text-brand-700',
  out: 'bg-danger-50 text-danger-700',
  none: 'bg-canvas text-ink-3',
};

export function LoyaltyMemberList({ onOpenMember, settings }: { onOpenMember: (customerId: number) => void; settings: LoyaltySettings | null }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const [filter, setFilter] = useState({ query: '', status: 'in', tierId: 0, limit: 500 });
  const [rows, setRows] = useState<LoyaltyMember[]>([]);
  const [tiers, setTiers] = useState<Tier[]>([]);
  const [expiring, setExpiring] = useState<LoyaltyMember[]>([]);
  useEffect(() => {
    api.loyaltyTiers().then(setTiers, () => setTiers([]));
    api.loyaltyExpiring().then(setExpiring, () => setExpiring([]));
  }, []);
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      api.loyaltyMembers(filter).then((r) => live && setRows(r), () => live && setRows([]));
    }, MEMBERS_WAIT_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [filter]);
  const remind = async () => {
    if (!settings) return;
    const messages = expiryReminders(settings, shop, expiring);
    try {
      const r = await queueMany(messages);
      const queued = r.queued + r.opened;
      notify(t('loyRemindDone', { queued, skipped: messages.length - queued }));
    } catch (e) {
      showError(e);
    }
  };
  const th = 'text-left text-xs font-semibold text-ink-3 px-2 py-2 whitespace-nowrap';
  const choice = (on: boolean) => cx('h-9 px-3 text-sm font-semibold rounded-lg', on ? 'bg-brand-600 text-white' : 'text-ink-2 hover:bg-canvas');
  return (
    <div className="flex flex-col gap-3" data-testid="loyalty-members">
      <div className="flex items-center gap-3 flex-wrap">
        <SearchField value={filter.query} placeholder={t('customerSearch')} onChange={(query) => setFilter({ ...filter, query })} />
        <div className="flex gap-1 rounded-xl border border-line p-1" role="radiogroup" aria-label={t('loyStatus')}>
          {([['in', 'loyFilterMembers'], ['out', 'loyFilterOut'], ['all', 'loyFilterAll']] as const).map(([v, k]) => (
            <button key={v} type="button" role="radio" aria-checked={filter.status === v} className={choice(filter.status === v)}
              onClick={() => setFilter({ ...filter, status: v })}>{t(k)}</button>
          ))}
        </div>
        {tiers.length > 0 && settings?.tiersOn && (
          <select aria-label={t('loyTier')} className="h-11 rounded-xl border border-line-strong bg-surface px-3" value={filter.tierId}
            onChange={(e) => setFilter({ ...filter, tierId: Number(e.target.value) })}>
            <option value={0}>{t('loyAllTiers')}</option>
            {tiers.map((x) => <option key={x.id} value={x.id}>{storedTier(t, x.name)}</option>)}
          </select>
        )}
        {expiring.length > 0 && (
          <Button icon={<Bell size={16} />} onClick={() => void remind()}>{t('loyRemindExpiring', { n: expiring.length })}</Button>
        )}
      </div>
      {rows.length === 0 ? (
        <EmptyBox text={t('loyNoMembers')} />
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead><tr className="border-b border-line">
              <th className={th}>{t('customerName')}</th><th className={th}>{t('loyTier')}</th>
              <th className={th + ' text-right'}>{t('loyBalance')}</th><th className={th + ' text-right'}>{t('loyWorth')}</th>
              <th className={th + ' text-right'}>{t('loySpendWindow', { days: settings?.tierWindowDays || 365 })}</th>
              <th className={th}>{t('loyLastActivity')}</th><th className={th}>{t('loyStatus')}</th>
            </tr></thead>
            <tbody>
              {rows.map((m) => (
                <tr key={m.customerId} className="border-b border-line hover:bg-canvas cursor-pointer" onClick={() => onOpenMember(m.customerId)}>
                  <td className="px-2 py-2">
                    <button type="button" className="text-left" onClick={(e) => { e.stopPropagation(); onOpenMember(m.customerId); }}>
                      <span className="block font-semibold">{m.name}</span><span className="block text-xs text-ink-3">{m.phone}</span>
                    </button>
                  </td>
                  <td className="px-2 py-2"><TierBadge tier={m.tier} /></td>
                  <td className="px-2 py-2 text-right tabular-nums">{num(m.balance)}</td>
                  <td className="px-2 py-2 text-right tabular-nums">{wholeRupees(m.valuePaise)}</td>
                  <td className="px-2 py-2 text-right tabular-nums">{wholeRupees(m.spendPaise)}</td>
                  <td className="px-2 py-2 whitespace-nowrap">{m.lastActivity > 0 ? shownAt(m.lastActivity, 'dayMonthYear') : '—'}</td>
                  <td className="px-2 py-2"><span className={cx('inline-flex h-6 px-2 items-center rounded-full text-xs font-semibold', STATUS_LOOK[m.status] ?? STATUS_LOOK.none)}>
                    {t(`loyStatus_${STATUS_LOOK[m.status] ? m.status : 'none'}`)}</span></td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
