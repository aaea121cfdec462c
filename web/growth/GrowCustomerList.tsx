// The hub's customer list: one group at a time, searched and sorted by the
// core, each row opening the customer's profile.
import { useEffect, useState } from 'react';
import { Cake, HandCoins, Megaphone, Star } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { CrmCustomer, CrmDashboard } from '../core/contract';
import { useT } from '../core/i18n';
import { Avatar, Button } from '../core/ui';
import { selectClass } from '../setup/controls';
import { CustomerProfilePanel } from './CustomerProfilePanel';
import { Chip, daysAgoText, EmptyBox, ErrorBox, Loading, SearchField, wholeRupees } from './parts';
import { SEGMENTS, SegmentBadge } from './segments';

const SORTS = [
  ['spend', 'growSortSpend'], ['recent', 'growSortRecent'], ['visits', 'growSortVisits'], ['due', 'growSortDue'], ['name', 'growSortName'],
] as const;

export const LIST_WAIT_MS = 150;

const grouped = new Intl.NumberFormat('en-IN');

export function GrowCustomerList({ group, setGroup, campaign }: {
  group: string; setGroup: (g: string) => void; campaign: (audience: string) => void;
}) {
  const t = useT();
  const [dash, setDash] = useState<CrmDashboard | null>(null);
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState('spend');
  const [rows, setRows] = useState<CrmCustomer[] | null>(null);
  const [error, setError] = useState('');
  const [profile, setProfile] = useState<number | null>(null);
  useEffect(() => {
    api.crmDashboard().then(setDash, () => setDash(null));
  }, []);
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      api.crmCustomers({ segment: group, search, sort, limit: 500 }).then((r) => {
        if (!live) return;
        setRows(r);
        setError('');
      }, (e) => {
        if (live) setError(errorText(e));
      });
    }, LIST_WAIT_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [group, search, sort]);

  const count = (kind: string) => dash?.actions.find((a) => a.kind === kind)?.count ?? 0;
  const chips: { id: string; label: string; count?: number }[] = [
    { id: '', label: t('growAll'), count: dash?.customers },
    ...SEGMENTS.flatMap((s) => {
      const n = dash?.segments.find((x) => x.segment === s.id)?.count;
      return s.id === 'no_visits' && !(n && n > 0) ? [] : [{ id: s.id, label: t(s.label), count: n }];
    }),
    { id: 'birthday', label: t('growBirthdayWeek'), count: dash ? count('birthdays') : undefined },
    { id: 'udhaar', label: t('growUdhaarDue'), count: dash ? count('udhaar') : undefined },
  ];
  const points = !!dash?.loyaltyOn;
  const th = 'text-left text-xs font-semibold text-ink-3 px-2 py-2 whitespace-nowrap';
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap gap-2">
        {chips.map((c) => <Chip key={c.id} on={group === c.id} onClick={() => setGroup(c.id)} count={c.count}>{c.label}</Chip>)}
      </div>
      <div className="flex items-center gap-3 flex-wrap">
        <SearchField value={search} placeholder={t('growSearch')} onChange={setSearch} />
        <label className="flex items-center gap-2 text-sm text-ink-2">
          {t('growSort')}
          <select className={selectClass + ' w-auto'} value={sort} onChange={(e) => setSort(e.target.value)}>
            {SORTS.map(([v, k]) => <option key={v} value={v}>{t(k)}</option>)}
          </select>
        </label>
        {group !== 'udhaar' && rows && rows.length > 0 && (
          <Button variant="primary" icon={<Megaphone size={16} />} onClick={() => campaign(group)}>{t('growSendOfferGroup')}</Button>
        )}
      </div>
      {error && <ErrorBox text={error} />}
      {rows == null ? (!error && <Loading />) : rows.length === 0 ? (
        <EmptyBox text={t('growNoneHere')} />
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead><tr className="border-b border-line">
              <th className={th}>{t('growColCustomer')}</th><th className={th}>{t('growColSegment')}</th>
              <th className={th + ' text-right'}>{t('growColVisits')}</th><th className={th + ' text-right'}>{t('growColSpend')}</th>
              <th className={th + ' text-right'}>{t('growColAvg')}</th><th className={th}>{t('growColLast')}</th>
              <th className={th + ' text-right'}>{t('growColDue')}</th>{points && <th className={th + ' text-right'}>{t('growColPoints')}</th>}
            </tr></thead>
            <tbody>
              {rows.map((c) => (
                <tr key={c.id} className="border-b border-line hover:bg-canvas cursor-pointer" onClick={() => setProfile(c.id)}>
                  <td className="px-2 py-2">
                    <button type="button" className="flex items-center gap-2 text-left min-w-0" onClick={(e) => { e.stopPropagation(); setProfile(c.id); }}>
                      <Avatar name={c.name || '?'} size={32} />
                      <span className="min-w-0">
                        <span className="font-semibold flex items-center gap-1">
                          <span className="truncate">{c.name || t('growNoName')}</span>
                          {c.birthdaySoon && <Cake size={14} className="text-accent-500 shrink-0" aria-label={t('growBirthdayWeek')} />}
                        </span>
                        <span className="block text-xs text-ink-3">{c.phone}</span>
                      </span>
                    </button>
                  </td>
                  <td className="px-2 py-2"><SegmentBadge segment={c.segment} size="small" /></td>
                  <td className="px-2 py-2 text-right tabular-nums">{c.visits}</td>
                  <td className="px-2 py-2 text-right tabular-nums">{wholeRupees(c.spendPaise)}</td>
                  <td className="px-2 py-2 text-right tabular-nums">{c.visits === 0 ? '—' : wholeRupees(c.avgBillPaise)}</td>
                  <td className="px-2 py-2 whitespace-nowrap">{daysAgoText(t, c)}</td>
                  <td className="px-2 py-2 text-right tabular-nums">{c.udhaarPaise > 0
                    ? <span className="text-danger-600 font-semibold inline-flex items-center gap-1"><HandCoins size={14} aria-hidden="true" />{wholeRupees(c.udhaarPaise)}</span>
                    : '—'}</td>
                  {points && <td className="px-2 py-2 text-right tabular-nums">{c.points == null ? '—'
                    : <span className="inline-flex items-center gap-1"><Star size={13} className="text-accent-500" aria-hidden="true" />{grouped.format(c.points)}</span>}</td>}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {profile != null && <CustomerProfilePanel customerId={profile} onClose={() => setProfile(null)} />}
    </div>
  );
}
