// The customer's profile beside the list: visits, spend, udhaar, loyalty,
// the stamp card, monthly spend, favourite items, recent bills and who
// brought them.
import { useEffect, useRef, useState } from 'react';
import { Cake, Gift, MapPin, MessageCircle, Stamp, Star, X } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { CrmCustomer, CrmProfile } from '../core/contract';
import { shownAt } from '../core/days';
import { useModal } from '../core/modal';
import { useLang, useT } from '../core/i18n';
import { Avatar, Button, cx } from '../core/ui';
import { LoyaltyCardDialog } from '../loyalty/card';
import { TextInput } from '../setup/controls';
import { chatLink, daysAgoText, ErrorBox, Loading, notify, profileChatNumber, showError, wholeRupees } from './parts';
import { SegmentBadge } from './segments';
import { openChatLink } from '../core/lasting';

export const REFERRER_WAIT_MS = 150;

const grouped = new Intl.NumberFormat('en-IN');
const qtyText = (q: number) => (Number.isInteger(q) ? String(q) : q.toFixed(2));

/** Bar heights of the monthly spend: a share of the largest month, at least 3 % for any spend. */
export function monthHeights(spends: number[]): number[] {
  const top = Math.max(1, ...spends);
  return spends.map((s) => (s > 0 ? Math.max(3, (s / top) * 100) : 0));
}

function monthName(month: string, lang: string): string {
  const [y, m] = month.split('-').map(Number);
  if (!y || !m) return month;
  return new Intl.DateTimeFormat(lang === 'hi' ? 'hi-IN' : 'en-IN', { month: 'short', timeZone: 'UTC' }).format(Date.UTC(y, m - 1, 1));
}

function Tile({ label, value, tone }: { label: string; value: React.ReactNode; tone?: 'danger' }) {
  return (
    <div className={cx('rounded-xl border px-3 py-2 min-w-0', tone === 'danger' ? 'border-danger-100 bg-danger-50' : 'border-line bg-surface')}>
      <div className="text-xs font-semibold text-ink-3 truncate">{label}</div>
      <div className={cx('text-lg font-bold tabular-nums truncate', tone === 'danger' && 'text-danger-600')}>{value}</div>
    </div>
  );
}

export function CustomerProfilePanel({ customerId, onClose }: { customerId: number; onClose: () => void }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const [profile, setProfile] = useState<CrmProfile | null>(null);
  const [error, setError] = useState('');
  const [card, setCard] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useModal(box, () => {
    if (!card) onClose();
  });
  const load = () => api.crmProfile(customerId).then((p) => { setProfile(p); setError(''); }, (e) => setError(errorText(e)));
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [customerId]);
  const c = profile?.customer;
  const name = c ? c.name || t('growNoName') : '…';
  const chat = c ? profileChatNumber(c.phone) : null;
  return (
    <div className="fixed inset-0 z-40 bg-ink/40 flex justify-end" onMouseDown={(e) => { if (e.target === e.currentTarget) onClose(); }}>
      <div ref={box} tabIndex={-1} role="dialog" aria-modal="true" aria-label={c?.name || t('growNoName')}
        className="h-full w-full max-w-[560px] bg-canvas shadow-pop flex flex-col outline-none animate-fade-in">
        <div className="bg-surface border-b border-line p-4 flex items-start gap-3">
          <Avatar name={c?.name || '?'} size={48} />
          <div className="flex-1 min-w-0 flex flex-col gap-1">
            <h2 className="text-lg font-bold truncate">{name}</h2>
            <div className="flex items-center gap-2 flex-wrap text-sm text-ink-2">
              {c && <SegmentBadge segment={c.segment} size="small" />}
              {c?.phone && <span>{c.phone}</span>}
              {c?.birthday && (
                <span className="inline-flex items-center gap-1">
                  <Cake size={14} className={c.birthdaySoon ? 'text-accent-500' : 'text-ink-3'} aria-hidden="true" />{c.birthday}
                </span>
              )}
            </div>
          </div>
          <button type="button" aria-label={t('cancel')} onClick={onClose} className="text-ink-3 hover:text-ink p-1 rounded-lg"><X size={20} /></button>
        </div>
        <div className="flex-1 min-h-0 overflow-y-auto p-4 flex flex-col gap-4">
          {error ? <ErrorBox text={error} /> : !profile || !c ? <Loading /> : <ProfileBody profile={profile} c={c} lang={lang} reload={load} />}
        </div>
        {profile && c && (
          <div className="bg-surface border-t border-line p-3 flex items-center gap-2 justify-end">
            {chat && <Button icon={<MessageCircle size={16} />} onClick={() => void openChatLink(chatLink(chat)).catch(() => {})}>{t('growChat')}</Button>}
            {profile.loyaltyOn && (
              <Button variant="primary" icon={<Star size={16} />} onClick={() => setCard(true)}>{t(profile.member ? 'growOpenCard' : 'growAddToLoyalty')}</Button>
            )}
          </div>
        )}
      </div>
      {card && <LoyaltyCardDialog customerId={customerId} onClose={() => setCard(false)} />}
    </div>
  );
}

