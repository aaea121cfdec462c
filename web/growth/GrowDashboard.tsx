// The hub's dashboard: the customer figures, what to do now, where the
// sales came from and the customer groups.
import { useEffect, useState } from 'react';
import type { LucideIcon } from 'lucide-react';
import {
  ArrowRight, Cake, HandCoins, Megaphone, MessageSquareWarning, PartyPopper, Repeat2, TrendingUp, UserCheck, UserPlus, Users, UserX,
} from 'lucide-react';
import { api, errorText } from '../core/api';
import type { CrmAction, CrmDashboard } from '../core/contract';
import { useT, type Translator } from '../core/i18n';
import { Button, cx } from '../core/ui';
import { GrowGuide, type GuideTarget } from './GrowGuide';
import { ErrorBox, Loading, wholeRupees } from './parts';
import { SEGMENTS, SegmentBadge } from './segments';

type Tone = 'danger' | 'accent' | 'info' | 'brand' | 'neutral';

interface ActionLook {
  key: string;
  opens: string;
  offer: boolean;
  icon: LucideIcon;
  tone: Tone;
}

export const ACTIONS: Record<string, ActionLook> = {
  win_back: { key: 'actWinBack', opens: 'at_risk', offer: true, icon: Repeat2, tone: 'danger' },
  birthdays: { key: 'actBirthdays', opens: 'birthday', offer: true, icon: Cake, tone: 'accent' },
  udhaar: { key: 'actUdhaar', opens: 'udhaar', offer: false, icon: HandCoins, tone: 'info' },
  welcome_new: { key: 'actWelcome', opens: 'new', offer: true, icon: PartyPopper, tone: 'brand' },
  lost: { key: 'actLost', opens: 'lost', offer: true, icon: UserX, tone: 'neutral' },
  unhappy: { key: 'actUnhappy', opens: 'feedback', offer: false, icon: MessageSquareWarning, tone: 'danger' },
};

const TONE_ICON: Record<Tone, string> = {
  danger: 'bg-danger-50 text-danger-600',
  accent: 'bg-accent-50 text-accent-600',
  info: 'bg-info-50 text-info-600',
  brand: 'bg-brand-50 text-brand-700',
  neutral: 'bg-canvas text-ink-2',
};

/** The title and text of an action card; a count of one takes the "One" forms. */
export function actionTexts(t: Translator, a: CrmAction): { title: string; text: string } {
  const key = ACTIONS[a.kind].key;
  const one = a.count === 1 ? 'One' : '';
  const values = { n: a.count, amount: wholeRupees(a.valuePaise) };
  return { title: t(`${key}${one}`, values), text: t(`${key}Text${one}`, values) };
}

/** Each part's whole-percent share of the total, 0 for every part when the total is 0. */
export function shares(values: number[]): number[] {
  const total = values.reduce((a, b) => a + b, 0);
  return values.map((v) => (total > 0 ? Math.round((v / total) * 100) : 0));
}

function StatCard({ icon: Icon, label, value, sub }: { icon: LucideIcon; label: string; value: string; sub: string }) {
  return (
    <div className="rounded-2xl border border-line bg-surface p-4 flex flex-col gap-1 min-w-0">
      <div className="flex items-center gap-2 text-sm font-semibold text-ink-2"><Icon size={16} className="shrink-0" aria-hidden="true" /><span className="min-w-0">{label}</span></div>
      <div className="text-2xl font-bold tabular-nums">{value}</div>
      <div className="text-xs text-ink-3">{sub}</div>
    </div>
  );
}

