// The loyalty screen: its tabs, and the lists of coupons, rewards, bonus
// offers and tiers, each changed at once through its editor.
import { useEffect, useState, type ReactNode } from 'react';
import { Copy, Pencil, Plus, Star, Trash2 } from 'lucide-react';
import { api } from '../core/api';
import type { Coupon, Offer, Tier } from '../core/contract';
import { t as translate, useT } from '../core/i18n';
import type { ScreenProps } from '../core/registry';
import { usePerms } from '../core/session';
import { Button, cx } from '../core/ui';
import { Switch } from '../setup/controls';
import { couponBenefitText } from './couponText';
import { notify, showError } from './shared';
import { CouponEditor, OfferEditor, TierEditor, couponDefaults, newTier, offerDefaults } from './editors';
import { dateShort, moneyShort, useLoyaltySettings } from './messages';
import { LoyaltyCardDialog } from './card';
import { TierBadge } from './parts';
import { LoyaltySettingsForm } from './SettingsForm';

type Tab = 'overview' | 'members' | 'coupons' | 'rewards' | 'offers' | 'tiers' | 'settings';

/** What the hub's panels may do on this screen: open a member's card, switch the tab. */
export interface HubControls {
  openMember: (customerId: number) => void;
  showTab: (tab: 'members') => void;
}

/** Tabs the growth hub fills: the overview and members screens. */
export interface HubTabs {
  overview?: (c: HubControls) => ReactNode;
  members?: (c: HubControls) => ReactNode;
}

export function LoyaltyScreen({ hub = {}, noTitle = false }: Partial<ScreenProps> & { hub?: HubTabs; noTitle?: boolean }) {
  const t = useT();
  const perms = usePerms();
  const settings = useLoyaltySettings((s) => s.settings);
  const owner = perms.role === 'owner';
  const mayChange = owner || perms.role === 'manager';
  useEffect(() => void useLoyaltySettings.getState().load(), []);
  const tabs: Tab[] = [
    ...(hub.overview ? ['overview' as const] : []), ...(hub.members ? ['members' as const] : []),
    'coupons', 'rewards', 'offers', 'tiers', ...(owner ? ['settings' as const] : []),
  ];
  const [tab, setTab] = useState<Tab>(tabs[0]);
  const [card, setCard] = useState<number | null>(null);
  const controls: HubControls = { openMember: setCard, showTab: setTab };
  const on = !!settings?.enabled;
  // The programme goes on as stored, then its settings show for the rest of the choices.
  const switchOn = async () => {
    try {
      const stored = await api.saveLoyaltySettings({ ...(await api.loyaltySettings()), enabled: true });
      useLoyaltySettings.getState().set(stored);
      setTab('settings');
    } catch (e) {
      showError(e);
    }
  };
  return (
    <div className="h-full overflow-y-auto p-5 flex flex-col gap-4" data-testid="loyalty-screen">
      {!noTitle && (
        <div className="flex items-center gap-3">
          <Star className="text-amber-500" aria-hidden="true" />
          <div>
            <h2 className="text-xl font-bold">{t('loyaltyTitle')}</h2>
            <div className={cx('text-sm', on ? 'text-brand-700' : 'text-ink-3')}>{on ? t('loyStatusOn') : t('loyStatusOff')}</div>
          </div>
        </div>
      )}
      <div className="flex gap-1 border-b border-line" role="tablist">
        {tabs.map((k) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}
            className={cx('h-10 px-4 -mb-px border-b-2 font-semibold', tab === k ? 'border-brand-600 text-brand-700' : 'border-transparent text-ink-2 hover:text-ink')}>
            {t(`loyTab${k[0].toUpperCase()}${k.slice(1)}`)}
          </button>
        ))}
      </div>
      {!on && tab !== 'settings' && (
        <div className="rounded-xl bg-amber-50 border border-amber-200 px-4 py-2.5 flex items-center gap-3 text-sm text-amber-900">
          <span className="flex-1">{t('loyOffBanner')}</span>
          {owner && <Button size="sm" variant="primary" onClick={() => void switchOn()}>{t('loySwitchOn')}</Button>}
        </div>
      )}
      {tab === 'overview' && hub.overview?.(controls)}
      {tab === 'members' && hub.members?.(controls)}
      {tab === 'coupons' && <CouponList mode="counter" mayChange={mayChange} />}
      {tab === 'rewards' && <CouponList mode="rewards" mayChange={mayChange} />}
      {tab === 'offers' && <OfferList mayChange={mayChange} />}
      {tab === 'tiers' && <TierList owner={owner} windowDays={settings?.tierWindowDays ?? 365} />}
      {tab === 'settings' && <LoyaltySettingsForm full />}
      {card != null && <LoyaltyCardDialog customerId={card} onClose={() => setCard(null)} />}
    </div>
  );
}