function ProfileBody({ profile, c, lang, reload }: { profile: CrmProfile; c: CrmCustomer; lang: string; reload: () => void }) {
  const t = useT();
  const heights = monthHeights(profile.months.map((m) => m.spendPaise));
  return (
    <>
      <div className="grid grid-cols-3 gap-2">
        <Tile label={t('growColVisits')} value={c.visits} />
        <Tile label={t('growColSpend')} value={wholeRupees(c.spendPaise)} />
        <Tile label={t('growColAvg')} value={c.visits > 0 ? wholeRupees(c.avgBillPaise) : '—'} />
        <Tile label={t('growColLast')} value={daysAgoText(t, c)} />
        <Tile label={t('growComesEvery')} value={profile.visitGapDays > 0 ? t('growEveryDays', { n: profile.visitGapDays }) : '—'} />
        <Tile label={t('growCustomerSince')} value={profile.createdAt > 0 ? shownAt(profile.createdAt, 'monthYear') : '—'} />
      </div>
      {(c.udhaarPaise > 0 || profile.loyaltyOn) && (
        <div className="grid grid-cols-2 gap-2">
          {c.udhaarPaise > 0 && <Tile label={t('growUdhaarDue')} value={wholeRupees(c.udhaarPaise)} tone="danger" />}
          {profile.loyaltyOn && (
            <div className="rounded-xl border border-line bg-surface px-3 py-2 min-w-0">
              {profile.member ? (
                <>
                  <div className="text-xs font-semibold text-ink-3 truncate">{t('growLoyaltyTier', { tier: profile.tier || '—' })}</div>
                  <div className="text-lg font-bold tabular-nums">{grouped.format(c.points ?? 0)} <span className="text-sm font-normal text-ink-3">{t('growPoints')}</span></div>
                  <div className="text-xs text-ink-3">{t('growLifetime', { n: grouped.format(profile.lifetimePoints) })}</div>
                </>
              ) : (
                <>
                  <div className="font-semibold">{t('growNotMember')}</div>
                  <div className="text-xs text-ink-3">{t('growJoinHint')}</div>
                </>
              )}
            </div>
          )}
        </div>
      )}
      {profile.stamps && (
        <div className="rounded-xl border border-line bg-surface px-3 py-2 flex flex-col gap-2">
          <div className="text-sm font-semibold">{t('profStamps', { have: profile.stamps[0], need: profile.stamps[1] })}</div>
          <div className="flex items-center gap-1.5 flex-wrap" data-testid="stamps">
            {Array.from({ length: profile.stamps[1] }, (_, i) => (
              <span key={i} data-filled={i < profile.stamps![0]}
                className={cx('h-7 w-7 rounded-full border-2 flex items-center justify-center',
                  i < profile.stamps![0] ? 'border-brand-600 bg-brand-50 text-brand-700' : 'border-line-strong')}>
                {i < profile.stamps![0] && <Stamp size={14} aria-hidden="true" />}
              </span>
            ))}
            <Gift size={20} className="text-accent-500" aria-hidden="true" />
          </div>
        </div>
      )}
      <ReferrerSection customerId={c.id} profile={profile} onChange={reload} />
      {c.visits > 0 && (
        <section className="rounded-xl border border-line bg-surface p-3 flex flex-col gap-2">
          <h3 className="text-sm font-semibold">{t('growLast6')}</h3>
          <div className="flex items-end gap-2 h-28" data-testid="months">
            {profile.months.map((m, i) => (
              <div key={m.month} className="flex-1 flex flex-col items-center gap-1 h-full justify-end min-w-0"
                title={`${wholeRupees(m.spendPaise)} · ${t('growVisitsN', { n: m.visits })}`}>
                <div className="w-full rounded-t bg-brand-500" style={{ height: `${heights[i]}%` }} />
                <span className="text-xs text-ink-3">{monthName(m.month, lang)}</span>
              </div>
            ))}
          </div>
        </section>
      )}
      {profile.topItems.length > 0 && (
        <section className="rounded-xl border border-line bg-surface p-3 flex flex-col gap-1">
          <h3 className="text-sm font-semibold">{t('growBuysMost')}</h3>
          {profile.topItems.map((it) => (
            <div key={it.name} className="flex items-center gap-2 text-sm">
              <span className="flex-1 min-w-0 truncate">{it.name}</span>
              <span className="text-ink-3 tabular-nums">× {qtyText(it.qty)}</span>
              <span className="tabular-nums font-semibold w-20 text-right">{wholeRupees(it.spendPaise)}</span>
            </div>
          ))}
        </section>
      )}
      {profile.recentBills.length > 0 && (
        <section className="rounded-xl border border-line bg-surface p-3 flex flex-col gap-1">
          <h3 className="text-sm font-semibold">{t('growRecentBills')}</h3>
          {profile.recentBills.map((b) => (
            <div key={b.id} className="flex items-center gap-2 text-sm">
              <span className="w-28 shrink-0">{shownAt(b.timestamp, 'dayMonthYear')}</span>
              <span className="flex-1 min-w-0 truncate text-ink-3">{t('growItemsN', { n: b.items })} · {b.paymentMode}</span>
              <span className="tabular-nums font-semibold">{wholeRupees(b.totalPaise)}</span>
            </div>
          ))}
        </section>
      )}
      {profile.address && (
        <div className="flex items-start gap-2 text-sm text-ink-2"><MapPin size={16} className="shrink-0 mt-0.5" aria-hidden="true" />{profile.address}</div>
      )}
    </>
  );
}