export function GrowDashboard({ open, campaign, guide }: {
  open: (target: string) => void; campaign: (audience: string) => void; guide: (target: GuideTarget) => void;
}) {
  const t = useT();
  const [dash, setDash] = useState<CrmDashboard | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    api.crmDashboard().then(setDash, (e) => setError(errorText(e)));
  }, []);
  if (error) return <ErrorBox text={error} />;
  if (!dash) return <Loading />;
  if (dash.customers === 0) {
    return (
      <div className="flex flex-col items-center text-center gap-2 py-16 max-w-lg mx-auto">
        <Users size={40} className="text-ink-3" aria-hidden="true" />
        <h2 className="text-lg font-bold">{t('growEmptyTitle')}</h2>
        <p className="text-ink-3">{t('growEmptyText')}</p>
      </div>
    );
  }
  const parts = [
    { label: 'growReturning', value: dash.returningRevenuePaise, colour: '#16a34a' },
    { label: 'growNewCustomers', value: dash.newRevenuePaise, colour: '#1976d2' },
    { label: 'growWalkin', value: dash.walkinRevenuePaise, colour: '#f7811f' },
  ];
  const total = parts.reduce((a, p) => a + p.value, 0);
  const pct = shares(parts.map((p) => p.value));
  const groups = SEGMENTS.flatMap((s) => {
    const found = dash.segments.find((x) => x.segment === s.id);
    return found && !(s.id === 'no_visits' && found.count === 0) ? [{ seg: s, ...found }] : [];
  });
  return (
    <div className="flex flex-col gap-5">
      <GrowGuide go={guide} />
      <div className="grid grid-cols-2 lg:grid-cols-4 gap-3">
        <StatCard icon={UserCheck} label={t('growActive')} value={String(dash.active)} sub={t('growActiveSub', { n: dash.customers })} />
        <StatCard icon={Repeat2} label={t('growRepeatRate')} value={`${dash.repeatRate}%`} sub={t('growRepeatSub')} />
        <StatCard icon={TrendingUp} label={t('growReturningSales')} value={wholeRupees(dash.returningRevenuePaise)} sub={t('growLast30')} />
        <StatCard icon={UserPlus} label={t('growNew30')} value={String(dash.new30)} sub={t('growLast30')} />
      </div>
      {dash.actions.length > 0 && (
        <section className="flex flex-col gap-2">
          <h2 className="font-bold">{t('growDoNow')}</h2>
          <div className="grid grid-cols-1 lg:grid-cols-2 gap-3">
            {dash.actions.filter((a) => ACTIONS[a.kind]).map((a) => {
              const look = ACTIONS[a.kind];
              const { title, text } = actionTexts(t, a);
              const Icon = look.icon;
              return (
                <div key={a.kind} className="rounded-2xl border border-line bg-surface p-4 flex gap-3" data-testid={`action-${a.kind}`}>
                  <span className={cx('h-10 w-10 rounded-xl flex items-center justify-center shrink-0', TONE_ICON[look.tone])}><Icon size={20} aria-hidden="true" /></span>
                  <div className="flex-1 min-w-0 flex flex-col gap-2">
                    <div>
                      <div className="font-semibold">{title}</div>
                      <div className="text-sm text-ink-3">{text}</div>
                    </div>
                    <div className="flex items-center gap-3 flex-wrap">
                      {look.offer && <Button size="sm" variant="primary" icon={<Megaphone size={16} />} onClick={() => campaign(look.opens)}>{t('growSendOffer')}</Button>}
                      <button type="button" onClick={() => open(look.opens)} className="text-sm font-semibold text-brand-700 inline-flex items-center gap-1 hover:underline">
                        {t(a.kind === 'unhappy' ? 'growSeeFeedback' : 'growSeeThem')}<ArrowRight size={14} aria-hidden="true" />
                      </button>
                    </div>
                  </div>
                </div>
              );
            })}
          </div>
        </section>
      )}
      <div className="grid grid-cols-1 lg:grid-cols-2 gap-3 items-start">
        <section className="rounded-2xl border border-line bg-surface p-4 flex flex-col gap-3">
          <div>
            <h2 className="font-bold">{t('growWhereSales')}</h2>
            <div className="text-sm text-ink-3">{t('growWhereSalesSub', { amount: wholeRupees(total) })}</div>
          </div>
          <div className="h-3 rounded-full bg-canvas overflow-hidden flex" data-testid="sales-bar">
            {parts.map((p, i) => p.value > 0 && (
              <div key={p.label} style={{ width: `${pct[i]}%`, background: p.colour }}
                title={`${t(p.label)}: ${wholeRupees(p.value)} (${pct[i]}%)`} />
            ))}
          </div>
          <ul className="flex flex-col gap-1.5 text-sm">
            {parts.map((p, i) => (
              <li key={p.label} className="flex items-center gap-2">
                <span className="h-3 w-3 rounded-sm shrink-0" style={{ background: p.colour }} aria-hidden="true" />
                <span className="flex-1 min-w-0 truncate">{t(p.label)}</span>
                <span className="tabular-nums font-semibold">{wholeRupees(p.value)}</span>
                <span className="tabular-nums text-ink-3 w-10 text-right">{pct[i]}%</span>
              </li>
            ))}
          </ul>
          {dash.walkinShare >= 30 && (
            <div className="rounded-xl bg-accent-50 border border-accent-100 px-3 py-2 text-sm text-ink-2">{t('growWalkinTip', { n: dash.walkinShare })}</div>
          )}
        </section>
        <section className="flex flex-col gap-2">
          <h2 className="font-bold">{t('growSegments')}</h2>
          <div className="grid grid-cols-2 gap-2">
            {groups.map(({ seg, count, spendPaise }) => (
              <button key={seg.id} type="button" onClick={() => open(seg.id)} data-testid={`segment-${seg.id}`}
                className="rounded-2xl border border-line bg-surface p-3 text-left flex flex-col gap-1 hover:border-brand-500 min-w-0">
                <span className="self-start"><SegmentBadge segment={seg.id} size="small" /></span>
                <span className="text-2xl font-bold tabular-nums">{count}</span>
                <span className="text-xs text-ink-3">{t(seg.hint)}</span>
                {spendPaise > 0 && <span className="text-xs font-semibold text-ink-2">{t('growSpentTotal', { amount: wholeRupees(spendPaise) })}</span>}
              </button>
            ))}
          </div>
        </section>
      </div>
    </div>
  );
}