const benefit = (c: Pick<Coupon, 'kind' | 'percent' | 'flatPaise' | 'maxDiscountPaise' | 'minBillPaise'>) =>
  couponBenefitText(c, translate('couponOff'), translate('couponUpTo'), translate('couponMinBill'));

/** The status word of a coupon: off wins, then expired, not started, used up. */
export function couponState(c: Coupon, now = Date.now()): string {
  if (!c.active) return 'couponOffState';
  if (c.endsAt > 0 && now > c.endsAt) return 'couponExpired';
  if (c.startsAt > now) return 'couponUpcoming';
  if (c.maxUses > 0 && c.used >= c.maxUses) return 'couponUsedUp';
  return 'couponLive';
}

const period = (from: number, to: number) => (from || to ? `${from ? dateShort(from) : '…'} – ${to ? dateShort(to) : '…'}` : '');

function Intro({ text, action }: { text: string; action?: ReactNode }) {
  return (
    <div className="flex items-start gap-4">
      <p className="flex-1 text-sm text-ink-3">{text}</p>
      {action}
    </div>
  );
}

export function CouponList({ mode, mayChange }: { mode: 'counter' | 'rewards'; mayChange: boolean }) {
  const t = useT();
  const rewards = mode === 'rewards';
  const [list, setList] = useState<Coupon[]>([]);
  const [issued, setIssued] = useState<Coupon[]>([]);
  const [tiers, setTiers] = useState<Tier[]>([]);
  const [editing, setEditing] = useState<Coupon | null>(null);
  const read = () => {
    api.couponList(rewards ? 'rewards' : 'counter').then(setList, () => setList([]));
    if (rewards) api.couponList('issued').then(setIssued, () => setIssued([]));
  };
  useEffect(() => {
    read();
    api.loyaltyTiers().then(setTiers, () => setTiers([]));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mode]);
  const toggle = (c: Coupon) => api.couponSave({ ...c, active: !c.active }).then(read, showError);
  const remove = (c: Coupon) => api.couponDelete(c.id).then(() => {
    notify(t(c.used > 0 ? 'couponSwitchedOff' : 'couponDeleted'));
    read();
  }, showError);
  const copy = (c: Coupon) => {
    const text = `${c.title ? `${c.title}\n` : ''}${t('couponUseCode')}: ${c.code}\n${benefit(c)}${c.endsAt ? `\n${t('loyTill', { date: dateShort(c.endsAt) })}` : ''}`;
    void navigator.clipboard?.writeText(text).then(() => notify(t('copied')), () => notify(t('copied')));
  };
  const who = (c: Coupon) => {
    if (c.customerId != null) return c.customerName;
    if (c.minTierId) return `${tiers.find((x) => x.id === c.minTierId)?.name ?? ''}+`;
    return c.membersOnly ? t('couponMembers') : t('couponEveryone');
  };
  const th = 'text-left text-xs font-semibold text-ink-3 px-2 py-1.5';
  return (
    <div className="flex flex-col gap-3">
      <Intro text={t(rewards ? 'rewardsIntro' : 'couponsIntro')} action={mayChange && (
        <Button variant="primary" icon={<Plus size={16} />} onClick={() => setEditing(couponDefaults(rewards))}>{t(rewards ? 'rewardNew' : 'couponNew')}</Button>
      )} />
      {list.length === 0 ? <p className="text-ink-3 py-6 text-center">{t(rewards ? 'rewardsEmpty' : 'couponsEmpty')}</p> : (
        <table className="w-full text-sm">
          <thead><tr className="border-b border-line">
            <th className={th}>{t(rewards ? 'rewardName' : 'couponCode')}</th><th className={th}>{t('couponBenefit')}</th>
            <th className={th}>{t(rewards ? 'rewardCost' : 'couponWho')}</th><th className={th}>{t('couponValidity')}</th>
            <th className={th}>{t(rewards ? 'rewardIssued' : 'couponUses')}</th><th className={th}>{t('couponState')}</th><th />
          </tr></thead>
          <tbody>
            {list.map((c) => {
              const state = couponState(c);
              const chip = cx('inline-flex h-6 px-2 items-center rounded-full text-xs font-semibold',
                state === 'couponLive' ? 'bg-brand-50 text-brand-700' : 'bg-canvas text-ink-3');
              return (
                <tr key={c.id} className="border-b border-line align-top">
                  <td className="px-2 py-2">{rewards ? (c.title || c.code)
                    : <><div className="font-mono font-bold">{c.code}</div>{c.title && <div className="text-xs text-ink-3">{c.title}</div>}</>}</td>
                  <td className="px-2 py-2">{benefit(c)}</td>
                  <td className="px-2 py-2">{rewards
                    ? <><div>{t('loyRewardCost', { n: c.rewardPoints })}</div><div className="text-xs text-ink-3">{t('loyValidDays', { n: c.validDays })}</div></>
                    : <><div>{who(c)}</div>{c.perCustomer > 0 && <div className="text-xs text-ink-3">{t('couponPerCustomerShort', { n: c.perCustomer })}</div>}</>}</td>
                  <td className="px-2 py-2 whitespace-nowrap">{period(c.startsAt, c.endsAt) || t('couponNoEnd')}</td>
                  <td className="px-2 py-2">{rewards ? issued.filter((x) => x.parentId === c.id).length
                    : <><div>{c.used}{c.maxUses > 0 && ` / ${c.maxUses}`}</div>{c.discountGivenPaise > 0 && <div className="text-xs text-ink-3">−{moneyShort(c.discountGivenPaise)}</div>}</>}</td>
                  <td className="px-2 py-2">{mayChange
                    ? <button type="button" title={t('couponToggleHint')} className={chip} onClick={() => void toggle(c)}>{t(state)}</button>
                    : <span className={chip}>{t(state)}</span>}</td>
                  <td className="px-2 py-2 whitespace-nowrap text-right">
                    {!rewards && <IconButton label={t('copy')} onClick={() => copy(c)}><Copy size={16} /></IconButton>}
                    {mayChange && <IconButton label={t('edit')} onClick={() => setEditing(c)}><Pencil size={16} /></IconButton>}
                    {mayChange && <IconButton label={t('delete')} onClick={() => void remove(c)}><Trash2 size={16} /></IconButton>}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {rewards && issued.length > 0 && (
        <div className="flex flex-col gap-1">
          <h3 className="font-semibold">{t('rewardIssuedList')}</h3>
          {issued.slice(0, 100).map((c) => (
            <div key={c.id} className="flex items-center gap-3 text-sm border-b border-line py-1">
              <span className="font-mono font-bold">{c.code}</span><span>{c.customerName}</span>
              <span className="flex-1 truncate text-ink-3">{c.title}</span><span className="text-ink-3">{dateShort(c.createdAt)}</span>
              <span className="text-xs font-semibold">{c.used > 0 ? t('rewardRedeemed') : c.endsAt && Date.now() > c.endsAt ? t('couponExpired') : t('loyTill', { date: dateShort(c.endsAt) })}</span>
            </div>
          ))}
        </div>
      )}
      {editing && <CouponEditor start={editing} reward={rewards} tiers={tiers} onClose={() => setEditing(null)} onSaved={() => { setEditing(null); read(); }} />}
    </div>
  );
}

function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return <button type="button" aria-label={label} title={label} onClick={onClick} className="p-1.5 rounded-lg hover:bg-canvas text-ink-2">{children}</button>;
}

const DAY_KEYS = [0, 1, 2, 3, 4, 5, 6].map((d) => `loyDay_${d}`);

/** The days an offer runs on, in week order. */
export function daysText(mask: number, t: (k: string) => string): string {
  if (mask === 0 || mask === 127) return t('offerEveryDay');
  return DAY_KEYS.filter((_, d) => mask & (1 << d)).map((k) => t(k)).join(', ');
}

export function OfferList({ mayChange }: { mayChange: boolean }) {
  const t = useT();
  const [list, setList] = useState<Offer[]>([]);
  const [tiers, setTiers] = useState<Tier[]>([]);
  const [editing, setEditing] = useState<Offer | null>(null);
  useEffect(() => {
    api.loyaltyOffers().then(setList, () => setList([]));
    api.loyaltyTiers().then(setTiers, () => setTiers([]));
  }, []);
  const save = (o: Offer) => api.loyaltySaveOffer(o).then((l) => { setList(l); return true; }, (e) => { showError(e); return false; });
  const now = Date.now();
  return (
    <div className="flex flex-col gap-3">
      <Intro text={t('offersIntro')} action={mayChange && (
        <Button variant="primary" icon={<Plus size={16} />} onClick={() => setEditing(offerDefaults())}>{t('offerNew')}</Button>
      )} />
      {list.length === 0 ? <p className="text-ink-3 py-6 text-center">{t('offersEmpty')}</p> : (
        <div className="grid grid-cols-2 gap-3">
          {list.map((o) => {
            const running = o.active && o.startsAt <= now && (o.endsAt === 0 || o.endsAt >= now);
            const tier = o.minTierId ? `${tiers.find((x) => x.id === o.minTierId)?.name ?? ''}+` : '';
            const when = [daysText(o.days, t), period(o.startsAt, o.endsAt), tier].filter(Boolean).join(' · ');
            return (
              <div key={o.id} className={cx('rounded-2xl border p-3 flex gap-3', running ? 'border-brand-500' : 'border-line')}>
                <span className="h-10 min-w-10 px-2 rounded-xl bg-brand-50 text-brand-700 font-bold flex items-center justify-center">
                  {o.kind === 'multiplier' ? `${o.value}×` : `+${o.value}`}
                </span>
                <div className="flex-1 min-w-0">
                  <div className="font-semibold truncate">{o.name}</div>
                  <div className="text-sm text-ink-2">
                    {o.kind === 'multiplier' ? t('offerMultiplierWords', { x: o.value }) : t('offerBonusWords', { n: o.value })}
                    {o.minBillPaise > 0 && ` · ${t('couponMinBill')} ${moneyShort(o.minBillPaise)}+`}
                  </div>
                  <div className="text-xs text-ink-3">{when}</div>
                  {running && <div className="text-xs font-semibold text-brand-700">● {t('offerRunning')}</div>}
                </div>
                {mayChange && (
                  <div className="flex items-start gap-1">
                    <Switch label={<span className="sr-only">{t('offerActive')}</span>} checked={o.active} onChange={(on) => void save({ ...o, active: on })} />
                    <IconButton label={t('edit')} onClick={() => setEditing(o)}><Pencil size={16} /></IconButton>
                    <IconButton label={t('delete')} onClick={() => void api.loyaltyDeleteOffer(o.id).then(setList, showError)}><Trash2 size={16} /></IconButton>
                  </div>
                )}
              </div>
            );
          })}
        </div>
      )}
      {editing && <OfferEditor start={editing} tiers={tiers} onClose={() => setEditing(null)}
        onSave={async (o) => { if (await save(o)) setEditing(null); }} />}
    </div>
  );
}

export function TierList({ owner, windowDays }: { owner: boolean; windowDays: number }) {
  const t = useT();
  const [list, setList] = useState<Tier[]>([]);
  const [editing, setEditing] = useState<Tier | null>(null);
  useEffect(() => {
    api.loyaltyTiers().then(setList, () => setList([]));
  }, []);
  return (
    <div className="flex flex-col gap-3">
      <Intro text={t('tiersIntro', { days: windowDays })} action={owner && (
        <Button variant="primary" icon={<Plus size={16} />} onClick={() => setEditing(newTier(list))}>{t('tierNew')}</Button>
      )} />
      <div className="grid grid-cols-3 gap-3">
        {list.map((x, i) => (
          <div key={x.id} className="rounded-2xl border border-line p-3 flex flex-col gap-1.5">
            <div className="flex items-center gap-1">
              <TierBadge tier={x} size="md" />
              {owner && <span className="ml-auto flex">
                <IconButton label={t('edit')} onClick={() => setEditing(x)}><Pencil size={16} /></IconButton>
                {i > 0 && <IconButton label={t('delete')} onClick={() => void api.loyaltyDeleteTier(x.id).then(setList, showError)}><Trash2 size={16} /></IconButton>}
              </span>}
            </div>
            <div className="text-sm text-ink-3">{x.minSpendPaise === 0 ? t('tierStart') : t('tierFrom', { amount: moneyShort(x.minSpendPaise) })}</div>
            <div className="text-2xl font-bold">{t('tierEarnX', { x: x.multiplier })}</div>
            {x.perks && <div className="text-sm text-ink-2">{x.perks}</div>}
          </div>
        ))}
      </div>
      {editing && <TierEditor start={editing} onClose={() => setEditing(null)}
        onSave={(tier) => api.loyaltySaveTier(tier).then((l) => { setList(l); setEditing(null); }, showError)} />}
    </div>
  );
}