export function ReferrerSection({ customerId, profile, onChange }: { customerId: number; profile: CrmProfile; onChange: () => void }) {
  const t = useT();
  const [searching, setSearching] = useState(false);
  const [text, setText] = useState('');
  const [found, setFound] = useState<CrmCustomer[]>([]);
  useEffect(() => {
    const q = text.trim();
    setFound([]);
    if (q.length < 2) return;
    let live = true;
    const timer = setTimeout(() => {
      api.crmCustomers({ segment: '', search: q, sort: 'name', limit: 6 }).then((r) => {
        if (live) setFound(r.filter((x) => x.id !== customerId));
      }, () => {
        if (live) setFound([]);
      });
    }, REFERRER_WAIT_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, customerId]);
  const set = async (referrer: number | null) => {
    try {
      await api.customerSetReferrer(customerId, referrer);
      setSearching(false);
      setText('');
      onChange();
      notify(t(referrer == null ? 'refCleared' : 'refSaved'));
    } catch (e) {
      showError(e);
    }
  };
  const has = profile.referredById != null;
  return (
    <section className="rounded-xl border border-line bg-surface p-3 flex flex-col gap-2" aria-label={t('refBroughtBy')}>
      <div className="flex items-center gap-2 text-sm flex-wrap">
        <span className="font-semibold">{t('refBroughtBy')}</span>
        {has ? (
          <>
            <span>{profile.referredByName}</span>
            <button type="button" className="text-danger-600 font-semibold hover:underline" onClick={() => void set(null)}>{t('refClear')}</button>
          </>
        ) : !searching && (
          <button type="button" className="text-brand-700 font-semibold hover:underline" onClick={() => setSearching(true)}>{t('refAdd')}</button>
        )}
        {profile.referrals > 0 && <span className="ml-auto text-ink-3">{t('refBrought', { n: profile.referrals })}</span>}
      </div>
      {searching && !has && (
        <div className="flex flex-col gap-1">
          <div className="flex items-center gap-2">
            <TextInput autoFocus value={text} placeholder={t('growSearch')} aria-label={t('growSearch')} onChange={(e) => setText(e.target.value)} />
            <Button onClick={() => { setSearching(false); setText(''); }}>{t('cancel')}</Button>
          </div>
          {found.length > 0 && (
            <ul className="flex flex-col rounded-lg border border-line overflow-hidden">
              {found.map((f) => (
                <li key={f.id}>
                  <button type="button" onClick={() => void set(f.id)} className="w-full px-3 py-2 text-left text-sm hover:bg-canvas flex gap-2">
                    <span className="font-semibold flex-1 min-w-0 truncate">{f.name || t('growNoName')}</span>
                    <span className="text-ink-3">{f.phone}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
